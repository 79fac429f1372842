// The Python module against what a Python user would otherwise run, each pair measured
// side by side in one run of this program (an embedded interpreter importing the built
// module), so that the ratio holds on a machine shared with other work:
//   - ExactCurrent/jobs:J: solar_iv.exact_current on 1,000,000 voltages of a sweep on J
//     threads (0: every hardware thread, the default) against the usual vectorised scipy
//     Lambert-W current on the same voltages, one thread (goal: ratio_to_scipy at most 0.2 on
//     every thread; the one-thread ratio is shown beside it);
//   - ExactCurrentShuffled: the same voltages in a random order against them sorted, one
//     thread (goal: shuffled_ratio at most 1.5);
//   - SingleDiode: solar_iv.singlediode of 10,000 cells against the field's Lambert-W
//     singlediode (explicit currents, the maximum power point by golden-section search, as
//     the field's libraries do it) on the same cells (ratio_to_scipy);
//   - Study: solar_iv.study of 10,000 cells against solar-iv-measure --table on the same
//     cells as a CSV file, on the same jobs (goal: throughput_ratio at least 0.9, the
//     module's cells per second over the command's);
//   - Fit: solar_iv.fit from V and I arrays of a 26-point curve against the same work in
//     C++ (FitCurve: the fit and the fitted cell's run, as --fit does it) on the same
//     points (goal: added_fraction, the module's time over the C++ one less 1, at most
//     0.05).
// The time shown is the module's; the counters hold the other side and the ratio.

#include <benchmark/benchmark.h>
#include <pybind11/embed.h>
#include <pybind11/numpy.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "batch/fit_one_file.h"
#include "support/synthetic_curve.h"

namespace py = pybind11;

namespace {

const char* const kSetUp = R"(
import subprocess, sys, tempfile, time
import numpy as np
from scipy.special import lambertw
import solar_iv

S, Jo, Jph, Rs, Rsh = 0.5, 1e-12, 0.01, 10.0, 50000.0
nVt = 1.5 * 1.3807e-23 * 300 / 1.6022e-19
V = np.linspace(-0.2, 1.0, 1_000_000)

def module_current(jobs):
    return solar_iv.exact_current(V, S, Jo, Jph, Rs, Rsh, jobs=jobs or None)

shuffled = V[np.random.default_rng(7).permutation(V.size)]

def shuffled_current():
    return solar_iv.exact_current(shuffled, S, Jo, Jph, Rs, Rsh, jobs=1)

# 10,000 cells of the field's five parameters around a lab cell.
rng = np.random.default_rng(3)
cells = (rng.uniform(0.01, 0.04, 10_000), 10 ** rng.uniform(-12, -9, 10_000),
         rng.uniform(0.1, 5, 10_000), 10 ** rng.uniform(2.5, 4.5, 10_000),
         rng.uniform(1.0, 1.8, 10_000) * 0.025851)

def module_singlediode():
    return solar_iv.singlediode(*cells)

def lambert_i(V, Iph, Io, Rs, Rsh, a):
    G = 1 / Rsh
    L = np.log(Rs * Io / (a * (1 + Rs * G))) + (Rs * (Iph + Io) + V) / (a * (1 + Rs * G))
    w = np.real(lambertw(np.exp(np.minimum(L, 700))))
    return (Iph + Io - V * G) / (1 + Rs * G) - a / Rs * w

def scipy_singlediode():
    Iph, Io, Rs, Rsh, a = cells
    i_sc = lambert_i(0.0, *cells)
    v_oc = a * np.log1p(Iph / Io)  # the bracket's top, as the field's golden section takes it
    low, high = np.zeros_like(v_oc), v_oc.copy()
    ratio = (np.sqrt(5) - 1) / 2
    for _ in range(40):
        one = high - ratio * (high - low)
        two = low + ratio * (high - low)
        better = one * lambert_i(one, *cells) > two * lambert_i(two, *cells)
        high = np.where(better, two, high)
        low = np.where(better, low, one)
    v_mp = (low + high) / 2
    i_mp = lambert_i(v_mp, *cells)
    return i_sc, v_mp, i_mp, lambert_i(v_oc / 2, *cells), lambert_i((v_oc + v_mp) / 2, *cells)

def scipy_current():
    # The explicit solution of the single-diode equation, generator's sign turned into
    # this program's.
    Io, Iph = Jo * S, Jph * S
    arg = (Rs * Io * Rsh / (nVt * (Rs + Rsh))) * np.exp(Rsh * (Rs * (Iph + Io) + V) / (nVt * (Rs + Rsh)))
    return -((Rsh * (Iph + Io) - V) / (Rs + Rsh) - (nVt / Rs) * lambertw(arg).real)

# 100 values of Rs times 100 of Rsh around the window's initial cell.
Rs_values, Rsh_values = np.meshgrid(np.linspace(0.5, 40, 100), np.linspace(500, 90000, 100), indexing="ij")
table = {"S": np.full(10_000, 0.5), "Jo": np.full(10_000, 1e-12), "Jph": np.full(10_000, 0.01),
         "Rs": Rs_values.ravel(), "Rsh": Rsh_values.ravel()}
table_file = tempfile.NamedTemporaryFile("w", suffix=".csv", delete=False)
table_file.write("S,Jo,Jph,Rs,Rsh\n")
for row in zip(*table.values()):
    table_file.write(",".join(repr(float(x)) for x in row) + "\n")
table_file.close()

def module_study(jobs):
    return solar_iv.study(table, jobs=jobs)

def command_study(jobs):
    subprocess.run([MEASURE, "--table", table_file.name, "-q", "-j", str(jobs)],
                   stdout=subprocess.DEVNULL, check=True)
)";

double Seconds(const std::function<void()>& call) {
  const auto start = std::chrono::steady_clock::now();
  call();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

py::dict& Globals() {
  static py::scoped_interpreter interpreter;
  static py::dict globals = [] {
    py::dict g = py::module_::import("__main__").attr("__dict__");
    py::module_::import("sys").attr("path").attr("insert")(0, SOLAR_IV_PYTHON_DIR);
    g["MEASURE"] = SOLAR_IV_MEASURE_COMMAND;
    py::exec(kSetUp, g);
    return g;
  }();
  return globals;
}

void ExactCurrent(benchmark::State& state) {
  py::dict& g = Globals();
  const py::object module = g["module_current"], scipy = g["scipy_current"];
  const py::object jobs = py::int_(state.range(0));
  module(jobs);
  scipy();
  double moduleSeconds = 0, scipySeconds = 0;
  for (auto _ : state) {
    const double m = Seconds([&] { module(jobs); });
    scipySeconds += Seconds([&] { scipy(); });
    moduleSeconds += m;
    state.SetIterationTime(m);
  }
  state.counters["scipy_ms"] = 1e3 * scipySeconds / static_cast<double>(state.iterations());
  state.counters["ratio_to_scipy"] = moduleSeconds / scipySeconds;
}
BENCHMARK(ExactCurrent)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void ExactCurrentShuffled(benchmark::State& state) {
  py::dict& g = Globals();
  const py::object shuffled = g["shuffled_current"], sorted = g["module_current"];
  const py::object one = py::int_(1);
  double shuffledSeconds = 0, sortedSeconds = 0;
  for (auto _ : state) {
    const double m = Seconds([&] { shuffled(); });
    sortedSeconds += Seconds([&] { sorted(one); });
    shuffledSeconds += m;
    state.SetIterationTime(m);
  }
  state.counters["sorted_ms"] = 1e3 * sortedSeconds / static_cast<double>(state.iterations());
  state.counters["shuffled_ratio"] = shuffledSeconds / sortedSeconds;
}
BENCHMARK(ExactCurrentShuffled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void SingleDiode(benchmark::State& state) {
  py::dict& g = Globals();
  const py::object module = g["module_singlediode"], scipy = g["scipy_singlediode"];
  module();
  scipy();
  double moduleSeconds = 0, scipySeconds = 0;
  for (auto _ : state) {
    const double m = Seconds([&] { module(); });
    scipySeconds += Seconds([&] { scipy(); });
    moduleSeconds += m;
    state.SetIterationTime(m);
  }
  state.counters["scipy_ms"] = 1e3 * scipySeconds / static_cast<double>(state.iterations());
  state.counters["ratio_to_scipy"] = moduleSeconds / scipySeconds;
}
BENCHMARK(SingleDiode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void Study(benchmark::State& state) {
  py::dict& g = Globals();
  const py::object jobs = py::int_(state.range(0));
  const py::object module = g["module_study"], command = g["command_study"];
  double moduleSeconds = 0, commandSeconds = 0;
  for (auto _ : state) {
    const double m = Seconds([&] { module(jobs); });
    commandSeconds += Seconds([&] { command(jobs); });
    moduleSeconds += m;
    state.SetIterationTime(m);
  }
  state.counters["command_ms"] = 1e3 * commandSeconds / static_cast<double>(state.iterations());
  state.counters["throughput_ratio"] = commandSeconds / moduleSeconds;
}
BENCHMARK(Study)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void Fit(benchmark::State& state) {
  py::dict& g = Globals();
  // A 30 mA cell measured with noise of 1e-4 of its photocurrent, as fit_benchmark has it.
  const solar::test::SyntheticCell cell{{1, 1e-10, 0.03, 2, 5000}, 1.5};
  const std::vector<solar::IvPoint> points =
      solar::test::SyntheticCurve(cell, -0.2, 0.85, 26, 1e-4 * 0.03, 7);
  py::array_t<double> V(static_cast<py::ssize_t>(points.size()));
  py::array_t<double> I(static_cast<py::ssize_t>(points.size()));
  for (std::size_t i = 0; i < points.size(); ++i) {
    V.mutable_data()[i] = points[i].V;
    I.mutable_data()[i] = points[i].I;
  }
  solar::MeasuredCurve curve;
  curve.file = "the arrays";
  curve.points = points;
  solar::FitJob job;
  job.keepResiduals = true;
  const py::object fit = g["solar_iv"].attr("fit");
  double moduleSeconds = 0, cppSeconds = 0;
  for (auto _ : state) {
    const double m = Seconds([&] { fit(V, I); });
    cppSeconds += Seconds([&] { benchmark::DoNotOptimize(solar::FitCurve(curve, job)); });
    moduleSeconds += m;
    state.SetIterationTime(m);
  }
  state.counters["cpp_ms"] = 1e3 * cppSeconds / static_cast<double>(state.iterations());
  state.counters["added_fraction"] = moduleSeconds / cppSeconds - 1;
}
BENCHMARK(Fit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
