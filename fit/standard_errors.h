#pragma once
// The standard errors of the solver's variables at an optimum.

#include <cstddef>
#include <optional>
#include <span>

#include "core/exact_current.h"
#include "core/iv_point.h"
#include "fit/solver_parameters.h"

namespace solar::fit {

/// One standard error per free variable (0 for held ones), from cov = s²·(JᵀJ)⁻¹ with
/// s² = SSR/(m − p), J the model current's derivatives [A per unit of the variable] at the
/// points and p the number of free variables. Nothing where m ≤ p, or where JᵀJ is
/// singular to double precision (the curve does not determine every free variable).
/// `ssr` is Σ(measured − model)² [A²].
std::optional<SolverPoint> StandardErrors(std::span<const IvPoint> points,
                                          const DiodeCircuit& circuit,
                                          const ParameterScales& scales, const HeldVariables& held,
                                          double ssr);

}  // namespace solar::fit
