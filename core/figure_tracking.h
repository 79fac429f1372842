#pragma once

#include "core/cell_figures.h"
#include "core/cell_model.h"
#include "core/crossing_tracker.h"
#include "core/max_power_point.h"

namespace solar {

/// Follows the listed points of a run and derives the figures from them, keeping no list.
class FigureTracking {
 public:
  /// Clears everything the recorders hold, so no figure is ever formed from an earlier run.
  void StartRun();
  /// Once per listed point, in sweep order.
  void TrackPoint(const IvPoint& point);
  /// After the last point. Uses the model's S [cm²] and Pin [W/cm²]. Raises
  /// ECrossingNotFound when a crossing was not bracketed by points of this run, and the
  /// floating-point faults of its arithmetic.
  CellFigures ComputeFigures(const CellModel& model) const;

  CrossingTracker OpenCircuit;   ///< watches the current
  CrossingTracker ShortCircuit;  ///< watches the voltage
  MaxPowerPoint MaxPower;
};

}  // namespace solar
