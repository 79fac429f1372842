#pragma once

#include <cstdint>

#include "core/operating_point_search.h"
#include "core/sweep_constants.h"

namespace solar {

/// What one search of a sweep tells the next, to steer where it looks first: how far it
/// moved the trial current [A]. It never changes what a search returns.
struct SearchMemory {
  double rise = 0;
};

/// Returns exactly what OperatingPointSearch returns (trial, current, errors and math-error
/// reports) with far fewer model evaluations: by probing a few steps where the model current
/// cannot rise with the trial current (Rs ≥ 0, Rsh > 0, Io ≥ 0), by enclosing ranges of steps
/// for every other finite parameter set (EnclosingOperatingPointSearch). Only infinite
/// parameters, V [V] or trial [A] are left to the stepping search. `evaluations` counts the
/// evaluations this search made, not those the stepping search would have made; when
/// `evaluationsMade` is given, the count is added to it also when the search raises. An
/// upward search of a physical cell evaluates about twice: the step where the model puts
/// its end and the one before; `memory`, carried from search to search, makes that guess
/// cheaper.
SearchResult FastOperatingPointSearch(const CellModel& model, double V, double trial,
                                      SearchDirection direction,
                                      unsigned long long maxSteps = kMaxStepsPerSearch,
                                      std::uint64_t* evaluationsMade = nullptr,
                                      SearchMemory* memory = nullptr);

}  // namespace solar
