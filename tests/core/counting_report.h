#pragma once

#include <string>
#include <vector>

#include "core/math_error_report.h"

namespace solar::test {

/// Installs itself as the math-error receiver for its lifetime and keeps what it was shown.
struct CountingReport final : MathErrorReport {
  std::vector<std::string> shown;

  CountingReport() { InstallMathErrorReport(this); }
  ~CountingReport() override { InstallMathErrorReport(nullptr); }
  CountingReport(const CountingReport&) = delete;
  CountingReport& operator=(const CountingReport&) = delete;

  void Show(std::string_view text) override { shown.emplace_back(text); }
};

}  // namespace solar::test
