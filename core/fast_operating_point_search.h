#pragma once

#include "core/operating_point_search.h"

namespace solar {

/// Returns exactly what OperatingPointSearch returns (trial, current, errors and math-error
/// reports), with far fewer model evaluations where the model current cannot rise with the
/// trial current; elsewhere it is the stepping search.
SearchResult FastOperatingPointSearch(const CellModel& model, double V, double trial,
                                      SearchDirection direction);

}  // namespace solar
