#pragma once
// The operating point of the single-diode circuit solved to double precision, for the fit
// of measured curves. It computes in double throughout and is not the listing's search: a
// run's listed currents come from the stepping search in extended precision, which stops
// in a band up to 1e-7 A from the root (docs/numerics.md); nothing here changes them.

#include "core/model_constants.h"

namespace solar {

/// The circuit in terminal currents rather than densities (Io = Jo·S, Iph = Jph·S), with
/// the shunt as a conductance so that "no shunt" is Gsh = 0.
struct DiodeCircuit {
  double Iph = 0;  ///< photocurrent [A], finite
  double Io = 0;   ///< diode saturation current [A], > 0
  double Rs = 0;   ///< series resistance [Ω], finite, ≥ 0
  double Gsh = 0;  ///< shunt conductance 1/Rsh [S], finite, ≥ 0
  double nVt = 0;  ///< diode voltage scale n·k·T/q [V], > 0
};

/// k·T/q [V] of the constants, in double.
inline double ThermalVoltage(const ModelConstants& c) {
  return c.k * c.T / c.q;
}

/// The root I [A] at one voltage with its derivatives with respect to the circuit's values,
/// by implicit differentiation of the equation: dI/dθ = −(∂F/∂θ)/(∂F/∂I).
struct CurrentSensitivity {
  double I = 0;
  double dIph = 0;  ///< ∂I/∂Iph [A/A]
  double dIo = 0;   ///< ∂I/∂Io [A/A]
  double dRs = 0;   ///< ∂I/∂Rs [A/Ω]
  double dGsh = 0;  ///< ∂I/∂Gsh [A/S]
  double dnVt = 0;  ///< ∂I/∂(n·Vt) [A/V]
};

/// Solves F(I) = Io·(exp((V − I·Rs)/nVt) − 1) + (V − I·Rs)·Gsh − Iph − I = 0 for the terminal
/// current I [A] at a voltage V [V], the equation CellModel's searches approach (currents
/// positive into the positive terminal). For the documented ranges F falls strictly as I
/// rises, so the root is unique; it is found in a bounded number of steps for every finite
/// V and is never NaN. Immutable once set up; one per parameter set, shared by all points.
class ExactCurrent {
 public:
  explicit ExactCurrent(const DiodeCircuit& circuit);

  const DiodeCircuit& Circuit() const { return c_; }

  /// The root [A] at V [V]. +∞ only where the true root exceeds every double (Rs = 0 and a
  /// forward bias whose diode current overflows).
  double operator()(double V) const;

  /// The root at V [V] with its derivatives.
  CurrentSensitivity WithDerivatives(double V) const;

  /// F(V, I) [A] as written above, in double.
  double Residual(double V, double I) const;

 private:
  // The root with the junction voltage u [V], x = u/nVt and e^x − 1 it was found with.
  struct Root {
    double I, u, x, em1;
  };
  Root Solve(double V) const;
  Root Polished(double V, double I, double lo, double hi) const;
  Root Bisected(double V, double lo, double hi) const;

  DiodeCircuit c_;
  double g1_;       // 1 + Rs·Gsh
  double logIo_;    // ln Io
  double logZ0_;    // ln(Rs·Io / (nVt·(1 + Rs·Gsh))), the Lambert W argument's constant part
  double logIoG1_;  // ln(Io / (1 + Rs·Gsh))
};

/// W(e^L), the principal branch of Lambert's W at e^L, for any L (−∞ gives 0, +∞ gives +∞),
/// to a few ulps; taking the argument's logarithm lets it reach arguments beyond DBL_MAX.
double LambertWOfExp(double L);

}  // namespace solar
