#pragma once
// The exponential of a pair of doubles, to far more than double precision, in double
// arithmetic: what the exact solver's residual needs of the diode current near the
// open-circuit voltage, at a fraction of the cost of the extended-precision exponential.

#include "core/double_pair.h"

namespace solar {

/// The largest |hi| that PairExp takes: e^680 ≈ 2^981 keeps its products, and those of the
/// pair it returns with currents below kSplitLimit's square root, clear of Split's overflow.
constexpr double kPairExpLimit = 680;

/// e^(hi + lo) as a pair, within 2^-68 of it, for |hi| ≤ kPairExpLimit and |lo| below an
/// ulp of hi. Reason for the bound: the exact solver's residual needs the diode current to
/// well below 2^-62 of the largest current in its equation (docs/numerics.md).
DoublePair PairExp(double hi, double lo);

/// e^(hi + lo) − 1 as a pair, within 2^-58 of it (2^-62 where |hi| ≤ ln 2/512, where it
/// is about hi itself), for the same arguments: what a diode current Io·(e^x − 1) far
/// below Io needs.
DoublePair PairExpm1(double hi, double lo);

}  // namespace solar
