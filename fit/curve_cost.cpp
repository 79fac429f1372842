/*
 * Holds the fit's objective for Ceres. Each Evaluate call rebuilds the circuit from the solver's
 * scaled variables, solves the exact current at every measured voltage, and writes (measured −
 * model)/scales.I. When Jacobians are asked for, it also fills them from the implicit derivatives.
 * ScaledCost gives the same ½·Σr² outside the solver, so its costs compare directly with Ceres'
 * final cost.
 */
#include "fit/curve_cost.h"

#include <cmath>
#include <limits>
#include <vector>

namespace solar::fit {

CurveCost::CurveCost(std::span<const IvPoint> points, const ParameterScales& scales)
    : points_(points), scales_(scales) {
  // The int cast relies on CheckCurve having refused more than INT_MAX points.
  set_num_residuals(static_cast<int>(points.size()));
  mutable_parameter_block_sizes()->assign(kVariableCount, 1);
}

bool CurveCost::Evaluate(double const* const* parameters, double* residuals,
                         double** jacobians) const {
  // Counted on every call, including calls that return false.
  ++evaluations_;
  SolverPoint x;
  for (std::size_t k = 0; k < kVariableCount; ++k) x[k] = parameters[k][0];
  const DiodeCircuit circuit = CircuitOf(x, scales_);
  const ExactCurrent model(circuit);
  const double toScaled = 1 / scales_.I;
  for (std::size_t i = 0; i < points_.size(); ++i) {
    const IvPoint& p = points_[i];
    // A residual-only pass takes the cheaper root without derivatives.
    if (jacobians == nullptr) {
      residuals[i] = (p.I - model(p.V)) * toScaled;
      if (!std::isfinite(residuals[i])) return false;
      continue;
    }
    const CurrentSensitivity d = model.WithDerivatives(p.V);
    residuals[i] = (p.I - d.I) * toScaled;
    if (!std::isfinite(residuals[i])) return false;
    const SolverPoint g = SolverGradient(d, circuit, scales_);
    for (std::size_t k = 0; k < kVariableCount; ++k) {
      if (jacobians[k] == nullptr) continue;  // a variable held constant
      // The residual falls as the model current rises, hence the minus sign.
      jacobians[k][i] = -g[k] * toScaled;
      if (!std::isfinite(jacobians[k][i])) return false;
    }
  }
  return true;
}

double ScaledCost(std::span<const IvPoint> points, const ExactCurrent& model,
                  const ParameterScales& scales) {
  double sum = 0;
  for (const IvPoint& p : points) {
    const double r = (p.I - model(p.V)) / scales.I;
    sum += r * r;
  }
  // A sum that is not finite becomes +∞, so such a start ranks last.
  return std::isfinite(sum) ? sum / 2 : std::numeric_limits<double>::infinity();
}

}  // namespace solar::fit
