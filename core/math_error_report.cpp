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

StandardErrorReport standardErrorReport;
MathErrorReport* installed = &standardErrorReport;

}  // namespace

void InstallMathErrorReport(MathErrorReport* report) {
  installed = report != nullptr ? report : &standardErrorReport;
}

void ReportMathError(std::string_view text) {
  installed->Show(text);
}

}  // namespace solar
