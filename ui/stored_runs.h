#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/cell_parameters.h"
#include "core/iv_point.h"
#include "core/run_settings.h"

namespace solar {

/// The points one press of the button plotted, in the order they came, with the five
/// parameters and the settings they were computed with.
struct StoredRun {
  CellParameters parameters;
  RunSettings settings;          ///< the defaults for points plotted outside a press
  bool parametersKnown = false;  ///< false for points plotted outside a press
  std::vector<IvPoint> points;   ///< the starting point first, then the listed points

  /// The points the memo lists: all but the starting point, which the run plots once more
  /// before them.
  std::span<const IvPoint> ListedPoints() const {
    return points.empty() ? std::span<const IvPoint>() : std::span(points).subspan(1);
  }
};

/// Which of the chart's points belong to which run. The chart's point store keeps the
/// points sorted by voltage, and the memo's text is the user's to edit, so neither can
/// tell; this record is kept beside the store as the points arrive. It only grows.
class StoredRuns {
 public:
  /// Before a press's run: the points that follow belong to a new run.
  void StartRun() { open_ = false; }

  /// A plotted point [V], [A]; opens a run when none is open.
  void Add(const IvPoint& point);

  /// After a press's run, whether it ended normally or by an error: the parameters it read
  /// and the settings it ran with. A run that plotted nothing leaves no record.
  void FinishRun(const CellParameters& parameters, const RunSettings& settings);

  const std::vector<StoredRun>& Runs() const { return runs_; }
  std::size_t Size() const { return runs_.size(); }

 private:
  std::vector<StoredRun> runs_;
  bool open_ = false;
};

}  // namespace solar
