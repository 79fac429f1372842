#pragma once

#include "core/extended.h"
#include "core/sweep_constants.h"

namespace solar {

/// The voltage grid of a sweep: from `start` upward by `step` while the voltage is not above
/// `end`. The defaults are the grid of every listing so far, −0.2 V to 0.999 V in 1200 points.
struct SweepRange {
  double start = kStartVoltage;  ///< [V] starting search and first listed point
  double end = kEndVoltage;      ///< [V] the sweep goes on while V ≤ this
  double step = kVoltageStep;    ///< [V] added after every listed point, > 0

  friend bool operator==(const SweepRange&, const SweepRange&) = default;
};

/// The voltage [V] after V on the grid. The grid is accumulated by repeated addition, the
/// sum rounded to double, never formed as start + j·step: listings show the accumulated
/// rounding (with the defaults the 201st voltage is 1.6e-16, not 0). The sweep and the count
/// of its points both walk the grid through this one rule.
inline double NextSweepVoltage(double V, double step) {
  return static_cast<double>(Widen(V) + Widen(step));
}

}  // namespace solar
