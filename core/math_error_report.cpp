/*
 * Routes math-error reports to the thread's installed receiver, or else to standard error; inside
 * the innermost scope only the first report is shown, while all of them are counted.
 */
#include "core/math_error_report.h"

#include <cstdio>

namespace solar {
namespace {

class StandardErrorReport final : public MathErrorReport {
 public:
  void Show(std::string_view text) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  }
};

// Stateless, so one instance serves every thread.
StandardErrorReport standardErrorReport;
thread_local MathErrorReport* installed = nullptr;
thread_local MathErrorReportScope* innermostScope = nullptr;

MathErrorReport& Receiver() {
  return installed != nullptr ? *installed : standardErrorReport;
}

}  // namespace

void InstallMathErrorReport(MathErrorReport* report) {
  installed = report;
}

void ReportMathError(std::string_view text, std::uint64_t times) {
  if (times == 0) return;
  if (MathErrorReportScope* scope = innermostScope) {
    const bool first = scope->reports_ == 0;
    scope->reports_ += times;
    if (first) Receiver().Show(text);
    return;
  }
  // Outside any scope, every one of the `times` reports is shown.
  for (std::uint64_t i = 0; i < times; ++i) Receiver().Show(text);
}

// Each scope hides the one around it until it is destroyed, so scopes must end in the reverse
// order of their creation.
MathErrorReportScope::MathErrorReportScope() : outer_(innermostScope) {
  innermostScope = this;
}

MathErrorReportScope::~MathErrorReportScope() {
  innermostScope = outer_;
}

}  // namespace solar
