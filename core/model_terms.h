#pragma once

#include "core/extended.h"
#include "core/model_evaluation.h"

namespace solar {

/// One evaluation of the model current with the terms it summed, as the searches that reason
/// about ranges of trial currents need them. The terms are meaningful only when
/// `evaluation.fault` is Fault::None.
struct ModelTerms {
  ModelEvaluation evaluation;
  double x = 0;         ///< the exponential's argument as rounded to double
  Extended diode = 0;   ///< exp(x)·Io − Io [A], ±∞ when the exponential overflowed
  Extended shunt = 0;   ///< (V − I·Rs)/Rsh [A]
  Extended summed = 0;  ///< diode + shunt − Jph·S [A] before its rounding to double
};

}  // namespace solar
