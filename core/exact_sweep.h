#pragma once

#include <cstdint>

#include "core/cell_model.h"
#include "core/sweep_range.h"
#include "core/sweep_sink.h"

namespace solar {

/// The sweep of the exact solver: over the same voltage grid as VoltageSweep (the same
/// accumulated voltages, the same calls of the sink: the starting point, then one listed
/// point per voltage, the first equal to the starting point), each current the root of the
/// model's equation at its voltage (ModelRoot), not a stepping search's point in its band.
/// The model's faults and reports are kept: Rsh = 0 ends the run at its first evaluation as
/// it ends the stepping search's; at each root the model is evaluated wherever its
/// exponential or its current may reach the limits of a double, and its report, its fault or
/// its infinite current (no operating point) are raised there. A voltage where the equation
/// has no root or two ends the run with ENoOperatingPoint.
class ExactSweep {
 public:
  /// Hands the starting point and the listed points to the sink. Raises the model's faults,
  /// ENoOperatingPoint, or whatever the sink raises; points handed over stay so.
  void Run(const CellModel& model, SweepSink& sink, const SweepRange& range = {});

  /// The residual evaluations of the last Run.
  std::uint64_t Evaluations() const { return evaluations_; }

 private:
  std::uint64_t evaluations_ = 0;
};

}  // namespace solar
