#pragma once
// The operating point of the double-diode circuit in double, for the fit of measured curves:
// the second diode's counterpart of core/exact_current.h. Like it, it never touches a run's
// listed currents.

#include "core/exact_current.h"

namespace solar::fit {

/// The double-diode circuit in terminal currents: the single-diode circuit's values and a
/// second diode Io2·(exp(u/nVt2) − 1) in parallel with the first.
struct DoubleDiodeCircuit {
  DiodeCircuit first;  ///< Iph, Io, Rs, Gsh and nVt of the first diode (Io ≥ 0 here)
  double Io2 = 0;      ///< second saturation current [A], ≥ 0, finite
  double nVt2 = 0;     ///< its voltage scale n2·k·T/q [V], > 0
};

/// The root I [A] with its derivatives with respect to the circuit's values, by implicit
/// differentiation: dI/dθ = −(∂F/∂θ)/(∂F/∂I).
struct DoubleDiodeSensitivity {
  CurrentSensitivity first;  ///< I and ∂I/∂(Iph, Io, Rs, Gsh, nVt)
  double dIo2 = 0;           ///< ∂I/∂Io2 [A/A]
  double dnVt2 = 0;          ///< ∂I/∂nVt2 [A/V]
};

/// Solves F(I) = Io·(e^(u/nVt) − 1) + Io2·(e^(u/nVt2) − 1) + u·Gsh − Iph − I = 0, u = V − I·Rs,
/// for I at a voltage V [V]. F falls as I rises and is convex in I, so Newton's method from
/// a current below the root climbs to it without overshooting; that start is the larger of
/// the two roots with one diode each, the other's reverse current −Io added to Iph, below
/// the root by construction. Bounded steps; never NaN for finite circuits.
class DoubleDiodeCurrent {
 public:
  explicit DoubleDiodeCurrent(const DoubleDiodeCircuit& circuit);

  const DoubleDiodeCircuit& Circuit() const { return c_; }
  double operator()(double V) const;
  DoubleDiodeSensitivity WithDerivatives(double V) const;
  /// F(V, I) [A], in double.
  double Residual(double V, double I) const;

 private:
  DoubleDiodeCircuit c_;
  ExactCurrent withFirst_, withSecond_;  // one diode each, the other's −Io in the light
};

}  // namespace solar::fit
