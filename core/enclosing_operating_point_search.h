#pragma once

#include <cstdint>

#include "core/operating_point_search.h"

namespace solar {

/// Returns exactly what OperatingPointSearch returns (trial, current, errors and the count
/// of math-error reports) for any finite parameters, V [V] and trial [A], whatever their
/// signs, by enclosing whole ranges of steps instead of evaluating each. `evaluations`
/// counts the evaluations this search made; when `evaluationsMade` is given, the count is
/// added to it also when the search raises.
SearchResult EnclosingOperatingPointSearch(const CellModel& model, double V, double trial,
                                           SearchDirection direction, std::uint64_t maxSteps,
                                           std::uint64_t* evaluationsMade = nullptr);

}  // namespace solar
