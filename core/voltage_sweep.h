#pragma once

#include <cstdint>

#include "core/cell_model.h"
#include "core/sweep_constants.h"
#include "core/sweep_range.h"
#include "core/sweep_sink.h"

namespace solar {

/// How each operating point is searched. Both give the same points, errors and reports, bit
/// for bit; Fast takes a few evaluations per search on every finite parameter set.
enum class SearchMethod { Stepping, Fast };

/// The I-V characteristic over a voltage grid: a starting search at the grid's start from
/// 0 A downward, then one upward search per voltage from the start while V ≤ its end, each
/// starting where the previous one ended.
class VoltageSweep {
 public:
  /// `maxSteps`: the steps each search may take before it gives up (kMaxStepsPerSearch).
  explicit VoltageSweep(SearchMethod method = SearchMethod::Fast,
                        std::uint64_t maxSteps = kMaxStepsPerSearch)
      : method_(method), maxSteps_(maxSteps) {}

  /// Hands the starting point and the listed points to the sink: 1200 of them over the
  /// default grid, CountSweepPoints(range) over any. Raises the model's faults,
  /// ENoOperatingPoint, or whatever the sink raises; points handed over stay so.
  void Run(const CellModel& model, SweepSink& sink, const SweepRange& range = {});

  /// Model evaluations the last Run made. A search that ended the run by an error is
  /// counted with the fast search, not with the stepping search.
  std::uint64_t Evaluations() const { return evaluations_; }

 private:
  SearchMethod method_;
  std::uint64_t maxSteps_;
  double V_ = 0;        ///< [V]
  double trial_ = 0;    ///< trial current [A]
  double current_ = 0;  ///< model current of the last accepted evaluation [A]
  std::uint64_t evaluations_ = 0;
};

}  // namespace solar
