#include "fit/double_diode_current.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace solar::fit {
namespace {

// The one-diode circuit with the other diode's reverse current −Io2 counted as light: its
// root lies at or below the double-diode root, since that diode's current is at least −Io2.
DiodeCircuit WithOne(const DiodeCircuit& c, double Io, double nVt, double otherIo) {
  DiodeCircuit one = c;
  one.Io = Io;
  one.nVt = nVt;
  one.Iph = c.Iph + otherIo;
  return one;
}

// A diode of Io = 0 has no current; the closed form needs Io > 0, so it gets a vanishing one.
DiodeCircuit Solvable(DiodeCircuit c) {
  if (!(c.Io > 0)) c.Io = std::numeric_limits<double>::min();
  return c;
}

constexpr int kMostSteps = 200;

}  // namespace

DoubleDiodeCurrent::DoubleDiodeCurrent(const DoubleDiodeCircuit& circuit)
    : c_(circuit),
      withFirst_(
          Solvable(WithOne(circuit.first, circuit.first.Io, circuit.first.nVt, circuit.Io2))),
      withSecond_(Solvable(WithOne(circuit.first, circuit.Io2, circuit.nVt2, circuit.first.Io))) {}

double DoubleDiodeCurrent::Residual(double V, double I) const {
  const DiodeCircuit& c = c_.first;
  const double u = V - I * c.Rs;
  return c.Io * std::expm1(u / c.nVt) + c_.Io2 * std::expm1(u / c_.nVt2) + u * c.Gsh - c.Iph - I;
}

double DoubleDiodeCurrent::operator()(double V) const {
  return WithDerivatives(V).first.I;
}

DoubleDiodeSensitivity DoubleDiodeCurrent::WithDerivatives(double V) const {
  const DiodeCircuit& c = c_.first;
  const double a1 = c.nVt, a2 = c_.nVt2;
  double I = 0;
  double e1 = 0, e2 = 0, u = V;
  if (c.Rs == 0) {
    e1 = std::exp(V / a1);
    e2 = std::exp(V / a2);
    I = c.Io * std::expm1(V / a1) + c_.Io2 * std::expm1(V / a2) + V * c.Gsh - c.Iph;
  } else {
    // From below the root, where F ≥ 0: each Newton step of a convex falling F ends at or
    // below the root, so the steps rise monotonically and stop where they no longer gain.
    I = std::max(withFirst_(V), withSecond_(V));
    for (int k = 0; k < kMostSteps; ++k) {
      u = V - I * c.Rs;
      e1 = std::exp(u / a1);
      e2 = std::exp(u / a2);
      const double F = c.Io * (e1 - 1) + c_.Io2 * (e2 - 1) + u * c.Gsh - c.Iph - I;
      const double dF = -(1 + c.Rs * (c.Io * e1 / a1 + c_.Io2 * e2 / a2 + c.Gsh));
      const double next = I - F / dF;
      if (!std::isfinite(next)) break;
      if (!(next > I)) break;  // at the root to rounding: F ≤ 0 here
      const bool settled = next - I <= 4 * std::numeric_limits<double>::epsilon() * std::fabs(next);
      I = next;
      if (settled) break;
    }
    u = V - I * c.Rs;
    e1 = std::exp(u / a1);
    e2 = std::exp(u / a2);
  }
  const double g1 = c.Io * e1 / a1, g2 = c_.Io2 * e2 / a2;
  const double g = g1 + g2 + c.Gsh;
  // ∂F/∂I = −(1 + Rs·g); ∂I/∂θ = (∂F/∂θ)/(1 + Rs·g).
  const double inverse = 1 / (1 + c.Rs * g);
  DoubleDiodeSensitivity d;
  d.first.I = I;
  d.first.dIph = -inverse;
  d.first.dIo = (e1 - 1) * inverse;
  d.first.dRs = -I * g * inverse;
  d.first.dGsh = u * inverse;
  d.first.dnVt = -g1 * u / a1 * inverse;
  d.dIo2 = (e2 - 1) * inverse;
  d.dnVt2 = -g2 * u / a2 * inverse;
  return d;
}

}  // namespace solar::fit
