#pragma once

namespace solar {

/// The chart's receiver of plotted points. It stores the point and never draws; the window
/// repaints once after the run.
class PlotSink {
 public:
  virtual ~PlotSink() = default;
  virtual void AddPoint(double voltage, double current) = 0;  ///< [V], [A]
};

}  // namespace solar
