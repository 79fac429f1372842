// One whole sweep, with the stepping search and with the fast search. Read the times of one
// run against each other; the counters give the model evaluations of a sweep, per sweep and
// per listed point, and the heap allocations per sweep.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "core/cell_model.h"
#include "core/run_settings.h"
#include "core/voltage_sweep.h"

namespace {

// Every allocation of this program goes through here, so that a sweep's can be counted.
std::uint64_t allocations = 0;

}  // namespace

// Kept out of line: inlined, GCC would see malloc's memory handed to free through operator
// delete and warn of a mismatch.
[[gnu::noinline]] void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace solar {
namespace {

// Takes the points and drops them: only the sweep is measured.
class DiscardingSink final : public SweepSink {
 public:
  void OnStartingPoint(const IvPoint&) override {}
  void OnListedPoint(const IvPoint&) override {}
};

constexpr CellParameters kInitialCell{0.5, 1e-12, 0.01, 10, 50000};
// A 10 A cell, the size of a full silicon wafer: stepping would take about 2.6·10^9
// evaluations.
constexpr CellParameters kTenAmpereCell{243, 1e-12, 0.04, 0.005, 100};
constexpr double kListedPoints = 1200;

void Sweep(benchmark::State& state, SearchMethod method, CellParameters parameters) {
  const CellModel model(parameters);
  VoltageSweep sweep(method);
  DiscardingSink sink;
  std::uint64_t evaluations = 0;
  std::uint64_t allocated = 0;
  for (auto _ : state) {
    const std::uint64_t before = allocations;
    sweep.Run(model, sink);
    allocated += allocations - before;
    evaluations += sweep.Evaluations();
  }
  using benchmark::Counter;
  const auto total = static_cast<double>(evaluations);
  state.counters["evaluations"] = Counter(total, Counter::kAvgIterations);
  state.counters["per_point"] = Counter(total / kListedPoints, Counter::kAvgIterations);
  state.counters["allocations"] = Counter(static_cast<double>(allocated), Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(Sweep, Stepping_InitialCell, SearchMethod::Stepping, kInitialCell)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sweep, Fast_InitialCell, SearchMethod::Fast, kInitialCell)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sweep, Fast_TenAmpereCell, SearchMethod::Fast, kTenAmpereCell)
    ->Unit(benchmark::kMillisecond);

// The default grid against one of 100,000 points over the same span: the goal is at most
// 100 times the default run's time, about 83 times by the number of points.
void SweepOfRange(benchmark::State& state, SweepRange range) {
  const CellModel model(kInitialCell);
  VoltageSweep sweep(SearchMethod::Fast);
  DiscardingSink sink;
  std::uint64_t evaluations = 0;
  for (auto _ : state) {
    sweep.Run(model, sink, range);
    evaluations += sweep.Evaluations();
  }
  using benchmark::Counter;
  const auto points = static_cast<double>(CountSweepPoints(range));
  state.counters["points"] = points;
  state.counters["per_point"] =
      Counter(static_cast<double>(evaluations) / points, Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(SweepOfRange, Fast_DefaultGrid, SweepRange{})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SweepOfRange, Fast_100000Points, SweepRange{-0.2, 1.0, 1.2e-5})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace solar

BENCHMARK_MAIN();
