#pragma once
// What the points of a measured curve tell about the way it was measured: how noisy its
// current is, which way the current runs with the voltage, whether the cell delivers power.

#include <span>

#include "core/iv_point.h"

namespace solar {

/// A robust estimate of the current's noise σ [A] of points sorted by voltage: from each
/// point's distance to the straight line through its two neighbours, whose median a smooth
/// curve hardly moves. 0 for fewer than three points or a curve without noise.
double CurrentNoise(std::span<const IvPoint> sorted);

/// +1 where the current rises with the voltage over the whole curve (the sign of their
/// covariance), −1 where it falls, 0 where it does neither. A cell's current in the load's
/// sign rises with the voltage everywhere, lit or dark.
int CurrentTrend(std::span<const IvPoint> points);

/// Whether some point, in the load's sign, delivers power by more than the noise: a
/// current below −5σ at a positive voltage, or above 5σ at a negative one.
bool DeliversPower(std::span<const IvPoint> points, double noise);

/// The voltage [V] over which the current at the top of a curve sorted by voltage (in the
/// load's sign) rises e-fold above the curve's lowest current: the diode's n·kT/q per cell
/// times the cells in series, plus what the series resistance adds. A cell's is tens of
/// mV. 0 where the top does not rise or there are fewer than three points.
double TopEFoldVoltage(std::span<const IvPoint> sorted);

}  // namespace solar
