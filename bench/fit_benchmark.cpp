// The fit of a measured curve from the data alone: a cell and a 36-cell module, 26 and
// 1,000 points, without and with noise. The counters give the solver's iterations and the
// objective's evaluations (passes over the points) per fit. BM_Objective times one such
// pass at the fitted parameters: the model currents alone, and with their derivatives as
// the solver's Jacobian needs them.
//
// Goals: at most 1 ms per fit of 26 points and 20 ms per fit of 1,000 points.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/exact_current.h"
#include "fit/cell_fit.h"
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

BENCHMARK(BM_Fit)->Apply(Curves)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Objective)->Apply(ObjectiveCurves)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace solar

BENCHMARK_MAIN();
