#pragma once
// The starts of the fit, from the curve alone.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/exact_current.h"
#include "core/iv_point.h"
#include "fit/curve_features.h"
#include "fit/solver_parameters.h"

namespace solar::fit {

struct StartEstimates {
  std::vector<DiodeCircuit> starts;  ///< in the order they are tried, none twice
  std::size_t evaluations = 0;       ///< passes over the sample to rank them
};

/// A few distinct starts for the solver:
///   0. Rs, n·Vt and Io by a weighted linear solve of the diode's law over the points where
///      the diode carries current (Iph and Gsh from the short-circuit region);
/// and circuits that pass through the curve's short-circuit current, open-circuit voltage
/// and slope there:
///   1. the five-parameter closed form of Phang, Chan and Phillips (1984) from Isc, Voc,
///      the maximum-power point and both end slopes, where it gives a positive n·Vt;
///   2. the best of a scan over n·Vt (Voc/(n·Vt) from 3 to 80, which spans single cells and
///      modules of any number of cells in series without being told which), ranked by the
///      exact objective over the sample;
///   3. that start without series resistance, for curves whose end slope overstates Rs;
///   4. the best of the scan in another basin of n (a factor 1.6 or more away), for curves
///      where a large n can pass for a series resistance.
/// With n·Vt given, the starts are 0, 2 and 3 at that value.
StartEstimates StartsFor(const CurveFeatures& f, std::span<const IvPoint> sample,
                         const ParameterScales& scales, std::optional<double> fixedNVt);

/// The starts for a dark curve, Iph 0 in each: the diode law over the points where the
/// diode carries current, and the best diodes of a scan over n·Vt through the highest point
/// (with the shunt of the lowest voltages). With n·Vt given, at that value.
StartEstimates DarkStartsFor(std::span<const IvPoint> sorted, std::span<const IvPoint> sample,
                             const ParameterScales& scales, std::optional<double> fixedNVt);

/// The voltage [V] at which the circuit's current rises through 0 A, searched from 0 V to
/// beyond `above` [V]; nothing where it delivers nothing at 0 V or never gets there.
std::optional<double> OpenCircuitOf(const DiodeCircuit& c, double above);

}  // namespace solar::fit
