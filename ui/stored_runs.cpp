/*
 * Groups plotted points into runs: Add opens a run on the first point after StartRun or FinishRun,
 * and FinishRun stamps that run with its parameters and closes it.
 */
#include "ui/stored_runs.h"

namespace solar {

void StoredRuns::Add(const IvPoint& point) {
  if (!open_) {
    runs_.emplace_back();
    open_ = true;
  }
  runs_.back().points.push_back(point);
}

void StoredRuns::FinishRun(const CellParameters& parameters, const RunSettings& settings) {
  // With no points plotted, no run was opened, so there is nothing to stamp.
  if (open_) {
    runs_.back().parameters = parameters;
    runs_.back().settings = settings;
    runs_.back().parametersKnown = true;
  }
  open_ = false;
}

}  // namespace solar
