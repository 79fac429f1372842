#pragma once

#include <cmath>

#include "core/cell_parameters.h"
#include "core/model_constants.h"

namespace solar::test {

/// The residual of the single-diode equation at the terminal voltage V [V] and the current
/// I [A], written out here from the model's formula in extended precision rather than
/// through CellModel. It falls as I rises wherever Rs ≥ 0 and Rsh > 0.
inline long double Residual(const CellParameters& p, const ModelConstants& c, long double V,
                            long double I) {
  using X = long double;
  const X x = static_cast<X>(c.q) / static_cast<X>(c.n) / static_cast<X>(c.k) / static_cast<X>(c.T);
  const X Io = static_cast<X>(p.Jo) * static_cast<X>(p.S);
  const X u = V - I * static_cast<X>(p.Rs);
  return Io * (std::exp(u * x) - 1) + u / static_cast<X>(p.Rsh) -
         static_cast<X>(p.Jph) * static_cast<X>(p.S) - I;
}

/// The exact operating point [A] at V [V], by bisection on the residual: the root of the
/// same equation the sweep's searches approach in steps of 1e-8 A.
inline long double ExactOperatingPoint(const CellParameters& p, double V,
                                       const ModelConstants& c = {}) {
  long double lo = -1000, hi = 1000;  // the residual is positive at lo and negative at hi
  for (int i = 0; i < 200; ++i) {
    const long double mid = (lo + hi) / 2;
    (Residual(p, c, static_cast<long double>(V), mid) > 0 ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

/// The exact open-circuit voltage [V]: where the operating point is 0 A, by bisection on the
/// residual at I = 0, which rises with V; `lo` and `hi` [V] must bracket it.
inline long double ExactOpenCircuitVoltage(const CellParameters& p, const ModelConstants& c,
                                           double from, double to) {
  auto lo = static_cast<long double>(from), hi = static_cast<long double>(to);
  for (int i = 0; i < 200; ++i) {
    const long double mid = (lo + hi) / 2;
    (Residual(p, c, mid, 0) < 0 ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

}  // namespace solar::test
