#pragma once

#include <cstdint>

#include "core/operating_point_search.h"
#include "core/sweep_constants.h"

namespace solar {

/// What the searches of one sweep carry from one to the next, to steer where each looks
/// first. It never changes what a search returns. One per sweep of one model.
struct SearchMemory {
  double rise = 0;  ///< how far the last search moved its trial current [A]

  /// The model's terms as the predictions use them, in double, formed by the first search.
  struct ModelTerms {
    const CellModel* model = nullptr;
    double invVt = 0;  ///< q/(n·k·T) [1/V]
    double Gsh = 0;    ///< 1/Rsh [S]
    double a = 0;      ///< Rs·q/(n·k·T) [1/A]
    double b = 0;      ///< 1 + Rs/Rsh
    double photo = 0;  ///< Jph·S [A]
    double logIo = 0;  ///< ln Io, −∞ without a diode
  } terms;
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
