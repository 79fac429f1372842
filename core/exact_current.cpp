#include "core/exact_current.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace solar {
namespace {

constexpr double kMaxDouble = std::numeric_limits<double>::max();

// Doubles mapped onto unsigned integers in the same order, so that halving the integer
// interval halves the number of doubles between two bounds: 64 halvings reach neighbours.
std::uint64_t OrderedKey(double d) {
  const auto bits = std::bit_cast<std::uint64_t>(d);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

double FromOrderedKey(std::uint64_t key) {
  const std::uint64_t bits = (key >> 63) != 0 ? key & ~(std::uint64_t{1} << 63) : ~key;
  return std::bit_cast<double>(bits);
}

}  // namespace

double LambertWOfExp(double L) {
  if (std::isnan(L) || L == std::numeric_limits<double>::infinity()) return L;
  // Below e^−40 ≈ 4e-18, W(z) = z − z² + … equals z to double precision.
  if (L < -40) return std::exp(L);
  double w;
  if (L <= 20) {
    // Winitzki's approximation, within 2 % for every z ≥ 0.
    const double z = std::exp(L);
    const double lz = std::log1p(z);
    w = lz * (1 - std::log1p(lz) / (2 + lz));
  } else {
    // The asymptotic series of w + ln w = L, within 0.1 % from L = 20 on.
    const double lL = std::log(L);
    w = L - lL + lL / L;
  }
  // Fritsch, Shafer and Crowley's iteration on ln w + w = L: fourth order, so two steps
  // from the approximations above reach double precision; eight is a safe bound.
  for (int k = 0; k < 8; ++k) {
    const double r = (L - w) - std::log(w);  // the residual of ln w + w = L
    const double t = 1 + w;
    // (q − r)/(q − 2r) as (1 − r/q)/(1 − 2r/q): q overflows for w beyond 1e154.
    const double rq = r / (2 * t * (t + 2 * r / 3));
    double e = r / t * (1 - rq) / (1 - 2 * rq);
    if (!std::isfinite(e)) e = r / t;  // a plain Newton step
    const double next = w * (1 + e);
    // The error after a step is about the step's e to the fourth power: from |e| ≤ 1e-5 on
    // it is below the rounding.
    const bool done = std::fabs(e) <= 1e-5;
    w = next;
    if (done) break;
  }
  return w;
}

ExactCurrent::ExactCurrent(const DiodeCircuit& circuit) : c_(circuit) {
  g1_ = 1 + c_.Rs * c_.Gsh;
  logIo_ = std::log(c_.Io);
  const double logG1 = std::log1p(c_.Rs * c_.Gsh);
  logIoG1_ = logIo_ - logG1;
  // Formed from logarithms so that a tiny Rs·Io does not underflow to 0.
  logZ0_ = c_.Rs > 0 ? std::log(c_.Rs) + logIo_ - std::log(c_.nVt) - logG1 : 0;
}

double ExactCurrent::Residual(double V, double I) const {
  const double u = c_.Rs == 0 ? V : V - I * c_.Rs;  // I may be +∞ where Rs = 0
  return c_.Io * std::expm1(u / c_.nVt) + u * c_.Gsh - c_.Iph - I;
}

double ExactCurrent::operator()(double V) const {
  return Solve(V).I;
}

ExactCurrent::Root ExactCurrent::Solve(double V) const {
  const DiodeCircuit& c = c_;
  const double a = c.nVt;
  if (c.Rs == 0) {
    const double em1 = std::expm1(V / a);
    return {c.Io * em1 + V * c.Gsh - c.Iph, V, V / a, em1};
  }

  // The root lies in (IA, IB]: at IA the diode term is replaced by its lower limit −Io, so
  // F(IA) > 0; at IB the junction voltage is ≤ 0 and the current ≥ −Iph, so F(IB) ≤ 0.
  const double IA = (V * c.Gsh - c.Iph - c.Io) / g1_;
  const double IB = std::max(std::min(V / c.Rs, kMaxDouble), -c.Iph);

  // With the junction voltage u = umax − nVt·w the equation becomes w·e^w = z, so
  // I = IA + (nVt/Rs)·w, and equally IA + Io·e^(u/nVt)/(1 + Rs·Gsh), the diode current
  // carried through the shunt's divider. The first form is the accurate one where the diode
  // dominates (w ≥ 1), the second where w is small and nVt/Rs may be huge.
  const double umax = (V + c.Rs * (c.Iph + c.Io)) / g1_;
  const double w = LambertWOfExp(logZ0_ + umax / a);
  double I;
  if (w >= 1) {
    I = IA + (a / c.Rs) * w;
  } else {
    const double t = umax / a - w;
    I = IA + (t < 700 ? c.Io * std::exp(t) / g1_ : std::exp(logIoG1_ + t));
  }
  return Polished(V, I, IA, IB);
}

// Newton steps on F itself from the closed form: they remove the cancellation of IA against
// the diode term (near the open-circuit voltage both are about ±Iph) and leave a root whose
// residual is at the rounding of F's terms. Newton's error after a step is of the order of
// the step squared times Rs/nVt (F''/F'), so a step below 1e-10 of the currents involved
// ends it; F is convex in I, so from either side the steps close in, and four are plenty.
// The junction values returned are those of the last evaluation, one tiny step behind.
ExactCurrent::Root ExactCurrent::Polished(double V, double I, double lo, double hi) const {
  const DiodeCircuit& c = c_;
  if (!std::isfinite(I)) return Bisected(V, lo, hi);
  Root root{};
  for (int k = 0; k < 4; ++k) {
    root.u = V - I * c.Rs;
    root.x = root.u / c.nVt;
    root.em1 = std::expm1(root.x);
    const double F = c.Io * root.em1 + root.u * c.Gsh - c.Iph - I;
    root.I = I;
    if (F == 0) break;
    const double IoE = std::isinf(root.em1) ? std::exp(logIo_ + root.x) : c.Io * (root.em1 + 1);
    const double dF = -(1 + c.Rs * (IoE / c.nVt + c.Gsh));
    const double next = I - F / dF;
    if (!std::isfinite(next)) return Bisected(V, lo, hi);
    const bool done = std::fabs(next - I) <= 1e-10 * (std::fabs(next) + std::fabs(c.Iph) + c.Io);
    I = next;
    root.I = I;
    if (done) break;
  }
  return root;
}

// The last resort, for circuits whose closed form loses itself in overflow: bisection over
// the doubles between the bounds by their order, which ends after at most 64 halvings. F is
// never NaN there: its only infinite terms are the diode's (+∞ for a large junction
// voltage) and the shunt's (of the junction voltage's sign), which cannot cancel.
ExactCurrent::Root ExactCurrent::Bisected(double V, double lo, double hi) const {
  lo = std::max(lo, -kMaxDouble);
  hi = std::min(hi, kMaxDouble);
  std::uint64_t klo = OrderedKey(lo), khi = OrderedKey(hi);
  for (int k = 0; k < 70 && khi - klo > 1; ++k) {
    const std::uint64_t kmid = klo + (khi - klo) / 2;
    (Residual(V, FromOrderedKey(kmid)) > 0 ? klo : khi) = kmid;
  }
  const double a = FromOrderedKey(klo), b = FromOrderedKey(khi);
  Root root{};
  root.I = std::fabs(Residual(V, a)) < std::fabs(Residual(V, b)) ? a : b;
  root.u = V - root.I * c_.Rs;
  root.x = root.u / c_.nVt;
  root.em1 = std::expm1(root.x);
  return root;
}

CurrentSensitivity ExactCurrent::WithDerivatives(double V) const {
  const DiodeCircuit& c = c_;
  CurrentSensitivity s;
  const Root root = Solve(V);
  s.I = root.I;
  const double u = root.u, x = root.x, em1 = root.em1;
  const double IoE = std::isinf(em1) ? std::exp(logIo_ + x) : c.Io * (em1 + 1);
  const double gd = IoE / c.nVt + c.Gsh;  // the junction's differential conductance [S]
  // −∂F/∂I; with Rs = 0 it is 1 even where the diode current overflows.
  const double D = c.Rs == 0 ? 1 : 1 + c.Rs * gd;
  s.dIph = -1 / D;
  s.dIo = em1 / D;
  s.dRs = -s.I * gd / D;
  s.dGsh = u / D;
  s.dnVt = -IoE * x / (c.nVt * D);
  return s;
}

}  // namespace solar
