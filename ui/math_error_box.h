#pragma once

#include "core/math_error_report.h"

namespace solar {

/// Shows the exponential's math-error report as a modal stop box captioned with the
/// program file's name without its directory (not the ApplicationTitle: the report comes
/// from the run-time library, which knows only the file).
class MathErrorBox final : public MathErrorReport {
 public:
  void Show(std::string_view text) override;
};

}  // namespace solar
