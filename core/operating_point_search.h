#pragma once

#include <cstdint>

#include "core/cell_model.h"
#include "core/search_direction.h"
#include "core/sweep_constants.h"

namespace solar {

struct SearchResult {
  double trial = 0;               ///< accepted trial current [A]
  double current = 0;             ///< model current there [A], within 1e-7 A of `trial`
  std::uint64_t evaluations = 0;  ///< model evaluations the search made
};

/// The stepping search: moves the trial current [A] by 1e-8 A per step in one direction
/// until the model current at V [V] lies within 1e-7 A of it (band closed). This is the
/// reference that every faster search must match bit for bit.
///
/// Raises the model's faults, and ENoOperatingPoint when the search can never be accepted:
/// it is on the far side of the band while the residual moves strictly away from it, a
/// step no longer changes the trial current, or `maxSteps` steps were taken.
SearchResult OperatingPointSearch(const CellModel& model, double V, double trial,
                                  SearchDirection direction,
                                  unsigned long long maxSteps = kMaxStepsPerSearch);

/// Whether the residual r = f − trial moves strictly one way at every step, so that a
/// search on the far side of its band can be given up at once.
bool ResidualIsMonotone(const CellParameters& parameters, double Io);

}  // namespace solar
