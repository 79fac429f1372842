/*
 * Refines a solver point against every point of a long curve with damped Gauss–Newton steps. Pass
 * walks the points once and returns the cost, Jᵀr and JᵀJ of residuals scaled by 1/scales.I.
 * RefineStreaming solves the damped 5×5 system restricted to the free variables and clamps the
 * trial into the limits. It keeps the trial only when the next Pass gives a finite, lower cost, so
 * memory stays fixed however many points there are.
 */
#include "fit/streaming_refinement.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "core/exact_current.h"

namespace solar::fit {
namespace {

/// ½·Σr², Jᵀr and JᵀJ at one point of the search, r the scaled residuals.
struct NormalEquations {
  double cost = 0;
  SolverPoint gradient{};
  Eigen::Matrix<double, kVariableCount, kVariableCount> curvature =
      Eigen::Matrix<double, kVariableCount, kVariableCount>::Zero();
  bool finite = true;
};

// The residual is (measured − model)/scales.I, so its derivative is minus the model's gradient
// over the same scale. Only the upper triangle of JᵀJ is summed per point; it is mirrored once
// after the loop.
NormalEquations Pass(std::span<const IvPoint> points, const ParameterScales& scales,
                     const SolverPoint& x) {
  const DiodeCircuit circuit = CircuitOf(x, scales);
  const ExactCurrent model(circuit);
  const double toScaled = 1 / scales.I;
  NormalEquations n;
  double sum = 0;
  std::array<double, kVariableCount> J{};
  for (const IvPoint& p : points) {
    const CurrentSensitivity d = model.WithDerivatives(p.V);
    const double r = (p.I - d.I) * toScaled;
    const SolverPoint g = SolverGradient(d, circuit, scales);
    sum += r * r;
    for (std::size_t k = 0; k < kVariableCount; ++k) {
      J[k] = -g[k] * toScaled;
      n.gradient[k] += J[k] * r;
    }
    for (std::size_t k = 0; k < kVariableCount; ++k)
      for (std::size_t l = k; l < kVariableCount; ++l)
        n.curvature(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(l)) += J[k] * J[l];
  }
  constexpr auto kCount = static_cast<Eigen::Index>(kVariableCount);
  for (Eigen::Index k = 0; k < kCount; ++k)
    for (Eigen::Index l = 0; l < k; ++l) n.curvature(k, l) = n.curvature(l, k);
  n.cost = sum / 2;
  // False when a model current or a sum overflowed or became NaN; the caller then treats the point
  // as no improvement.
  n.finite =
      std::isfinite(n.cost) && n.curvature.allFinite() &&
      std::all_of(n.gradient.begin(), n.gradient.end(), [](double v) { return std::isfinite(v); });
  return n;
}

// The tolerances of MinimizeFrom's Ceres runs, so that both refinements stop alike.
constexpr double kFunctionTolerance = 1e-12;
constexpr double kParameterTolerance = 1e-12;

}  // namespace

LeastSquaresRun RefineStreaming(std::span<const IvPoint> points, const ParameterScales& scales,
                                const SolverPoint& start, const HeldVariables& held,
                                int maxIterations) {
  LeastSquaresRun run;
  run.cost = std::numeric_limits<double>::infinity();
  run.x = start;
  for (std::size_t k = 0; k < kVariableCount; ++k) {
    // A NaN start comes back unchanged with infinite cost and no evaluation; held variables are
    // kept as given, even outside the limits.
    if (std::isnan(start[k])) return run;
    if (!held[k]) run.x[k] = std::clamp(start[k], kLowerLimits[k], kUpperLimits[k]);
  }
  NormalEquations here = Pass(points, scales, run.x);
  ++run.evaluations;
  if (!here.finite) return run;
  run.initialCost = here.cost;
  run.cost = here.cost;

  std::array<Eigen::Index, kVariableCount> free{};
  Eigen::Index count = 0;
  for (std::size_t k = 0; k < kVariableCount; ++k)
    if (!held[k]) free[static_cast<std::size_t>(count++)] = static_cast<Eigen::Index>(k);
  // With nothing free to move, or an exact fit already, there is no step to take.
  if (count == 0 || here.cost == 0) {
    run.converged = true;
    return run;
  }

  // Marquardt's damping of the diagonal, relative to it: small near the optimum, where the
  // Gauss–Newton step is right, and raised wherever a step fails to lower the cost.
  double lambda = 1e-4;
  for (int iteration = 0; iteration < maxIterations; ++iteration) {
    Eigen::MatrixXd A(count, count);
    Eigen::VectorXd b(count);
    for (Eigen::Index i = 0; i < count; ++i) {
      b(i) = -here.gradient[static_cast<std::size_t>(free[static_cast<std::size_t>(i)])];
      for (Eigen::Index j = 0; j < count; ++j)
        A(i, j) =
            here.curvature(free[static_cast<std::size_t>(i)], free[static_cast<std::size_t>(j)]);
    }
    // Damping in proportion to the diagonal keeps it independent of each variable's scale; the
    // floor still gives a zero diagonal a positive entry.
    for (Eigen::Index i = 0; i < count; ++i) A(i, i) += lambda * std::max(A(i, i), 1e-300);
    const Eigen::VectorXd step = A.ldlt().solve(b);
    ++run.iterations;

    SolverPoint trial = run.x;
    double moved = 0, size = 0;
    for (Eigen::Index i = 0; i < count; ++i) {
      const auto k = static_cast<std::size_t>(free[static_cast<std::size_t>(i)]);
      // The move actually taken may be shorter than the solved step, and the stop test below
      // measures it after clamping, so a step that only pushes into a bound ends the run.
      const double v = std::clamp(run.x[k] + step(i), kLowerLimits[k], kUpperLimits[k]);
      moved += (v - run.x[k]) * (v - run.x[k]);
      size += run.x[k] * run.x[k];
      trial[k] = v;
    }
    if (!step.allFinite() || std::sqrt(moved) <= kParameterTolerance * (std::sqrt(size) + 1e-12)) {
      run.converged = true;
      break;
    }
    const NormalEquations there = Pass(points, scales, trial);
    ++run.evaluations;
    if (there.finite && there.cost < here.cost) {
      const double gain = (here.cost - there.cost) / here.cost;
      run.x = trial;
      here = there;
      run.cost = here.cost;
      // Each success quarters the damping, down to 1e-12, moving back towards plain Gauss–Newton.
      lambda = std::max(lambda / 4, 1e-12);
      if (gain <= kFunctionTolerance || here.cost == 0) {
        run.converged = true;
        break;
      }
    } else {
      lambda *= 8;
      // Starting from 1e-4 with a factor of 8 per failure, 23 failures in a row pass 1e16
      // (1e-4·8²³ ≈ 5.9e16).
      if (lambda > 1e16) {  // no step along any direction lowers the cost: at the optimum
        run.converged = true;
        break;
      }
    }
  }
  return run;
}

}  // namespace solar::fit
