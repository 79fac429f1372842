#pragma once
// What a curve and the options must satisfy before the fit starts.

#include <span>

#include "core/iv_point.h"
#include "fit/cell_fit.h"

namespace solar::fit {

/// Raises FitError, with a message that says what is wrong, unless every value is finite,
/// there are at least 5 points at two voltages or more, and S, T, k, q and a given n are
/// positive and finite.
void CheckCurve(std::span<const IvPoint> points, const FitOptions& options);

/// Whether a point delivers power: a positive voltage with a negative current.
bool DeliversPower(std::span<const IvPoint> points);

/// Raises FitError unless a dark curve carries forward current somewhere (a point above
/// 0 A at a positive voltage): without it no diode shows.
void CheckDarkCurve(std::span<const IvPoint> points);

}  // namespace solar::fit
