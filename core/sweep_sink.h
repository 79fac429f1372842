#pragma once

#include "core/iv_point.h"

namespace solar {

/// Receives the points of a sweep, synchronously and in order. An exception thrown here ends
/// the sweep at once and reaches the caller of VoltageSweep::Run.
class SweepSink {
 public:
  virtual ~SweepSink() = default;
  /// Once per run, the point at the grid's start (−0.2 V by default) found by the starting
  /// search.
  virtual void OnStartingPoint(const IvPoint& point) = 0;
  /// Once per listed point, in increasing voltage.
  virtual void OnListedPoint(const IvPoint& point) = 0;
};

}  // namespace solar
