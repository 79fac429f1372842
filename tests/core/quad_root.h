#pragma once
// The root of the model's equation in quadruple precision (113-bit significand, GCC's and
// Clang's __float128 arithmetic, with an exponential of its own), as an independent check of
// the exact solver: nothing here shares code or precision with core/model_root.cpp.

#include <cmath>
#include <limits>
#include <optional>

#include "core/cell_model.h"

namespace solar::test {

using Quad = __float128;

inline Quad Q(double x) {
  return static_cast<Quad>(x);
}

inline Quad QuadAbs(Quad x) {
  return x < 0 ? -x : x;
}

/// ln 2, summed from Σ 1/(k·2^k) to far below the quadruple rounding.
inline Quad QuadLn2() {
  Quad sum = 0, power = Q(0.5);
  for (int k = 1; k < 130; ++k, power = power / 2) sum += power / k;
  return sum;
}

/// e^x to about 1e-32 relative: x = k·ln 2 + r, e^(r/256) by its Taylor series, squared
/// eight times. Overflows to a huge value, never used where that matters.
inline Quad QuadExp(Quad x) {
  static const Quad ln2 = QuadLn2();
  const auto k = static_cast<long long>(x / ln2);
  const Quad r = (x - static_cast<Quad>(k) * ln2) / 256;
  Quad term = 1, sum = 1;
  for (int i = 1; i < 25; ++i) {
    term = term * r / i;
    sum += term;
  }
  for (int i = 0; i < 8; ++i) sum = sum * sum;
  // 2^k by repeated doubling in steps of at most 2^60, exact.
  long long left = k;
  while (left > 0) {
    const long long part = left > 60 ? 60 : left;
    sum = sum * static_cast<Quad>(1ULL << part);
    left -= part;
  }
  while (left < 0) {
    const long long part = -left > 60 ? 60 : -left;
    sum = sum / static_cast<Quad>(1ULL << part);
    left += part;
  }
  return sum;
}

/// e^x − 1 for |x| < 1e-3 by its Taylor series, to about 1e-33 of it: QuadExp(x) − 1 would
/// keep only its absolute error there.
inline Quad QuadExpm1Series(Quad x) {
  Quad term = x, sum = x;
  for (int i = 2; i < 20; ++i) {
    term = term * x / i;
    sum += term;
  }
  return sum;
}

/// The equation Io·(e^(β·u) − 1) + u/Rsh − Jph·S − I with u = V − I·Rs and β = q/(n·k·T),
/// every operation in quadruple precision on the model's doubles; with the model's second
/// diode Io2·(e^(β2·u) − 1), β2 = q/(n2·k·T), joins it.
struct QuadEquation {
  Quad Io, Rs, Rsh, Iph, beta;
  Quad Io2 = 0, beta2 = 0;

  explicit QuadEquation(const CellModel& model)
      : Io(Q(model.Io())),
        Rs(Q(model.Parameters().Rs)),
        Rsh(Q(model.Parameters().Rsh)),
        Iph(Q(model.Parameters().Jph) * Q(model.Parameters().S)),
        beta(Q(model.Constants().q) /
             (Q(model.Constants().n) * Q(model.Constants().k) * Q(model.Constants().T))) {
    if (model.Io2() != 0) {
      Io2 = Q(model.Io2());
      beta2 = Q(model.Constants().q) /
              (Q(model.Second().n2) * Q(model.Constants().k) * Q(model.Constants().T));
    }
  }

  Quad Residual(Quad V, Quad I) const {
    const Quad u = V - I * Rs;
    const Quad shunt = std::isinf(static_cast<double>(Rsh)) ? Q(0) : u / Rsh;
    const Quad second = Io2 == 0 ? Q(0) : Io2 * (QuadExp(beta2 * u) - 1);
    return Io * (QuadExp(beta * u) - 1) + second + shunt - Iph - I;
  }
  /// The largest of its terms at a root [A]: the scale of its roundings.
  double Scale(double V, double I) const {
    const Quad u = Q(V) - Q(I) * Rs;
    Quad largest = QuadAbs(Iph);
    for (const Quad t : {QuadAbs(Io * QuadExp(beta * u)), QuadAbs(Q(I)), QuadAbs(Io),
                         QuadAbs(Io2 * QuadExp(beta2 * u))})
      if (t > largest) largest = t;
    return static_cast<double>(largest);
  }
};

/// The root near `near` [A] of a residual that falls as I rises: a bracket widened from
/// `near` until the residual changes sign, then bisection in quadruple precision to 2^-110
/// of it. Nothing if no bracket within a factor 2^60 of the start is found.
inline std::optional<Quad> QuadRoot(const QuadEquation& eq, double V, double near) {
  const Quad v = Q(V);
  Quad width = QuadAbs(Q(near)) * Q(1e-9) + Q(1e-300);
  Quad lo = Q(near) - width, hi = Q(near) + width;
  for (int k = 0; eq.Residual(v, lo) <= 0 || eq.Residual(v, hi) >= 0; ++k) {
    if (k == 200) return std::nullopt;
    width = width * 4;
    lo = Q(near) - width;
    hi = Q(near) + width;
  }
  for (int k = 0; k < 400 && QuadAbs(hi - lo) > QuadAbs(lo) * Q(0x1p-110) + Q(0x1p-1074); ++k) {
    const Quad mid = (lo + hi) / 2;
    (eq.Residual(v, mid) > 0 ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

/// The distance of a double from a quadruple value in ulps of the value's double.
inline double UlpsFrom(double I, Quad exact) {
  const double rounded = static_cast<double>(exact);
  const double ulp = std::nextafter(std::fabs(rounded), std::numeric_limits<double>::infinity()) -
                     std::fabs(rounded);
  return static_cast<double>(QuadAbs(Q(I) - exact) / Q(ulp));
}

}  // namespace solar::test
