#include "fit/least_squares.h"

#include <ceres/loss_function.h>
#include <ceres/problem.h>
#include <ceres/solver.h>
#include <glog/logging.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "fit/curve_cost.h"
#include "fit/streaming_refinement.h"

namespace solar::fit {
namespace {

ceres::Solver::Options SolverOptions(int maxIterations) {
  ceres::Solver::Options o;
  o.minimizer_type = ceres::TRUST_REGION;
  o.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
  o.linear_solver_type = ceres::DENSE_QR;
  // One thread and no time limit: the result then depends on the arguments alone.
  o.num_threads = 1;
  o.max_num_iterations = maxIterations;
  o.max_solver_time_in_seconds = 1e9;
  o.logging_type = ceres::SILENT;
  o.minimizer_progress_to_stdout = false;
  // Tight enough that a curve without noise is fitted to the rounding of its currents (its
  // cost falls by orders of magnitude a step until it reaches that floor), and a noisy one
  // to a millionth of a standard error: a relative cost change of 1e-12 over m points
  // leaves the parameters about sqrt(1e-12·m) standard errors from the optimum. A step of
  // 1e-12 relative moves every parameter by less than that.
  o.function_tolerance = 1e-12;
  o.parameter_tolerance = 1e-12;
  o.gradient_tolerance = 1e-30;
  // Where a step leaves the bounds (Rs, Gsh ≥ 0) the minimizer would search along the
  // projected step, evaluating the Jacobian a second time at each step; the projected
  // step alone converges as well here, at two thirds of the evaluations.
  o.max_num_line_search_step_size_iterations = 0;
  return o;
}

// Ceres reports through glog, and glog writes warnings and errors to stderr unless told
// otherwise. The solver is silent by its options; this keeps glog quiet as well, for the
// rare warning Ceres logs regardless. Set once, before the first solve of the process.
void SilenceLogging() {
  static std::once_flag once;
  std::call_once(once, [] { FLAGS_minloglevel = google::GLOG_FATAL; });
}

// Ceres' robust losses take the scale a at which ρ(s) = s gives way, s = r².
ceres::LossFunction* LossOf(const RunLoss& loss) {
  switch (loss.kind) {
    case FitLoss::Linear:
      return nullptr;
    case FitLoss::SoftL1:
      return new ceres::SoftLOneLoss(loss.scale);
    case FitLoss::Cauchy:
      return new ceres::CauchyLoss(loss.scale);
    case FitLoss::Huber:
      return new ceres::HuberLoss(loss.scale);
  }
  return nullptr;
}

LeastSquaresRun SolveOnce(std::span<const IvPoint> points, const ParameterScales& scales,
                          const SolverPoint& start, const HeldVariables& held, int maxIterations,
                          const RunLoss& loss) {
  SilenceLogging();
  // Ceres applies a loss to the squared norm of a residual block, so a robust loss needs a
  // block per point; the linear loss takes the whole curve as one block.
  const bool perPoint = loss.kind != FitLoss::Linear;
  std::vector<std::unique_ptr<CurveCost>> costs;
  costs.reserve(perPoint ? points.size() : 1);
  if (perPoint) {
    for (std::size_t i = 0; i < points.size(); ++i)
      costs.push_back(std::make_unique<CurveCost>(points.subspan(i, 1), scales));
  } else {
    costs.push_back(std::make_unique<CurveCost>(points, scales));
  }
  LeastSquaresRun run;
  run.cost = std::numeric_limits<double>::infinity();
  run.x = start;
  for (std::size_t k = 0; k < kVariableCount; ++k) {
    // Ceres stops the process on a NaN parameter; such a start is refused here instead.
    if (std::isnan(start[k])) return run;
    run.x[k] = std::clamp(start[k], kLowerLimits[k], kUpperLimits[k]);
  }

  ceres::Problem::Options problemOptions;
  problemOptions.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
  ceres::Problem problem(problemOptions);
  std::vector<double*> blocks;
  for (double& v : run.x) blocks.push_back(&v);
  for (const auto& cost : costs)
    problem.AddResidualBlock(cost.get(), LossOf(loss), blocks);  // the problem owns the losses
  for (std::size_t k = 0; k < kVariableCount; ++k) {
    if (held[k]) {
      problem.SetParameterBlockConstant(blocks[k]);
      continue;
    }
    problem.SetParameterLowerBound(blocks[k], 0, kLowerLimits[k]);
    problem.SetParameterUpperBound(blocks[k], 0, kUpperLimits[k]);
  }

  ceres::Solver::Summary summary;
  ceres::Solve(SolverOptions(maxIterations), &problem, &summary);
  run.iterations = static_cast<std::size_t>(summary.num_successful_steps) +
                   static_cast<std::size_t>(summary.num_unsuccessful_steps);
  run.evaluations = costs.front()->Evaluations();  // a pass evaluates every block once
  run.converged = summary.termination_type == ceres::CONVERGENCE;
  run.initialCost = summary.initial_cost;
  run.cost = summary.termination_type == ceres::FAILURE ? std::numeric_limits<double>::infinity()
                                                        : summary.final_cost;
  return run;
}

// A long curve's run streams its normal equations instead of holding its Jacobian.
LeastSquaresRun Solve(std::span<const IvPoint> points, const ParameterScales& scales,
                      const SolverPoint& start, const HeldVariables& held, int maxIterations,
                      const RunLoss& loss) {
  if (points.size() > kStreamingPoints && loss.kind == FitLoss::Linear)
    return RefineStreaming(points, scales, start, held, maxIterations);
  return SolveOnce(points, scales, start, held, maxIterations, loss);
}

}  // namespace

// The solver's bounds project each step onto Rs, Gsh ≥ 0, and a run that reaches a bound
// can stay there though a lower optimum lies just inside: the unconstrained step points
// below 0 (Rs trading against n and Jo), the projection cuts it, and the others' steps no
// longer lead away. Near the bound the objective also has separate minima on it and inside
// (a series resistance of microohms can beat none at a forward bias of amperes). So a run
// that ends on a bound is repeated once from the same point with that variable a thousandth
// of its scale inside, and the lower of the two ends is kept.
LeastSquaresRun MinimizeFrom(std::span<const IvPoint> points, const ParameterScales& scales,
                             const SolverPoint& start, const HeldVariables& held, int maxIterations,
                             bool retryOffBounds, const RunLoss& loss) {
  LeastSquaresRun run = Solve(points, scales, start, held, maxIterations, loss);
  if (!retryOffBounds || !(run.cost < std::numeric_limits<double>::infinity())) return run;
  SolverPoint restart = run.x;
  bool onBound = false;
  for (const Variable k : {kRs, kGsh}) {
    if (held[k] || run.x[k] != 0) continue;
    restart[k] = 1e-3;
    onBound = true;
  }
  if (!onBound) return run;
  LeastSquaresRun second = Solve(points, scales, restart, held, maxIterations, loss);
  second.iterations += run.iterations;
  second.evaluations += run.evaluations;
  if (second.cost < run.cost) return second;
  run.iterations = second.iterations;
  run.evaluations = second.evaluations;
  return run;
}

}  // namespace solar::fit
