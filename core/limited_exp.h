#pragma once

#include <cmath>
#include <limits>

#include "core/extended.h"

namespace solar {

/// Upper limit of the exponential's argument: from here on it reports an overflow and
/// yields +∞. It lies just below ln(DBL_MAX) ≈ 709.78271; both limits are those of the
/// earlier program's run-time library, kept for compatibility with earlier listings
/// (docs/numerics.md, "The model current").
inline constexpr double kExpOverflowLimit = 709.7822265625;
/// Lower limit: from here on the exponential yields 0 without a report.
inline constexpr double kExpUnderflowLimit = -708.39599609375;

/// exp(x) with a 64-bit significand between the limits. Sets `overflow` when x is at or
/// above the upper limit, where the caller owes the user the math-error report.
inline Extended LimitedExp(double x, bool& overflow) {
  overflow = x >= kExpOverflowLimit;
  if (overflow) return std::numeric_limits<Extended>::infinity();
  if (x <= kExpUnderflowLimit) return 0;
  return std::exp(Widen(x));
}

}  // namespace solar
