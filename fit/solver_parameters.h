#pragma once
// The variables the least-squares solver moves, and how they map onto the circuit. Scaled
// so that each is of order one whether the cell carries µA or tens of A: the solver's
// trust region and tolerances then mean the same for every cell.

#include <array>
#include <cmath>
#include <cstddef>

#include "core/exact_current.h"

namespace solar::fit {

/// The scales of one curve, taken from its data: a current [A] (about the short-circuit
/// current), a resistance [Ω] (open-circuit voltage over that current) and k·T/q [V].
struct ParameterScales {
  double I = 1;
  double R = 1;
  double Vt = 1;
};

/// The solver's variables: Iph/I, ln(Io/I), Rs/R, Gsh·R, ln n. The logarithms keep Io and n
/// positive without a bound and make their steps relative; Rs and Gsh are bounded below by
/// 0, so that "no series resistance" and "no shunt" are points of the search space.
enum Variable : std::size_t { kIph, kLogIo, kRs, kGsh, kLogN, kVariableCount };

using SolverPoint = std::array<double, kVariableCount>;

/// Which variables stay where they are (a given n, a parameter held on its bound).
using HeldVariables = std::array<bool, kVariableCount>;

inline DiodeCircuit CircuitOf(const SolverPoint& x, const ParameterScales& s) {
  return {x[kIph] * s.I, std::exp(x[kLogIo]) * s.I, x[kRs] * s.R, x[kGsh] / s.R,
          std::exp(x[kLogN]) * s.Vt};
}

inline SolverPoint SolverPointOf(const DiodeCircuit& c, const ParameterScales& s) {
  return {c.Iph / s.I, std::log(c.Io / s.I), c.Rs / s.R, c.Gsh * s.R, std::log(c.nVt / s.Vt)};
}

/// ∂I/∂x of the root from its derivatives with respect to the circuit: the chain rule
/// through CircuitOf.
inline SolverPoint SolverGradient(const CurrentSensitivity& d, const DiodeCircuit& c,
                                  const ParameterScales& s) {
  return {d.dIph * s.I, d.dIo * c.Io, d.dRs * s.R, d.dGsh / s.R, d.dnVt * c.nVt};
}

}  // namespace solar::fit
