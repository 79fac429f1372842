#pragma once

#include <cstddef>
#include <vector>

#include "core/iv_point.h"

namespace solar {

/// The chart's points in the order the chart keeps them. Adding a point places it after
/// every stored point whose voltage is not greater than its own, found by walking back from
/// the end: so the store is sorted by voltage, points of equal voltage in the order they
/// were added, and a point below all others goes to the front. It only grows.
///
/// Points are collected as they are added and placed when the store is next read, by one
/// stable merge: the same order as placing them one by one, at the cost of an append per
/// point plus one pass over the store per read, however the voltages of a run interleave
/// with the stored ones. (A NaN voltage compares with nothing, so while one is involved
/// the points are placed one by one, exactly as the walk back would.)
class PointStore {
 public:
  void Add(double voltage, double current);  ///< [V], [A]

  std::size_t Size() const { return points_.size() + pending_.size(); }
  bool Empty() const { return Size() == 0; }

  /// Every point, in store order.
  const std::vector<IvPoint>& Points() const;

  /// Smallest and largest stored voltage that is a number; false when there is none.
  bool VoltageSpan(double& lowest, double& highest) const;

 private:
  void Place() const;

  mutable std::vector<IvPoint> points_;
  mutable std::vector<IvPoint> pending_;
  mutable bool hasNaN_ = false;
};

}  // namespace solar
