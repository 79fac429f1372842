#include "ui/point_store.h"

#include <algorithm>
#include <cmath>

namespace solar {
namespace {

bool LowerVoltage(const IvPoint& a, const IvPoint& b) {
  return a.V < b.V;
}

/// The placement rule itself, for one point.
void WalkBackAndInsert(std::vector<IvPoint>& points, const IvPoint& point) {
  auto position = points.end();
  if (!points.empty() && point.V < points.back().V) {
    while (position != points.begin() && std::prev(position)->V > point.V) --position;
  }
  points.insert(position, point);
}

}  // namespace

void PointStore::Add(double voltage, double current) {
  pending_.push_back(IvPoint{voltage, current});
}

const std::vector<IvPoint>& PointStore::Points() const {
  Place();
  return points_;
}

void PointStore::Place() const {
  if (pending_.empty()) return;
  const bool pendingNaN = std::any_of(pending_.begin(), pending_.end(),
                                      [](const IvPoint& p) { return std::isnan(p.V); });
  if (hasNaN_ || pendingNaN) {
    hasNaN_ = true;
    points_.reserve(points_.size() + pending_.size());
    for (const IvPoint& point : pending_) WalkBackAndInsert(points_, point);
  } else {
    // Placing points one by one after every stored point that is not greater is a stable
    // sort of the new points merged after the stored ones of equal voltage. A run's points
    // arrive nearly sorted, which stable_sort and the merge handle in about one pass.
    std::stable_sort(pending_.begin(), pending_.end(), LowerVoltage);
    const auto middle = static_cast<std::ptrdiff_t>(points_.size());
    points_.insert(points_.end(), pending_.begin(), pending_.end());
    std::inplace_merge(points_.begin(), points_.begin() + middle, points_.end(), LowerVoltage);
  }
  pending_.clear();
}

bool PointStore::VoltageSpan(double& lowest, double& highest) const {
  Place();
  if (!hasNaN_) {
    if (points_.empty()) return false;
    lowest = points_.front().V;
    highest = points_.back().V;
    return true;
  }
  bool found = false;
  for (const IvPoint& point : points_) {
    if (std::isnan(point.V)) continue;
    lowest = found ? std::min(lowest, point.V) : point.V;
    highest = found ? std::max(highest, point.V) : point.V;
    found = true;
  }
  return found;
}

}  // namespace solar
