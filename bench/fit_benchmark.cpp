// The fit of a measured curve from the data alone: a cell and a 36-cell module, 26 and
// 1,000 points, without and with noise. The counters give the solver's iterations and the
// objective's evaluations (passes over the points) per fit. BM_Objective times one such
// pass at the fitted parameters: the model currents alone, and with their derivatives as
// the solver's Jacobian needs them.
//
// Goals: at most 1 ms per fit of 26 points and 20 ms per fit of 1,000 points.
//
// BM_LongCurve/1000000 fits a noisy 1,000,000-point curve of the cell; its goal is at most
// a fifth of the CPU time of one scipy least_squares start on the same points
// (BM_ScipyOneStart, bench/scipy_one_start.py with Debian's python3-scipy on one thread:
// the exact current by Lambert W, the analytic Jacobian, method "trf", x_scale "jac",
// started at the truth moved by a few percent: Iph ×1.02, Io ×2, Rs ×1.2, 1/Rsh ×0.8,
// n ×1.05, a start no worse than the fit's own; its time is the script's CPU time for the
// fit alone) and a peak of at most 150 MB (the counter peakMB: the process's peak resident
// size, the benchmark's own copy of the curve included). BM_TenMillionPoints must stay
// below 2 GB.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "core/exact_current.h"
#include "fit/cell_fit.h"
#include "fit/double_diode_fit.h"
#include "support/synthetic_curve.h"

namespace solar {
namespace {

// A 30 mA cell and a 36-cell module of 5 A (n of the string 54, Voc about 22 V).
const test::SyntheticCell kCell{{1, 1e-10, 0.03, 2, 5000}, 1.5};
const test::SyntheticCell kModule{{1, 7e-7, 5, 0.5, 300}, 54};

struct Curve {
  const test::SyntheticCell* cell;
  double from, to;
};

const Curve kCurves[] = {{&kCell, -0.2, 0.85}, {&kModule, -2, 24}};

// Noise of 1e-4 of the photocurrent, as a good rig measures.
std::vector<IvPoint> CurveOf(const benchmark::State& state) {
  const Curve& c = kCurves[static_cast<std::size_t>(state.range(0))];
  const double sigma = state.range(2) != 0 ? 1e-4 * c.cell->p.Jph * c.cell->p.S : 0;
  return test::SyntheticCurve(*c.cell, c.from, c.to, static_cast<std::size_t>(state.range(1)),
                              sigma, 7);
}

void Label(benchmark::State& state, const char* more = "") {
  state.SetLabel(std::string(state.range(0) == 0 ? "cell" : "module36") + ", " +
                 std::to_string(state.range(1)) + " points" +
                 (state.range(2) != 0 ? ", noise" : "") + more);
}

void BM_Fit(benchmark::State& state) {
  const std::vector<IvPoint> curve = CurveOf(state);
  CellFit fit;
  for (auto _ : state) {
    fit = FitCell(curve);
    benchmark::DoNotOptimize(fit.rmse);
  }
  state.counters["iterations"] = static_cast<double>(fit.iterations);
  state.counters["evaluations"] = static_cast<double>(fit.evaluations);
  Label(state);
}

void BM_Objective(benchmark::State& state) {
  const std::vector<IvPoint> curve = CurveOf(state);
  const CellFit fit = FitCell(curve);
  const double Rsh = fit.Rsh.bound == FitBound::Infinity ? 0 : fit.Rsh.value;
  const ExactCurrent model({fit.Jph.value, fit.Jo.value, fit.Rs.value, Rsh > 0 ? 1 / Rsh : 0,
                            fit.n.value * ThermalVoltage(ModelConstants{})});
  const bool withDerivatives = state.range(3) != 0;
  for (auto _ : state) {
    double sum = 0;
    for (const IvPoint& p : curve) {
      const double r = p.I - (withDerivatives ? model.WithDerivatives(p.V).I : model(p.V));
      sum += r * r;
    }
    benchmark::DoNotOptimize(sum);
  }
  Label(state, withDerivatives ? ", with derivatives" : "");
}

void Curves(benchmark::internal::Benchmark* b) {
  for (const int curve : {0, 1})
    for (const int points : {26, 1000})
      for (const int noise : {0, 1}) b->Args({curve, points, noise});
}

void ObjectiveCurves(benchmark::internal::Benchmark* b) {
  for (const int curve : {0, 1})
    for (const int points : {26, 1000})
      for (const int derivatives : {0, 1}) b->Args({curve, points, 1, derivatives});
}

// The process's peak resident size so far [MB].
double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

std::vector<IvPoint> LongCurve(std::size_t points) {
  return test::SyntheticCurve(kCell, -0.2, 0.85, points, 1e-4 * kCell.p.Jph * kCell.p.S, 7);
}

void BM_LongCurve(benchmark::State& state) {
  const auto points = static_cast<std::size_t>(state.range(0));
  const std::vector<IvPoint> curve = LongCurve(points);
  CellFit fit;
  for (auto _ : state) {
    fit = FitCell(curve);
    benchmark::DoNotOptimize(fit.rmse);
  }
  state.counters["iterations"] = static_cast<double>(fit.iterations);
  state.counters["evaluations"] = static_cast<double>(fit.evaluations);
  state.counters["rmse"] = fit.rmse;
  state.counters["peakMB"] = PeakMegabytes();
  state.SetLabel(std::to_string(points) + " points, noise");
}

// One scipy start on the million points, timed by the script itself (its CPU time, the
// file's reading excluded); skipped where python3 with scipy is not installed.
void BM_ScipyOneStart(benchmark::State& state) {
  const std::vector<IvPoint> curve = LongCurve(1'000'000);
  const std::string path = "/tmp/solar_iv_fit_benchmark_curve.csv";
  {
    std::ofstream out(path);
    out << test::CsvOf(curve);
  }
  const DiodeCircuit truth = test::CircuitOf(kCell);
  char command[512];
  std::snprintf(command, sizeof command,
                "OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 /usr/bin/python3 %s %s %.17g %.17g %.17g "
                "%.17g %.17g 2>/dev/null",
                SOLAR_IV_SCIPY_SCRIPT, path.c_str(), 1.02 * truth.Iph, 2 * truth.Io, 1.2 * truth.Rs,
                0.8 * truth.Gsh, 1.05 * truth.nVt);
  for (auto _ : state) {
    FILE* pipe = popen(command, "r");
    double cpu = 0, rmse = 0, evaluations = 0;
    const int read =
        pipe != nullptr ? std::fscanf(pipe, "%lf %lf %lf", &cpu, &rmse, &evaluations) : 0;
    if (pipe != nullptr) pclose(pipe);
    if (read != 3) {
      state.SkipWithError("python3 with scipy is not installed");
      break;
    }
    state.SetIterationTime(cpu);
    state.counters["rmse"] = rmse;
    state.counters["evaluations"] = evaluations;
  }
  std::remove(path.c_str());
  state.SetLabel("1000000 points, one start");
}

// The double-diode fit of the RTC France curve (26 points, 33 °C, n2 held at 2, the
// single-diode fit beside it included) against one scipy least_squares start of the same
// model from near our optimum (bench/scipy_double_diode_start.py: a vectorised Newton
// current and the analytic Jacobian), both in CPU time in the same run. Goal: a ratio of at
// most 1. Skipped where python3 with scipy is not installed.
void BM_DoubleDiodeAgainstScipy(benchmark::State& state) {
  const double V[] = {-0.2057, -0.1291, -0.0588, 0.0057, 0.0646, 0.1185, 0.1678, 0.2132, 0.2545,
                      0.2924,  0.3269,  0.3585,  0.3873, 0.4137, 0.4373, 0.4590, 0.4784, 0.4960,
                      0.5119,  0.5265,  0.5398,  0.5521, 0.5633, 0.5736, 0.5833, 0.5900};
  const double I[] = {0.7640, 0.7620, 0.7605, 0.7605, 0.7600, 0.7590,  0.7570,  0.7570, 0.7555,
                      0.7540, 0.7505, 0.7465, 0.7385, 0.7280, 0.7065,  0.6755,  0.6320, 0.5730,
                      0.4990, 0.4130, 0.3165, 0.2120, 0.1035, -0.0100, -0.1230, -0.2100};
  std::vector<IvPoint> curve;
  for (std::size_t k = 0; k < 26; ++k) curve.push_back({V[k], -I[k]});
  FitOptions options;
  options.constants.T = 306.15;
  const DoubleDiodeFit reference = FitDoubleDiode(curve, options);
  const std::string path = "/tmp/solar_iv_fit_benchmark_rtc.csv";
  {
    std::ofstream out(path);
    out << test::CsvOf(curve);
  }
  const double Vt = ThermalVoltage(options.constants);
  char command[640];
  std::snprintf(command, sizeof command,
                "OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 /usr/bin/python3 %s %s %.17g %.17g %.17g "
                "%.17g %.17g %.17g %.17g 2>/dev/null",
                SOLAR_IV_SCIPY_DOUBLE_DIODE_SCRIPT, path.c_str(), 1.02 * reference.Jph.value,
                2 * reference.Jo.value, 1.2 * reference.Rs.value, 0.8 / reference.Rsh.value,
                1.05 * reference.n.value * Vt, 2 * reference.Jo2.value, 2 * Vt);
  const auto cpu = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  double scipySeconds = 0, scipyRmse = 0, evaluations = 0, oursSeconds = 0;
  std::size_t fits = 0;
  for (auto _ : state) {
    FILE* pipe = popen(command, "r");
    const int read = pipe != nullptr
                         ? std::fscanf(pipe, "%lf %lf %lf", &scipySeconds, &scipyRmse, &evaluations)
                         : 0;
    if (pipe != nullptr) pclose(pipe);
    if (read != 3) {
      state.SkipWithError("python3 with scipy is not installed");
      break;
    }
    const double start = cpu();
    for (int k = 0; k < 20; ++k) {
      benchmark::DoNotOptimize(FitDoubleDiode(curve, options).rmse);
      ++fits;
    }
    oursSeconds += cpu() - start;
  }
  std::remove(path.c_str());
  if (fits == 0) return;
  const double ours = oursSeconds / static_cast<double>(fits);
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["scipy_one_start_ms"] = scipySeconds * 1e3;
  state.counters["ratio_to_scipy"] = ours / scipySeconds;
  state.counters["rmse"] = reference.rmse;
  state.counters["scipy_rmse"] = scipyRmse;
  state.SetLabel("RTC France, 26 points, n2 2");
}

BENCHMARK(BM_Fit)->Apply(Curves)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DoubleDiodeAgainstScipy)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongCurve)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ScipyOneStart)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongCurve)
    ->Name("BM_TenMillionPoints")
    ->Arg(10'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_Objective)->Apply(ObjectiveCurves)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace solar

BENCHMARK_MAIN();
