#pragma once
// The last refinement of a long curve: Levenberg–Marquardt on the normal equations, JᵀJ and
// Jᵀr summed in one pass over the points, so that a million points cost a million model
// currents a step and no memory beyond the points.

#include <span>

#include "core/iv_point.h"
#include "fit/least_squares.h"
#include "fit/solver_parameters.h"

namespace solar::fit {

/// From `start`, close to the optimum (the sample's), to convergence over all points with
/// the linear loss: the held variables kept, Rs and Gsh kept ≥ 0 and every variable inside
/// kLowerLimits and kUpperLimits, as MinimizeFrom does. A pass over the points per trial
/// step; the sums run in the points' order, so the same arguments give the same bits.
LeastSquaresRun RefineStreaming(std::span<const IvPoint> points, const ParameterScales& scales,
                                const SolverPoint& start, const HeldVariables& held,
                                int maxIterations);

/// Curves longer than this are refined by RefineStreaming and get their standard errors
/// from the streamed JᵀJ; shorter ones by Ceres on the Jacobian itself.
inline constexpr std::size_t kStreamingPoints = 20'000;

}  // namespace solar::fit
