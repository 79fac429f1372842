#include "curve/curve_sweeps.h"

#include <algorithm>
#include <optional>

namespace solar {

std::vector<SweepRange> SplitSweeps(std::span<const IvPoint> points) {
  std::vector<SweepRange> sweeps;
  if (points.empty()) return sweeps;
  const auto [low, high] = std::minmax_element(
      points.begin(), points.end(), [](const IvPoint& a, const IvPoint& b) { return a.V < b.V; });
  const double turn = (high->V - low->V) / 20;
  std::size_t first = 0;
  int direction = 0;        // of the sweep, once it moved by more than `turn`
  std::size_t lowest = 0;   // of the sweep so far
  std::size_t highest = 0;  // of the sweep so far
  // Since the sweep's furthest point: the point furthest the same way. Every point after the
  // furthest lies within `turn` of it until the one that turns back, so one index says
  // where the next sweep reaches, without looking at those points again.
  std::optional<std::size_t> after;
  const auto V = [&](std::size_t i) { return points[i].V; };
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (direction == 0) {
      if (V(i) < V(lowest)) lowest = i;
      if (V(i) > V(highest)) highest = i;
      if (V(highest) - V(lowest) > turn) direction = highest == i ? 1 : -1;
      continue;
    }
    std::size_t& furthest = direction > 0 ? highest : lowest;
    if (direction * (V(i) - V(furthest)) > 0) {
      furthest = i;
      after.reset();
      continue;
    }
    if (direction * (V(furthest) - V(i)) > turn) {
      sweeps.push_back({first, furthest + 1 - first});
      first = furthest + 1;
      const std::size_t reached = after.value_or(i);
      lowest = direction > 0 ? i : reached;
      highest = direction > 0 ? reached : i;
      after.reset();
      direction = 0;
      if (V(highest) - V(lowest) > turn) direction = highest == i ? 1 : -1;
      continue;
    }
    if (!after || direction * (V(i) - V(*after)) > 0) after = i;
  }
  sweeps.push_back({first, points.size() - first});
  return sweeps;
}

}  // namespace solar
