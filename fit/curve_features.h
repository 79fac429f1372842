#pragma once
// What the curve itself tells before any model is fitted: its short-circuit region, its
// open-circuit region, the slopes at both and the point of greatest delivered power. In
// the generator's sign (delivered current positive), as the textbook formulas are written.

#include <span>

#include "core/iv_point.h"

namespace solar::fit {

struct CurveFeatures {
  double Isc = 0;  ///< delivered current at 0 V [A], from the line through the low region
  double Gsc = 0;  ///< its slope −dI/dV there [S], ≥ 0: the shunt's first estimate
  /// Open-circuit voltage [V], interpolated at the first rise to 0 A or through it; where
  /// the current never gets there, extrapolated along the last points.
  double Voc = 0;
  bool vocExtrapolated = false;
  double Roc = 0;           ///< −dV/dI at the open circuit [Ω]; 0 where the points do not tell
  double Vmp = 0, Imp = 0;  ///< the measured point of greatest delivered power [V], [A]
  double Vmin = 0, Vmax = 0;
};

/// The features of points sorted by voltage (ties in any order), in this program's sign
/// (negative current where the cell delivers power), which pass CheckCurve.
CurveFeatures FeaturesOf(std::span<const IvPoint> sorted);

}  // namespace solar::fit
