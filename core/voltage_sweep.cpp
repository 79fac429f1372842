#include "core/voltage_sweep.h"

#include "core/extended.h"
#include "core/fast_operating_point_search.h"
#include "core/operating_point_search.h"
#include "core/sweep_constants.h"

namespace solar {

void VoltageSweep::Run(const CellModel& model, SweepSink& sink) {
  V_ = kStartVoltage;
  trial_ = kStartCurrent;
  evaluations_ = 0;

  const auto search = [&](SearchDirection direction) {
    const SearchResult r = method_ == SearchMethod::Fast
                               ? FastOperatingPointSearch(model, V_, trial_, direction)
                               : OperatingPointSearch(model, V_, trial_, direction);
    evaluations_ += r.evaluations;
    trial_ = r.trial;
    current_ = r.current;
  };

  search(SearchDirection::Down);
  sink.OnStartingPoint({V_, current_});

  // The grid is accumulated by repeated addition, never formed as −0.2 + j·0.001: the
  // listing shows the accumulated rounding (the 201st voltage is 1.6e-16, not 0).
  while (V_ <= kEndVoltage) {
    search(SearchDirection::Up);
    sink.OnListedPoint({V_, current_});
    V_ = static_cast<double>(Extended{V_} + kVoltageStep);
  }
}

}  // namespace solar
