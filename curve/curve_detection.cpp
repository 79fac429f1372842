#include "curve/curve_detection.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace solar {
namespace {

/// A delivered current beyond this many σ of the noise is the cell's, not the noise's.
constexpr double kPowerSigmas = 5;

}  // namespace

double CurrentNoise(std::span<const IvPoint> sorted) {
  std::vector<double> distances;
  distances.reserve(sorted.size());
  double weights = 0;  // the noise's share of each distance, averaged
  for (std::size_t i = 1; i + 1 < sorted.size(); ++i) {
    const IvPoint& a = sorted[i - 1];
    const IvPoint& b = sorted[i + 1];
    const double span = b.V - a.V;
    if (!(span > 0)) continue;
    const double w = (sorted[i].V - a.V) / span;
    const double line = a.I + w * (b.I - a.I);
    const double distance = std::fabs(sorted[i].I - line);
    if (!std::isfinite(distance)) continue;  // values near the doubles' limit say nothing here
    distances.push_back(distance);
    // Var(I − line) = σ² (1 + (1 − w)² + w²) for independent noise of σ at every point.
    weights += std::sqrt(1 + (1 - w) * (1 - w) + w * w);
  }
  if (distances.empty()) return 0;
  const std::size_t middle = distances.size() / 2;
  std::nth_element(distances.begin(), distances.begin() + static_cast<std::ptrdiff_t>(middle),
                   distances.end());
  // The median of |N(0, s²)| is 0.6745 s.
  return distances[middle] / 0.6745 / (weights / static_cast<double>(distances.size()));
}

int CurrentTrend(std::span<const IvPoint> points) {
  if (points.empty()) return 0;
  double meanV = 0;
  double meanI = 0;
  for (const IvPoint& p : points) {
    meanV += p.V;
    meanI += p.I;
  }
  meanV /= static_cast<double>(points.size());
  meanI /= static_cast<double>(points.size());
  double covariance = 0;
  for (const IvPoint& p : points) covariance += (p.V - meanV) * (p.I - meanI);
  return covariance > 0 ? 1 : covariance < 0 ? -1 : 0;
}

bool DeliversPower(std::span<const IvPoint> points, double noise) {
  const double beyond = kPowerSigmas * noise;
  return std::any_of(points.begin(), points.end(), [beyond](const IvPoint& p) {
    return (p.V > 0 && p.I < -beyond) || (p.V < 0 && p.I > beyond);
  });
}

}  // namespace solar

namespace solar {

double TopEFoldVoltage(std::span<const IvPoint> sorted) {
  if (sorted.size() < 3) return 0;
  const double lowest =
      std::min_element(sorted.begin(), sorted.end(), [](const IvPoint& a, const IvPoint& b) {
        return a.I < b.I;
      })->I;
  const IvPoint& top = sorted.back();
  // The log-slope between the top and the nearest point below it that lies above the
  // lowest current: exact for an exponential over a constant, however far apart the points.
  for (std::size_t i = sorted.size() - 1; i-- > 0;) {
    const IvPoint& below = sorted[i];
    if (!(below.V < top.V) || !(below.I > lowest) || !(below.I < top.I)) continue;
    const double eFold = (top.V - below.V) / std::log((top.I - lowest) / (below.I - lowest));
    return std::isfinite(eFold) && eFold > 0 ? eFold : 0;
  }
  return 0;
}

}  // namespace solar
