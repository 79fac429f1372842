#pragma once
// The root of the model's equation itself, for the exact solver. Unlike the stepping search
// (docs/numerics.md, "The operating-point search and its band") it lists no model current
// near the band's edge but the current that the equation holds at, rounded to a double.

#include <cstdint>
#include <optional>

#include "core/cell_model.h"
#include "core/exact_current.h"

namespace solar {

/// The current I [A] with I = Io·(e^(β·u) − 1) + u/Rsh − Jph·S, u = V − I·Rs, β = q/(n·k·T),
/// at a terminal voltage V [V]: the model current's equation with the model's doubles (Io as
/// the model stores it) taken as exact numbers, β and Jph·S not rounded to double (they are
/// carried to 64 bits and more, far below an ulp of the root). The root is found
/// by Newton's method from a start (ExactCurrent's closed form, in double, or the previous
/// point of a sweep), each step's residual formed with the junction voltage exact, in pairs
/// of doubles (in extended precision beyond their range); a bisection over the doubles ends what
/// Newton cannot. Every loop is bounded. Immutable once set up.
///
/// With the model's second diode (CellModel::Io2() ≠ 0) the equation gains
/// Io2·(e^(β2·u) − 1), β2 = q/(n2·k·T), formed by the same rules; without one every
/// operation is the single-diode equation's, so its roots are the same bits.
class ModelRoot {
 public:
  explicit ModelRoot(const CellModel& model);

  /// Whether the equation has exactly one root at V [V]. It has wherever Rs = 0, and
  /// wherever the residual is monotonic in I: with A = Rs·Io and B = 1 + Rs/Rsh, where A and
  /// B are of one sign, or one of them is 0 and the other not (with B = 0 only for some V).
  /// Where A and B have opposite signs the residual has one extremum, and so no root or two
  /// (a double one counted twice) at every V. The signs are exact, not rounded ones. With
  /// a second diode of Io2's sign (or Io = 0) A takes that sign; where Io and Io2 have
  /// opposite signs the residual may turn more than once, and only Rs = 0 has one root.
  bool HasOneRoot(double V) const;

  struct Root {
    double I = 0;      ///< the root [A]
    double slope = 0;  ///< dI/dV there [A/V], for the next point's start
    double x = 0;      ///< β·u there, rounded to double; the model's limits apply to it
  };

  /// The root at V [V], which must have one (HasOneRoot). Newton starts at `start` [A]
  /// where given (any finite current; one close to the root saves steps), otherwise at
  /// ExactCurrent's root. Within 1 ulp wherever |I| is above about 2^-9 of the largest term
  /// of the equation (Jph·S, the diode current, u/Rsh); nearer 0 within about 2^-62 of that
  /// term. Adds the residual evaluations it made to `evaluations`. A root beyond every
  /// double comes back as ±∞.
  Root Solve(double V, std::optional<double> start, std::uint64_t& evaluations) const;

  /// The equation's residual Io·(e^(β·u) − 1) + u/Rsh − Jph·S − I [A] at V [V] and I [A],
  /// as Solve forms it.
  double Residual(double V, double I) const { return Evaluate(V, I).F; }

 private:
  struct Evaluation {
    double F = 0;                 // the residual [A], to far below the root's ulp
    double dF = 0;                // ∂F/∂I
    double diodeConductance = 0;  // Io·β·e^(β·u) [S], both diodes' with a second one
    double curvature = 0;  // Io·β²·e^(β·u) + Io2·β2²·e^(β2·u) [S/V], second diode only
    double x = 0;          // β·u, the larger of β·u and β2·u with a second diode
  };
  Evaluation Evaluate(double V, double I) const;
  Evaluation EvaluateTwoDiodes(double V, double I) const;
  Evaluation EvaluateExtended(double V, double I) const;
  void Derivatives(Evaluation& e, double E) const;
  void Derivatives(Evaluation& e, double E, double E2) const;
  long double PlainResidual(double V, double I) const;
  std::optional<Root> Newton(double V, double I, int steps, std::uint64_t& evaluations) const;
  Root Bisected(double V, std::uint64_t& evaluations) const;
  Root RootAt(double I, const Evaluation& e) const;
  double ColdStart(double V) const;

  double Io_, Rs_, Rsh_, Gsh_;
  double betaHi_, betaLo_;  // β = q/(n·k·T) [1/V] as an unevaluated sum of two doubles
  long double beta_;
  // The second diode; Io2 = 0 without one, and then nothing below reads the others.
  double Io2_ = 0;
  double beta2Hi_ = 0, beta2Lo_ = 0;  // β2 = q/(n2·k·T) [1/V] as a pair
  long double beta2_ = 0;
  double pairs2From_;         // as pairsFrom_, for the second diode
  double betaMax_;            // the larger of β and β2 [1/V]
  bool mixedDiodes_ = false;  // Io and Io2 of opposite signs: the residual may turn
  long double Iph_;           // Jph·S [A]
  long double invRsh_;        // 1/Rsh [S], extended: u/Rsh must be good to far below an ulp
  double IphHi_, IphLo_;      // Jph·S [A] exactly, as a pair
  double GshHi_, GshLo_;      // 1/Rsh [S] to 2^-104, as a pair
  bool pairs_ = false;        // whether the pairs hold the circuit's values
  double pairsFrom_;          // the β·u from which the diode current is a pair at once
  int signA_, signB_;
  std::optional<ExactCurrent> closedForm_;  // where its circuit is one it solves
};

}  // namespace solar
