#pragma once
// Whether the optimum of a fit lies on a bound: Rs at 0, or Gsh at 0 (Rsh at infinity).

#include <optional>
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
///    no measurement resolves a current to ten digits;
///  - for Gsh only: v is at most its own standard error (`errors`, where known). Rsh = 1/Gsh
///    then has a relative standard error of 100 % or more, its confidence interval reaches
///    infinity, and any finite Rsh reported would be a meaningless large number.
/// Held variables are never on a bound here.
BoundVerdict BoundsOf(std::span<const IvPoint> points, const SolverPoint& x,
                      const ParameterScales& scales, const HeldVariables& held,
                      const std::optional<SolverPoint>& errors);

/// The gradient and the diagonal of the Gauss–Newton curvature of ½·Σr² (the solver's
/// scaled cost) with respect to the solver's variables at x: where a variable held on its
/// bound 0 has a negative gradient, the cost falls as it leaves the bound.
struct CostSlopes {
  SolverPoint gradient{}, curvature{};
};
CostSlopes CostSlopesAt(std::span<const IvPoint> points, const SolverPoint& x,
                        const ParameterScales& scales);

}  // namespace solar::fit
