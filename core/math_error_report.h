#pragma once
// The exponential reports an argument beyond its overflow limit to the user. core/ knows no
// window, so the program installs the receiver: the window shows a modal box, a headless
// caller leaves the default, which writes the text to standard error.

#include <string_view>

namespace solar {

inline constexpr std::string_view kExpOverflowReport = "exp: OVERFLOW error";

class MathErrorReport {
 public:
  virtual ~MathErrorReport() = default;
  /// Shows the text and returns once the user has taken note of it.
  virtual void Show(std::string_view text) = 0;
};

/// Installs the receiver of math-error reports; nullptr restores the standard-error default.
/// The receiver must outlive every evaluation made while it is installed.
void InstallMathErrorReport(MathErrorReport* report);

/// Hands the text to the installed receiver.
void ReportMathError(std::string_view text);

}  // namespace solar
