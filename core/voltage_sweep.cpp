/*
 * Runs the sweep: a downward search at the start voltage gives the starting point, then an upward
 * search per grid voltage, each beginning at the trial current the previous one ended on.
 */
#include "core/voltage_sweep.h"

#include "core/fast_operating_point_search.h"
#include "core/operating_point_search.h"
#include "core/sweep_constants.h"

namespace solar {

void VoltageSweep::Run(const CellModel& model, SweepSink& sink, const SweepRange& range) {
  V_ = range.start;
  trial_ = kStartCurrent;
  evaluations_ = 0;
  SearchMemory memory;

  const auto search = [&](SearchDirection direction) {
    SearchResult r;
    if (method_ == SearchMethod::Fast) {
      // The fast search adds its own evaluations through the pointer and keeps one memory across
      // all searches of the run.
      r = FastOperatingPointSearch(model, V_, trial_, direction, maxSteps_, &evaluations_, &memory);
    } else {
      r = OperatingPointSearch(model, V_, trial_, direction, maxSteps_);
      evaluations_ += r.evaluations;
    }
    trial_ = r.trial;
    current_ = r.current;
  };

  search(SearchDirection::Down);
  sink.OnStartingPoint({V_, current_});

  while (V_ <= range.end) {
    search(SearchDirection::Up);
    sink.OnListedPoint({V_, current_});
    V_ = NextSweepVoltage(V_, range.step);
  }
}

}  // namespace solar
