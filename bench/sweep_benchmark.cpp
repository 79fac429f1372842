// One whole sweep, with the stepping search and with the fast search. Read the times of one
// run against each other; the counters give the model evaluations of a sweep, per sweep and
// per listed point, and the heap allocations per sweep.
//
// Two more measures: the worst run over a seeded table of unphysical cells (every sign of
// S, Jo, Jph, Rs and Rsh, with the inputs that once froze the program), and the physical
// floor, a run against 1,200 plain model evaluations in the same process. Goals: no run of
// the table over 10,000 evaluations; at most 2 evaluations per point for physical cells; a
// run within 3 × its 1,200 plain evaluations.

#include <benchmark/benchmark.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_model.h"
#include "core/error.h"
#include "core/exact_sweep.h"
#include "core/math_error_report.h"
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

// Keeps the listed points, for the plain evaluations at them.
class CollectingSink final : public SweepSink {
 public:
  std::vector<IvPoint> points;
  void OnStartingPoint(const IvPoint&) override {}
  void OnListedPoint(const IvPoint& point) override { points.push_back(point); }
};

// Counts the overflow reports without showing them, as a run's scope does.
class QuietReport final : public MathErrorReport {
 public:
  QuietReport() { InstallMathErrorReport(this); }
  ~QuietReport() override { InstallMathErrorReport(nullptr); }
  QuietReport(const QuietReport&) = delete;
  QuietReport& operator=(const QuietReport&) = delete;
  void Show(std::string_view) override {}
};

constexpr CellParameters kInitialCell{0.5, 1e-12, 0.01, 10, 50000};
// A 10 A cell, the size of a full silicon wafer: stepping would take about 2.6·10^9
// evaluations.
constexpr CellParameters kTenAmpereCell{243, 1e-12, 0.04, 0.005, 100};
constexpr double kListedPoints = 1200;

// The thread's CPU time [s]: the machine may be shared, and a run's ratio to the plain
// evaluations should not depend on what else it runs meanwhile.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One run as the measurement run makes it: its reports coalesced, an error ending it.
void RunOnce(VoltageSweep& sweep, const CellModel& model, SweepSink& sink) {
  MathErrorReportScope reports;
  try {
    sweep.Run(model, sink);
  } catch (const Error&) {
    // Unphysical cells end with an error; the run up to it is what is measured.
  }
}

void Sweep(benchmark::State& state, SearchMethod method, CellParameters parameters) {
  const QuietReport quiet;
  const CellModel model(parameters);
  VoltageSweep sweep(method);
  DiscardingSink sink;
  std::uint64_t evaluations = 0;
  std::uint64_t allocated = 0;
  for (auto _ : state) {
    const std::uint64_t before = allocations;
    RunOnce(sweep, model, sink);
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

// The inputs that once froze the program, the edges of the searches' domains, and seeded
// random cells of every sign combination at the sizes users type.
std::vector<CellParameters> UnphysicalTable() {
  std::vector<CellParameters> table = {
      {0.5, -1e-12, 0.01, 10, 50000},   {0.5, 1e-12, 0.01, -10, 50000},
      {243, 1e-12, 0.04, 0.005, -1e6},  {243, 1e-12, 0.04, -0.001, 100},
      {0.5, 1e-12, 0.01, 10, -10},  // Rsh = −Rs: the residual stands still
      {0.5, 1e-12, 0.01, 10, -20},  // Rsh = −2·Rs
      {0.5, 1e-12, 0.01, 10, -15},  // between them
      {0.5, 1e-12, 0.01, 10, -5},   // between −Rs and 0
      {0.5, 1e-12, 0.01, 10, -50000},   {0.5, 1e-12, -0.01, 10, 50000},
      {1, 1e-12, 1e6, 10, -50000},  // a megaampere photocurrent
      {0.5, 1e-12, 0.01, -1000, 50000},
  };
  std::mt19937_64 random(20261216);
  const auto logUniform = [&](double lo, double hi) {
    return std::exp(std::uniform_real_distribution<double>(std::log(lo), std::log(hi))(random));
  };
  for (unsigned signs = 0; signs < 32; ++signs) {
    for (int draw = 0; draw < 4; ++draw) {
      const auto sign = [&](unsigned bit) { return (signs >> bit & 1u) != 0 ? -1.0 : 1.0; };
      table.push_back({sign(0) * logUniform(0.1, 250), sign(1) * logUniform(1e-14, 1e-8),
                       sign(2) * logUniform(1e-3, 0.05), sign(3) * logUniform(1e-3, 100),
                       sign(4) * logUniform(1, 1e6)});
    }
  }
  return table;
}

void Unphysical_WorstOfTable(benchmark::State& state) {
  const QuietReport quiet;
  const std::vector<CellParameters> table = UnphysicalTable();
  VoltageSweep sweep(SearchMethod::Fast);
  DiscardingSink sink;
  std::uint64_t worstEvaluations = 0, totalEvaluations = 0;
  double worstSeconds = 0;
  std::size_t worstCell = 0, slowestCell = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < table.size(); ++i) {
      const double start = CpuSeconds();
      try {
        const CellModel model(table[i]);
        RunOnce(sweep, model, sink);
      } catch (const Error&) {
        continue;  // Io too large for a double: no run at all
      }
      const double seconds = CpuSeconds() - start;
      totalEvaluations += sweep.Evaluations();
      if (sweep.Evaluations() > worstEvaluations) {
        worstEvaluations = sweep.Evaluations();
        worstCell = i;
      }
      if (seconds > worstSeconds) {
        worstSeconds = seconds;
        slowestCell = i;
      }
    }
  }
  const CellParameters& w = table[worstCell];
  const CellParameters& s = table[slowestCell];
  const auto describe = [](const CellParameters& p) {
    return std::to_string(p.S) + " " + std::to_string(p.Jo) + " " + std::to_string(p.Jph) + " " +
           std::to_string(p.Rs) + " " + std::to_string(p.Rsh);
  };
  state.SetLabel("most evaluations: " + describe(w) + "; slowest: " + describe(s));
  using benchmark::Counter;
  state.counters["cells"] = static_cast<double>(table.size());
  state.counters["worst_evaluations"] = static_cast<double>(worstEvaluations);
  state.counters["worst_cpu_ms"] = worstSeconds * 1e3;
  state.counters["mean_evaluations"] =
      Counter(static_cast<double>(totalEvaluations) / static_cast<double>(table.size()),
              Counter::kAvgIterations);
}
BENCHMARK(Unphysical_WorstOfTable)->Unit(benchmark::kMillisecond)->Iterations(3);

// A run against 1,200 plain evaluations of the model at the points it listed, timed side by
// side in every iteration so that the ratio holds within one run of the program.
void PhysicalFloor(benchmark::State& state, CellParameters parameters) {
  const CellModel model(parameters);
  VoltageSweep sweep(SearchMethod::Fast);
  CollectingSink collected;
  sweep.Run(model, collected);
  DiscardingSink sink;
  double runSeconds = 0, plainSeconds = 0;
  std::uint64_t evaluations = 0;
  for (auto _ : state) {
    const double start = CpuSeconds();
    sweep.Run(model, sink);
    const double ran = CpuSeconds();
    double sum = 0;
    for (const IvPoint& p : collected.points) sum += model.ModelCurrent(p.V, p.I);
    benchmark::DoNotOptimize(sum);
    const double evaluated = CpuSeconds();
    runSeconds += ran - start;
    plainSeconds += evaluated - ran;
    evaluations += sweep.Evaluations();
  }
  using benchmark::Counter;
  state.counters["run_cpu_us"] = Counter(runSeconds * 1e6, Counter::kAvgIterations);
  state.counters["plain_1200_cpu_us"] = Counter(plainSeconds * 1e6, Counter::kAvgIterations);
  state.counters["ratio"] = runSeconds / plainSeconds;
  state.counters["per_point"] =
      Counter(static_cast<double>(evaluations) / kListedPoints, Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(PhysicalFloor, InitialCell, kInitialCell)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PhysicalFloor, TenAmpereCell, kTenAmpereCell)->Unit(benchmark::kMillisecond);

// The exact solver's run of the initial cell: the root of the model's equation at each of
// the 1,200 voltages, with the run's report scope as a measurement run has it. Goal: about
// 60 µs of CPU time, 50 ns a point.
void ExactSweepRun(benchmark::State& state, CellParameters parameters) {
  const QuietReport quiet;
  const CellModel model(parameters);
  ExactSweep sweep;
  CollectingSink collected;
  sweep.Run(model, collected);
  DiscardingSink sink;
  std::uint64_t evaluations = 0, allocated = 0;
  double seconds = 0, plainSeconds = 0;
  for (auto _ : state) {
    const std::uint64_t before = allocations;
    const double start = CpuSeconds();
    {
      MathErrorReportScope reports;
      sweep.Run(model, sink);
    }
    const double ran = CpuSeconds();
    allocated += allocations - before;
    // The 1,200 plain evaluations beside it, as PhysicalFloor times them, for a ratio that
    // does not depend on how busy the machine is.
    double sum = 0;
    for (const IvPoint& p : collected.points) sum += model.ModelCurrent(p.V, p.I);
    benchmark::DoNotOptimize(sum);
    seconds += ran - start;
    plainSeconds += CpuSeconds() - ran;
    evaluations += sweep.Evaluations();
  }
  using benchmark::Counter;
  state.counters["run_cpu_us"] = Counter(seconds * 1e6, Counter::kAvgIterations);
  state.counters["plain_1200_cpu_us"] = Counter(plainSeconds * 1e6, Counter::kAvgIterations);
  state.counters["ratio"] = seconds / plainSeconds;
  state.counters["cpu_ns_per_point"] =
      Counter(seconds * 1e9 / kListedPoints, Counter::kAvgIterations);
  state.counters["per_point"] =
      Counter(static_cast<double>(evaluations) / kListedPoints, Counter::kAvgIterations);
  state.counters["allocations"] = Counter(static_cast<double>(allocated), Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(ExactSweepRun, Exact_InitialCell, kInitialCell)
    ->Name("Sweep/Exact_InitialCell")
    ->Unit(benchmark::kMicrosecond);

// The double-diode model's exact run of the initial cell with a recombination diode
// (Jo2 1e-8 A/cm², n2 2: it carries the current below 0.45 V), timed in the same loop as
// the single-diode exact run, interleaved, so that the ratio does not depend on how busy
// the machine is. Goal: a ratio of at most 2.
void DoubleDiodeExactRun(benchmark::State& state) {
  const QuietReport quiet;
  const CellModel single(kInitialCell);
  const CellModel dual(kInitialCell, ModelConstants{}, SecondDiode{1e-8, 2});
  ExactSweep sweep;
  DiscardingSink sink;
  std::uint64_t evaluations = 0, allocated = 0;
  double singleSeconds = 0, doubleSeconds = 0;
  for (auto _ : state) {
    const std::uint64_t before = allocations;
    const double start = CpuSeconds();
    {
      MathErrorReportScope reports;
      sweep.Run(dual, sink);
    }
    const double ran = CpuSeconds();
    evaluations += sweep.Evaluations();
    allocated += allocations - before;
    {
      MathErrorReportScope reports;
      sweep.Run(single, sink);
    }
    singleSeconds += CpuSeconds() - ran;
    doubleSeconds += ran - start;
  }
  using benchmark::Counter;
  state.counters["double_cpu_us"] = Counter(doubleSeconds * 1e6, Counter::kAvgIterations);
  state.counters["single_cpu_us"] = Counter(singleSeconds * 1e6, Counter::kAvgIterations);
  state.counters["ratio_to_single"] = doubleSeconds / singleSeconds;
  state.counters["per_point"] =
      Counter(static_cast<double>(evaluations) / kListedPoints, Counter::kAvgIterations);
  state.counters["allocations"] = Counter(static_cast<double>(allocated), Counter::kAvgIterations);
}
BENCHMARK(DoubleDiodeExactRun)
    ->Name("Sweep/Exact_DoubleDiode_InitialCell")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace solar

BENCHMARK_MAIN();
