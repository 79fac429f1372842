#pragma once
// What a curve and the options must satisfy before the fit starts.

#include <span>

#include "core/iv_point.h"
#include "fit/cell_fit.h"

namespace solar::fit {

/// Raises FitError, with a message that says what is wrong, unless every value is finite,
/// there are at least 5 points at two voltages or more, the current rises through 0 A (a
/// point with I < 0 lies at a lower voltage than one with I ≥ 0, so the curve reaches its
/// open-circuit region), and S, T, k, q and a given n are positive and finite.
void CheckCurve(std::span<const IvPoint> points, const FitOptions& options);

}  // namespace solar::fit
