#pragma once

#include "core/delivered_power.h"
#include "core/extended.h"
#include "core/iv_point.h"

namespace solar {

/// The point of greatest delivered power −V·I of the run; a later point of equal power
/// replaces an earlier one.
struct MaxPowerPoint {
  double Pmax = 0;  ///< [W], never below 0
  double Imp = 0;   ///< [A]
  double Vmp = 0;   ///< [V]

  void Update(const IvPoint& point) {
    // P is compared unrounded, against the stored double; the record keeps the delivered
    // power rounded to double.
    const Extended P = -Widen(point.I) * Widen(point.V);
    if (P >= Widen(Pmax)) {
      Vmp = point.V;
      Imp = point.I;
      Pmax = DeliveredPower(point);
    }
  }
};

}  // namespace solar
