#pragma once
// The trial currents one search visits: I₀ = the start, I_(k+1) = I_k ± 1e-8 A, each sum
// formed with a 64-bit significand and rounded to double. The step actually taken is the
// double rounding of 1e-8 A onto the grid of I_k's binade, so it is not 1e-8 A exactly and
// differs from binade to binade; next to a power of two and next to zero single sums differ
// again. Any search that claims the stepping search's results must visit exactly these
// doubles.

#include <cstdint>

#include "core/operating_point_search.h"

namespace solar {

/// The trial current [A] that follows `trial` [A]: exactly the step the stepping search takes.
double NextTrial(double trial, SearchDirection direction);

/// Where a walk along the trial currents ended.
struct TrialWalk {
  double trial = 0;         ///< the member reached [A]
  double before = 0;        ///< the member before it [A]; the start when no step was taken
  std::uint64_t steps = 0;  ///< its index, counting the start as 0
  bool stalled = false;     ///< the next step would leave `trial` unchanged
};

/// Walks from I₀ = `trial` [A] without forming every member: ends at the first member that
/// reaches `reach` [A] (I ≥ reach upward, I ≤ reach downward), after `steps` steps, or at a
/// member from which a step no longer moves the trial current, whichever comes first.
/// The cost grows with the binades crossed, not with the steps.
TrialWalk WalkTrials(double trial, std::uint64_t steps, SearchDirection direction, double reach);

/// The same walk with nothing to reach.
TrialWalk WalkTrials(double trial, std::uint64_t steps, SearchDirection direction);

}  // namespace solar
