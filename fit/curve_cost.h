#pragma once
// The fit's objective for Ceres: one residual per point, measured minus model current over
// the current scale, with the model current the exact root at the measured voltage and
// the Jacobian from the root's implicit derivatives. Private to fit/: it includes Ceres.

#include <ceres/cost_function.h>

#include <cstddef>
#include <span>

#include "core/iv_point.h"
#include "fit/solver_parameters.h"

namespace solar::fit {

class CurveCost final : public ceres::CostFunction {
 public:
  /// The points must outlive the cost; there are at most INT_MAX of them.
  CurveCost(std::span<const IvPoint> points, const ParameterScales& scales);

  /// Five parameter blocks of one variable each, in the order of `Variable`. Fails (returns
  /// false, so that the solver shrinks its step) where a model current is not finite.
  bool Evaluate(double const* const* parameters, double* residuals,
                double** jacobians) const override;

  /// Passes over the points so far.
  std::size_t Evaluations() const { return evaluations_; }

 private:
  std::span<const IvPoint> points_;
  ParameterScales scales_;
  mutable std::size_t evaluations_ = 0;  // one solver, one thread per cost
};

/// ½·Σ(residual²) over the points in the solver's scaled residuals, as Ceres counts cost;
/// +∞ where a model current is not finite.
double ScaledCost(std::span<const IvPoint> points, const ExactCurrent& model,
                  const ParameterScales& scales);

}  // namespace solar::fit
