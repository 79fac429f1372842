#pragma once
// The exponential reports an argument beyond its overflow limit to the user. core/ knows no
// window, so the program installs the receiver: the window shows a modal box, a headless
// caller leaves the default, which writes the text to standard error.
//
// The receiver and the coalescing are per thread: runs on different threads share nothing.

#include <cstdint>
#include <string_view>

namespace solar {

inline constexpr std::string_view kExpOverflowReport = "exp: OVERFLOW error";

class MathErrorReport {
 public:
  virtual ~MathErrorReport() = default;
  /// Shows the text and returns once the user has taken note of it.
  virtual void Show(std::string_view text) = 0;
};

/// Installs the calling thread's receiver of math-error reports; nullptr restores the
/// standard-error default. The receiver must outlive every evaluation made on this thread
/// while it is installed.
void InstallMathErrorReport(MathErrorReport* report);

/// Hands the text `times` times to the calling thread's receiver, or, inside a
/// MathErrorReportScope, counts them and shows only the scope's first report.
void ReportMathError(std::string_view text, std::uint64_t times = 1);

/// Coalesces the math-error reports of one run: while it lives, the first report made on its
/// thread reaches the receiver and every later one is only counted. A run may owe billions of
/// reports (a search whose exponential overflows at every step up to the step bound); one box
/// says as much as all of them. Scopes nest: an inner one coalesces on its own and restores
/// the outer one when it ends.
class MathErrorReportScope {
 public:
  MathErrorReportScope();
  ~MathErrorReportScope();
  MathErrorReportScope(const MathErrorReportScope&) = delete;
  MathErrorReportScope& operator=(const MathErrorReportScope&) = delete;

  /// Reports made while this scope was the innermost one, before coalescing.
  std::uint64_t Reports() const { return reports_; }

 private:
  friend void ReportMathError(std::string_view text, std::uint64_t times);

  MathErrorReportScope* outer_;
  std::uint64_t reports_ = 0;
};

}  // namespace solar
