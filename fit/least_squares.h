#pragma once
// One run of the least-squares solver from one start.

#include <cstddef>
#include <span>

#include "core/iv_point.h"
#include "fit/cell_fit.h"
#include "fit/solver_parameters.h"

namespace solar::fit {

/// The loss ρ of a run and its scale, in the solver's scaled residuals (a residual of
/// `scale` is where a robust loss starts to give way).
struct RunLoss {
  FitLoss kind = FitLoss::Linear;
  double scale = 1;
};

struct LeastSquaresRun {
  SolverPoint x{};
  double cost = 0;              ///< ½·Σ ρ(scaled residual²) at x; +∞ if never finite
  double initialCost = 0;       ///< the same at the start
  std::size_t iterations = 0;   ///< the solver's steps, taken or refused
  std::size_t evaluations = 0;  ///< passes over the points
  bool converged = false;       ///< ended on a tolerance, not on the iteration limit
};

/// Levenberg–Marquardt (Ceres, dense QR, one thread, silent) from `start` over the points,
/// the held variables kept, Rs and Gsh kept ≥ 0 and the logarithms inside ranges that keep
/// every exponential finite. With `retryOffBounds`, a run that ends with Rs or Gsh on 0 is
/// repeated once from just inside the bound, the lower end kept (the counts are of both).
/// Deterministic: the same arguments give the same bits.
LeastSquaresRun MinimizeFrom(std::span<const IvPoint> points, const ParameterScales& scales,
                             const SolverPoint& start, const HeldVariables& held, int maxIterations,
                             bool retryOffBounds = false, const RunLoss& loss = {});

/// The lower and upper limit of each variable in the search. Rs and Gsh stop at 0; ln(Io/I)
/// and ln n are kept where Io stays a normal double and n·Vt is a voltage scale between
/// 1e-3·Vt and 1e4·Vt, far beyond any cell but short of the exponential's limits.
inline constexpr SolverPoint kLowerLimits{-1e300, -700, 0, 0, -6.907755278982137};
inline constexpr SolverPoint kUpperLimits{1e300, 50, 1e300, 1e300, 9.210340371976184};

}  // namespace solar::fit
