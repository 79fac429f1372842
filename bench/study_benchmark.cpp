// A study of 10,000 varied cells (100 values of Rs times 100 of Rsh) against the same cells
// run one after another in this process with nothing around them. Read within one run:
//   - Study/jobs:1 against InProcessRuns: what reading, writing and scheduling add per cell
//     (goal: the study at most 1.2 times the plain runs), best read in cpu_us_per_cell, the
//     CPU time of all threads, which other work on the machine does not stretch;
//   - Study/jobs:2 against Study/jobs:1 (goal: at least 1.8 times faster on two cores);
//   - the counter peak_rss_kB of the 1,000-cell and the 10,000-cell studies: the memory a
//     study needs must not grow with its number of sets.
//   - ExactStudy, the 10,000 cells with the exact solver, against Study (goal: under 1 s on
//     two cores).
// Each case runs once: a 10,000-cell study is some seconds of work per core.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <ostream>
#include <streambuf>
#include <string>

#include "batch/parameter_vary.h"
#include "batch/study_runner.h"
#include "measure/measurement_run.h"

namespace solar {
namespace {

/// Counts the bytes written and keeps none, so that the output costs no memory.
class CountingBuffer final : public std::streambuf {
 public:
  std::size_t bytes = 0;

 protected:
  int overflow(int c) override {
    ++bytes;
    return c;
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += static_cast<std::size_t>(n);
    return n;
  }
};

/// 100 × 100 sets around the initial cell, or fewer: `cells` of them in the same order.
ParameterVary VariedCells(std::size_t cells) {
  RunInputs base;
  base.cell = {0.5, 1e-12, 0.01, 10, 50000};
  const std::size_t inner = cells < 100 ? cells : 100;
  return ParameterVary(base, {ParseParameterSteps("Rs=0.5:40:" + std::to_string(cells / inner)),
                              ParseParameterSteps("Rsh=500:90000:" + std::to_string(inner))});
}

/// CPU seconds of every thread of the process so far: on a machine shared with other work
/// the CPU time per cell holds still where the wall time does not.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long PeakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void InProcessRuns(benchmark::State& state) {
  const auto cells = static_cast<std::size_t>(state.range(0));
  const double cpuBefore = ProcessCpuSeconds();
  for (auto _ : state) {
    ParameterVary vary = VariedCells(cells);
    MeasurementRun run(nullptr, nullptr);
    StudySet set;
    while (vary.Next(set)) {
      try {
        benchmark::DoNotOptimize(run.Execute(set.values->cell));
      } catch (const std::exception&) {
      }
    }
  }
  state.counters["cpu_us_per_cell"] =
      (ProcessCpuSeconds() - cpuBefore) * 1e6 /
      (static_cast<double>(cells) * static_cast<double>(state.iterations()));
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsIterationInvariantRate);
}

void StudyWith(benchmark::State& state, Solver solver) {
  const auto cells = static_cast<std::size_t>(state.range(0));
  StudyOptions options;
  options.jobs = static_cast<unsigned>(state.range(1));
  options.layout.study = true;
  options.settings.solver = solver;
  // As --solver exact writes it: the settings and the solver named in every row.
  options.layout.settings = options.layout.solver = solver != Solver::Stepping;
  std::size_t bytes = 0;
  const double cpuBefore = ProcessCpuSeconds();
  for (auto _ : state) {
    ParameterVary vary = VariedCells(cells);
    CountingBuffer buffer;
    std::ostream out(&buffer);
    const StudyOutcome outcome = RunStudy(vary, options, out);
    benchmark::DoNotOptimize(outcome.written);
    bytes = buffer.bytes;
  }
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["cpu_us_per_cell"] =
      (ProcessCpuSeconds() - cpuBefore) * 1e6 /
      (static_cast<double>(cells) * static_cast<double>(state.iterations()));
  state.counters["output_bytes"] = static_cast<double>(bytes);
  state.counters["peak_rss_kB"] = static_cast<double>(PeakResidentKilobytes());
}

void Study(benchmark::State& state) {
  StudyWith(state, Solver::Stepping);
}

// The same cells with the exact solver (--solver exact). Goal: the 10,000 cells in under
// 1 s on two cores, a small fraction of the stepping search's study.
void ExactStudy(benchmark::State& state) {
  StudyWith(state, Solver::Exact);
}

BENCHMARK(InProcessRuns)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Study)
    ->ArgNames({"cells", "jobs"})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ExactStudy)
    ->ArgNames({"cells", "jobs"})
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace solar

BENCHMARK_MAIN();
