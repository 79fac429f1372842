#pragma once

#include "core/operating_point_search.h"
#include "core/sweep_constants.h"

namespace solar {

/// Returns exactly what OperatingPointSearch returns (trial, current, errors and math-error
/// reports), with far fewer model evaluations where the model current cannot rise with the
/// trial current; elsewhere it is the stepping search. `evaluations` counts the evaluations
/// this search made, not those the stepping search would have made.
///
/// It applies where Rs ≥ 0, Rsh > 0 and Io ≥ 0, with finite parameters, V [V] and trial [A].
SearchResult FastOperatingPointSearch(const CellModel& model, double V, double trial,
                                      SearchDirection direction,
                                      unsigned long long maxSteps = kMaxStepsPerSearch);

}  // namespace solar
