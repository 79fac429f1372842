#pragma once

#include "core/iv_point.h"

namespace solar {

/// Brackets the place where a watched value turns from negative to non-negative: the last
/// point of the run whose value is negative, and the first whose value is ≥ 0 (−0 counts).
struct CrossingTracker {
  double Vafter = 0;   ///< [V] first point with value ≥ 0
  double Vbefore = 0;  ///< [V] last point with value < 0
  double Iafter = 0;   ///< [A]
  double Ibefore = 0;  ///< [A]
  int captures = 0;    ///< after-pairs taken this run: 0 or 1
  int befores = 0;     ///< before-pairs taken this run, so a stale pair is never used

  void Update(double value, const IvPoint& point) {
    if (!(value >= 0)) {
      Vbefore = point.V;
      Ibefore = point.I;
      ++befores;
    }
    if (captures < 1 && value >= 0) {
      ++captures;
      Vafter = point.V;
      Iafter = point.I;
    }
  }

  /// Both pairs come from points of this run.
  bool Bracketed() const { return captures > 0 && befores > 0; }
};

}  // namespace solar
