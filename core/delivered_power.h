#pragma once

#include "core/extended.h"
#include "core/iv_point.h"

namespace solar {

/// The power the cell delivers at a point, −(V × I) [W]: the product keeps its 64-bit
/// significand and is rounded to double once. This is the one place the stored form of
/// Pmax is made, so that a point's power written elsewhere (the points file of a study)
/// can never differ from the Pmax of the same point.
inline double DeliveredPower(const IvPoint& point) {
  return static_cast<double>(-(Widen(point.V) * Widen(point.I)));
}

}  // namespace solar
