#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/iv_point.h"

namespace solar {

/// One sweep of a table's points in file order: [first, first + count).
struct SweepRange {
  std::size_t first = 0;
  std::size_t count = 0;
};

/// The sweeps of points in file order: a new sweep starts where the voltage turns back by
/// more than a twentieth of the whole voltage span from the furthest voltage the sweep
/// reached (a forward and a reverse sweep, or sweeps that start again from the bottom).
/// Smaller turns are the jitter of a measured voltage, or points out of order, and stay in
/// their sweep. The turning point belongs to the sweep it ends.
std::vector<SweepRange> SplitSweeps(std::span<const IvPoint> points);

}  // namespace solar
