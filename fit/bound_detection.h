#pragma once
// Whether the optimum of a fit lies on a bound: Rs at 0, or Gsh at 0 (Rsh at infinity).

#include <span>

#include "core/iv_point.h"
#include "fit/solver_parameters.h"

namespace solar::fit {

struct BoundVerdict {
  bool RsAtZero = false;
  bool noShunt = false;  ///< Gsh at 0: Rsh at infinity
};

/// The rule, for the variable v of Rs or Gsh at the optimum x over the points:
///  - v = 0: the solver ended on the bound;
///  - v moves no model current by more than 1e-10 of the largest measured current
///    (|v·∂I/∂v| at every point): the curve cannot tell it from 0, whatever its noise, since
///    no measurement resolves a current to ten digits.
/// A value within its standard error of 0 is not on the bound: it still lowers the cost,
/// and the fit reports the lowest. Held variables are never on a bound here.
BoundVerdict BoundsOf(std::span<const IvPoint> points, const SolverPoint& x,
                      const ParameterScales& scales, const HeldVariables& held);

/// The gradient and the diagonal of the Gauss–Newton curvature of ½·Σr² (the solver's
/// scaled cost) with respect to the solver's variables at x: where a variable held on its
/// bound 0 has a negative gradient, the cost falls as it leaves the bound.
struct CostSlopes {
  SolverPoint gradient{}, curvature{};
};
CostSlopes CostSlopesAt(std::span<const IvPoint> points, const SolverPoint& x,
                        const ParameterScales& scales);

}  // namespace solar::fit
