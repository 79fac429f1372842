#pragma once

#include <vector>

#include "core/cell_parameters.h"
#include "core/sweep_sink.h"

namespace solar::test {

/// Keeps every point a sweep hands over, the starting point first.
struct CollectingSink final : SweepSink {
  std::vector<IvPoint> points;
  int startingPoints = 0;

  void OnStartingPoint(const IvPoint& point) override {
    ++startingPoints;
    points.push_back(point);
  }
  void OnListedPoint(const IvPoint& point) override { points.push_back(point); }
};

/// The parameters the window opens with.
inline constexpr CellParameters kInitialParameters{0.5, 1e-12, 0.01, 10, 50000};

}  // namespace solar::test
