#pragma once
// The double-diode fit as --fit --model double reports it, after the single-diode fit's
// report of the same curve: the parameters with their standard errors and the comparison.

#include <string>

#include "fit/double_diode_fit.h"

namespace solar {

/// The text block: "double-diode fit" and one line per parameter (value ± standard error,
/// "held" or the bound), the RMSE, the AIC, BIC and F-test of both models and the sentence.
/// With `choosing` (--model auto) a last line names the model kept: "model kept: double
/// (the F-test prefers the second diode)" or "model kept: single (…)".
std::string DoubleDiodeReport(const DoubleDiodeFit& fit, bool choosing = false);

/// The single-diode record's JSON line with a "doubleDiode" object added: each parameter
/// as {"value", "stdError"} (null where not told), "Jo2Undetermined", "rmse", "warnings" and
/// "modelComparison" {rmseSingle, rmseDouble, aicSingle, aicDouble, bicSingle, bicDouble, F,
/// p, justified, sentence}.
/// With `choosing`, "modelKept": "double" or "single" after the comparison.
std::string WithDoubleDiodeJson(const std::string& line, const DoubleDiodeFit& fit,
                                bool choosing = false);

}  // namespace solar
