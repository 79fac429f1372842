/*
 * Rebuilds the circuit from the solver point x and evaluates ExactCurrent with derivatives at each
 * measured voltage, mapping them to the solver's variables through SolverGradient. BoundsOf takes,
 * for Rs and Gsh, the largest |x·g| over the points and compares it with a floor; CostSlopesAt
 * sums r·J and J² of the scaled residuals.
 */
#include "fit/bound_detection.h"

#include <algorithm>
#include <cmath>

#include "core/exact_current.h"

namespace solar::fit {

BoundVerdict BoundsOf(std::span<const IvPoint> points, const SolverPoint& x,
                      const ParameterScales& scales, const HeldVariables& held) {
  const DiodeCircuit circuit = CircuitOf(x, scales);
  const ExactCurrent model(circuit);
  double effectRs = 0, effectGsh = 0;  // [A]
  for (const IvPoint& p : points) {
    const SolverPoint g = SolverGradient(model.WithDerivatives(p.V), circuit, scales);
    effectRs = std::max(effectRs, std::fabs(x[kRs] * g[kRs]));
    effectGsh = std::max(effectGsh, std::fabs(x[kGsh] * g[kGsh]));
  }
  double largest = 0;  // the largest measured current [A]
  for (const IvPoint& p : points) largest = std::max(largest, std::fabs(p.I));
  // Example: a largest current of 3 A with scales.I of 1 A gives a floor of 3e-10 A.
  const double resolution = 1e-10 * std::max(largest, scales.I);
  BoundVerdict verdict;
  verdict.RsAtZero = !held[kRs] && (x[kRs] == 0 || effectRs <= resolution);
  verdict.noShunt = !held[kGsh] && (x[kGsh] == 0 || effectGsh <= resolution);
  return verdict;
}

CostSlopes CostSlopesAt(std::span<const IvPoint> points, const SolverPoint& x,
                        const ParameterScales& scales) {
  const DiodeCircuit circuit = CircuitOf(x, scales);
  const ExactCurrent model(circuit);
  CostSlopes slopes;
  for (const IvPoint& p : points) {
    const CurrentSensitivity d = model.WithDerivatives(p.V);
    const SolverPoint g = SolverGradient(d, circuit, scales);
    // Scaled by scales.I as in the solver's cost, so J is the model slope negated over the same
    // scale.
    const double r = (p.I - d.I) / scales.I;
    for (std::size_t k = 0; k < kVariableCount; ++k) {
      const double J = -g[k] / scales.I;  // ∂r/∂x
      slopes.gradient[k] += r * J;
      slopes.curvature[k] += J * J;
    }
  }
  return slopes;
}

}  // namespace solar::fit
