#pragma once

#include <cstdint>

#include "core/cell_model.h"
#include "core/sweep_range.h"
#include "core/sweep_sink.h"

namespace solar {

/// How each operating point is searched. Both give the same points bit for bit; Fast
/// applies where the model current cannot rise with the trial current and otherwise falls
/// back to stepping.
enum class SearchMethod { Stepping, Fast };

/// The I-V characteristic over a voltage grid: a starting search at the grid's start from
/// 0 A downward, then one upward search per voltage from the start while V ≤ its end, each
/// starting where the previous one ended.
class VoltageSweep {
 public:
  explicit VoltageSweep(SearchMethod method = SearchMethod::Fast) : method_(method) {}

  /// Hands the starting point and the listed points to the sink: 1200 of them over the
  /// default grid, CountSweepPoints(range) over any. Raises the model's faults,
  /// ENoOperatingPoint, or whatever the sink raises; points handed over stay so.
  void Run(const CellModel& model, SweepSink& sink, const SweepRange& range = {});

  /// Model evaluations of the searches the last Run finished; a search that ended the run
  /// by an error is not counted.
  std::uint64_t Evaluations() const { return evaluations_; }

 private:
  SearchMethod method_;
  double V_ = 0;        ///< [V]
  double trial_ = 0;    ///< trial current [A]
  double current_ = 0;  ///< model current of the last accepted evaluation [A]
  std::uint64_t evaluations_ = 0;
};

}  // namespace solar
