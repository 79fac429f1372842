/*
 * Checks the options and a curve before the fit runs, and raises FitError with a message that
 * names the first problem found. It also tells whether any point delivers power and whether a dark
 * curve shows forward current. The options are checked before the points, and finiteness before
 * the point count. So a value that is not finite is reported by its 1-based point number even on a
 * curve that is also too short.
 */
#include "fit/curve_checks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <string>

namespace solar::fit {
namespace {

bool PositiveFinite(double v) {
  return std::isfinite(v) && v > 0;
}

}  // namespace

void CheckCurve(std::span<const IvPoint> points, const FitOptions& options) {
  if (!PositiveFinite(options.S)) throw FitError("the area S must be a positive finite number");
  const ModelConstants& c = options.constants;
  if (!PositiveFinite(c.T) || !PositiveFinite(c.k) || !PositiveFinite(c.q))
    throw FitError("T, k and q must be positive finite numbers");
  if (options.fixedN && !PositiveFinite(*options.fixedN))
    throw FitError("the given ideality factor n must be a positive finite number");
  if (options.cells && *options.cells < 1)
    throw FitError("a string of cells has at least one cell");

  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!std::isfinite(points[i].V) || !std::isfinite(points[i].I))
      throw FitError("point " + std::to_string(i + 1) +
                     " of the curve has a voltage or current that is not a finite number");
  }
  // For example, 3 points give "the curve has 3 points; the fit needs at least 5".
  if (points.size() < 5)
    throw FitError("the curve has " + std::to_string(points.size()) +
                   (points.size() == 1 ? " point" : " points") + "; the fit needs at least 5");
  // The solver counts residuals in an int.
  if (points.size() > static_cast<std::size_t>(INT_MAX))
    throw FitError("the curve has more points than the fit can take");

  // Every value is finite by now, so fmin and fmax see no NaN here.
  double Vmin = points[0].V, Vmax = points[0].V;
  for (const IvPoint& p : points) {
    Vmin = std::fmin(Vmin, p.V);
    Vmax = std::fmax(Vmax, p.V);
  }
  if (Vmin == Vmax) throw FitError("all points of the curve lie at one voltage");
}

// An empty span gives false, and so does a curve whose only power points sit at exactly 0 V or 0
// A.
bool DeliversPower(std::span<const IvPoint> points) {
  return std::any_of(points.begin(), points.end(),
                     [](const IvPoint& p) { return p.V > 0 && p.I < 0; });
}

void CheckDarkCurve(std::span<const IvPoint> points) {
  // Strictly above 0 A: a point at exactly 0 A does not count as forward current.
  if (std::none_of(points.begin(), points.end(),
                   [](const IvPoint& p) { return p.V > 0 && p.I > 0; }))
    throw FitError(
        "a dark curve needs forward current, and no point has a current above 0 A at a "
        "positive voltage: the curve shows no diode");
}

}  // namespace solar::fit
