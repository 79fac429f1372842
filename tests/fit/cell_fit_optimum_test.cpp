#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "core/exact_current.h"
#include "fit/cell_fit.h"
#include "fit_cases.h"

namespace solar {
namespace {

using test::FitCase;

// Σ(measured − model)² [A²] of a cell over the curve, with Rsh = ∞ for a shunt at its bound.
double SumOfSquares(const std::vector<IvPoint>& curve, const CellParameters& p, double n) {
  const ExactCurrent model(test::CircuitOf({p, n}));
  double ssr = 0;
  for (const IvPoint& point : curve) ssr += std::pow(point.I - model(point.V), 2);
  return ssr;
}

CellParameters ParametersOf(const CellFit& fit) {
  return {fit.S.value, fit.Jo.value, fit.Jph.value, fit.Rs.value,
          fit.Rsh.bound == FitBound::Infinity ? test::kNoShunt : fit.Rsh.value};
}

class GlobalOptimum : public testing::TestWithParam<FitCase> {};

// On a noisy curve the truth is not the optimum but a point every basin's search passes
// near, so a fit stuck in a worse basin shows as a cost above the truth's. And a dense
// search of its own over n (a fit with n held at each of 41 values from half to twice the
// truth, each with its own starts) must find no lower cost than the free fit: that is where
// the single-diode objective's local minima lie, n trading against Rs and Jo.
TEST_P(GlobalOptimum, NoCostBelowTheFitsAmongTheTruthAndADenseSearchOverN) {
  const FitCase& c = GetParam();
  const std::vector<IvPoint> curve =
      test::SyntheticCurve(c.cell, c.from, c.to, 26, 1e-4 * c.cell.p.Jph * c.cell.p.S, 11);
  FitOptions options;
  options.S = c.cell.p.S;
  const CellFit fit = FitCell(curve, options);
  const double ssr = SumOfSquares(curve, ParametersOf(fit), fit.n.value);
  // The fit's own RMSE is that cost.
  EXPECT_NEAR(fit.rmse, std::sqrt(ssr / 26), 1e-12 * fit.rmse) << c.name;
  // Within the rounding of the sum: optima agree to ~1e-15 relative at best.
  const double slack = 1 + 1e-9;
  EXPECT_LE(ssr, SumOfSquares(curve, c.cell.p, c.cell.n) * slack) << c.name;
  for (int k = 0; k <= 40; ++k) {
    FitOptions held = options;
    held.fixedN = c.cell.n * std::pow(2.0, (k - 20) / 20.0);
    const CellFit profile = FitCell(curve, held);
    EXPECT_LE(ssr, SumOfSquares(curve, ParametersOf(profile), *held.fixedN) * slack)
        << c.name << " against n = " << *held.fixedN;
  }
}

// A module without series resistance under noise of 1 % of Isc, where the free run stalls
// with both Rs and Gsh on their bounds and the fit must let both go again to reach the
// optimum inside (the curve of a random-cell search that once ended 17 % above the truth).
TEST(GlobalOptimum, ANoisyModuleLeavesBothBoundsItStalledOn) {
  const double Voc = 26.362374911114042;
  const test::SyntheticCell cell{
      {1, 1.8353222404779613e-10, 0.30367372007754789, 0, 8851.7322035086563}, 48.039176068577859};
  const std::vector<IvPoint> curve =
      test::SyntheticCurve(cell, -0.2 * Voc, 1.1 * Voc, 26, 0.0026322337757559411, 614);
  const CellFit fit = FitCell(curve);
  const double ssr = SumOfSquares(curve, ParametersOf(fit), fit.n.value);
  EXPECT_LE(ssr, SumOfSquares(curve, cell.p, cell.n));
  FitOptions atTruth;
  atTruth.fixedN = cell.n;
  const CellFit held = FitCell(curve, atTruth);
  EXPECT_LE(ssr, SumOfSquares(curve, ParametersOf(held), cell.n));
}

INSTANTIATE_TEST_SUITE_P(Cells, GlobalOptimum, testing::ValuesIn(test::kFitCases),
                         [](const testing::TestParamInfo<FitCase>& param) {
                           std::string name = param.param.name;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace solar
