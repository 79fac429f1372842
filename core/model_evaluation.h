#pragma once

#include "core/fault.h"

namespace solar {

/// One evaluation of the model current without its side effects: whether the exponential
/// went beyond its overflow limit (which the user must be told of) and which fault, if any,
/// ended it. `current` is meaningful only when `fault` is Fault::None.
struct ModelEvaluation {
  double current = 0;  ///< model current [A]; may be ±∞
  bool expOverflow = false;
  Fault fault = Fault::None;
};

}  // namespace solar
