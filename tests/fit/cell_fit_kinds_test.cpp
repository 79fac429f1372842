// Every kind of curve a lab measures, fitted: curves that end at or short of Voc, tracers
// that crowd the short-circuit end, dark curves with and without reverse bias, outliers
// under each loss. Each fit must reach the lowest cost within the bounds that an
// independent dense search over n finds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/exact_current.h"
#include "fit/cell_fit.h"
#include "fit_cases.h"
#include "support/expect_throw_msg.h"
#include "support/synthetic_curve.h"

namespace solar {
namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

const test::SyntheticCell kCell{{1, 1e-11, 0.03, 3, 5000}, 1.4};

/// Σ(measured − model)² [A²] of a fit over the curve.
double SumOfSquares(const std::vector<IvPoint>& curve, const CellFit& fit) {
  const double S = fit.S.value;
  const DiodeCircuit c{fit.Jph.value * S, fit.Jo.value * S,
                       fit.Rs.bound == FitBound::Zero ? 0 : fit.Rs.value,
                       fit.Rsh.bound == FitBound::Infinity ? 0 : 1 / fit.Rsh.value,
                       fit.n.value * ThermalVoltage(ModelConstants{})};
  const ExactCurrent model(c);
  double ssr = 0;
  for (const IvPoint& p : curve) ssr += std::pow(p.I - model(p.V), 2);
  return ssr;
}

/// The independent check of the optimum: fits with n held at 41 values from half to twice
/// the fitted n, each with its own starts, find no cost below the free fit's.
void ExpectNoLowerCostOverN(const std::vector<IvPoint>& curve, const FitOptions& options,
                            const CellFit& fit, const std::string& name) {
  const double ssr = SumOfSquares(curve, fit);
  EXPECT_NEAR(fit.rmse, std::sqrt(ssr / static_cast<double>(curve.size())), 1e-9 * fit.rmse)
      << name;
  double largest = 0;
  for (const IvPoint& p : curve) largest = std::max(largest, std::fabs(p.I));
  const double floor = static_cast<double>(curve.size()) * std::pow(1e-15 * largest, 2);
  for (int k = 0; k <= 40; ++k) {
    FitOptions held = options;
    held.fixedN = fit.n.value * std::pow(2.0, (k - 20) / 20.0);
    try {
      const CellFit profile = FitCell(curve, held);
      // Within the rounding of the sum, and of currents to 16 digits on a curve without noise.
      EXPECT_LE(ssr, SumOfSquares(curve, profile) * (1 + 1e-9) + floor)
          << name << " against n = " << *held.fixedN;
    } catch (const FitError&) {
      // An n far from the curve's may leave no start a finite cost; nothing to compare.
    }
  }
}

std::vector<IvPoint> EndingAtVoc(double sigma, std::uint64_t seed) {
  const double Voc = test::TrueVoc(kCell);
  std::vector<IvPoint> curve = test::SyntheticCurve(kCell, -0.2, Voc, 26, sigma, seed);
  curve.back() = {Voc, 0.0};  // as flasher software writes the open-circuit point
  return curve;
}

std::vector<IvPoint> CapacitorTracer() {
  // The capacitor charges fast while the current is high: dense near Isc, sparse near Voc.
  const double Voc = test::TrueVoc(kCell);
  const ExactCurrent model(test::CircuitOf(kCell));
  std::vector<IvPoint> curve;
  std::mt19937_64 engine(5);
  std::normal_distribution<double> noise(0, 3e-6);
  for (int k = 0; k < 40; ++k) {
    const double V = 1.02 * Voc * std::pow(k / 39.0, 2.5);
    curve.push_back({V, model(V) + noise(engine)});
  }
  return curve;
}

std::vector<IvPoint> Outliers() {
  std::vector<IvPoint> curve = test::SyntheticCurve(kCell, -0.2, 0.75, 100, 3e-6, 8);
  for (const std::size_t k : {20u, 55u, 80u}) curve[k].I += 3e-4;
  return curve;
}

struct LitCase {
  const char* name;
  std::vector<IvPoint> curve;
  const char* warning;  // a warning the fit must give, or nullptr
};

TEST(FitKinds, LitCurvesOfEveryShapeReachTheLowestCostAndSayWhatIsExtrapolated) {
  const double Voc = test::TrueVoc(kCell);
  const LitCase cases[] = {
      {"ends at (Voc, 0 A), no noise", EndingAtVoc(0, 1), nullptr},
      {"ends at (Voc, 0 A), noisy", EndingAtVoc(3e-6, 2), nullptr},
      {"ends at (Voc, -0 A)",
       [&] {
         std::vector<IvPoint> c = EndingAtVoc(0, 1);
         c.back().I = -0.0;
         return c;
       }(),
       nullptr},
      {"ends short at 0.9 Voc", test::SyntheticCurve(kCell, -0.2, 0.9 * Voc, 30, 3e-6, 3),
       "the curve ends at 0.90 × the fitted Voc: Voc is extrapolated"},
      {"ends short at 0.97 Voc", test::SyntheticCurve(kCell, -0.2, 0.97 * Voc, 30, 3e-6, 4),
       "the curve ends at 0.97 × the fitted Voc: Voc is extrapolated"},
      {"capacitor tracer", CapacitorTracer(), nullptr},
      {"starts at 0.05 V", test::SyntheticCurve(kCell, 0.05, 1.05 * Voc, 30, 3e-6, 6),
       "no point lies at or below 0 V: the short-circuit current is extrapolated"},
  };
  for (const LitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CellFit fit = FitCell(c.curve);
    EXPECT_FALSE(fit.dark);
    ASSERT_TRUE(fit.Voc.has_value());
    EXPECT_NEAR(*fit.Voc, Voc, 0.01 * Voc);
    EXPECT_NEAR(fit.n.value, kCell.n, 0.1 * kCell.n);
    if (c.warning != nullptr) {
      EXPECT_THAT(fit.warnings, Contains(std::string(c.warning)));
    } else {
      EXPECT_THAT(fit.warnings, Not(Contains(HasSubstr("Voc is extrapolated"))));
    }
    ExpectNoLowerCostOverN(c.curve, {}, fit, c.name);
  }
}

// The RTC France cell of Easwaran's table (57 mm diameter, 1000 W/m², 33 °C), the classic
// benchmark of single-diode fits: 26 points in the generator's sign. The best RMSE the
// literature knows for it is 7.7301e-4 A (n 1.4812, Rs 0.0364 Ω, Rsh 53.72 Ω).
TEST(FitKinds, TheRtcFranceCellFitsAtTheBestKnownRmse) {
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
  const CellFit fit = FitCell(curve, options);
  EXPECT_LE(fit.rmse, 7.7302e-4);
  EXPECT_GE(fit.rmse, 7.7300e-4);
  // The optimum is flat along Rsh: the literature's values lie within a few percent.
  EXPECT_NEAR(fit.Rs.value, 0.0364, 0.001);
  EXPECT_NEAR(fit.Rsh.value, 53.72, 0.03 * 53.72);
  EXPECT_NEAR(fit.n.value, 1.4812, 0.01);
}

struct DarkCase {
  const char* name;
  test::SyntheticCell cell;
  double from, to;
  std::uint64_t seed;
};

// Dark curves at 0.1 % noise of each current, as a source-measure unit's range gives it.
std::vector<IvPoint> DarkCurve(const DarkCase& c) {
  test::SyntheticCell dark = c.cell;
  dark.p.Jph = 0;
  std::vector<IvPoint> curve = test::SyntheticCurve(dark, c.from, c.to, 60);
  std::mt19937_64 engine(c.seed);
  std::normal_distribution<double> noise(0, 1e-3);
  for (IvPoint& p : curve) p.I *= 1 + noise(engine);
  return curve;
}

TEST(FitKinds, DarkCurvesGiveNAndRsWithinAFewPercent) {
  const DarkCase cases[] = {
      {"forward only", {{1, 1e-11, 0, 3, 5000}, 1.4}, 0, 0.8, 1},
      {"reverse bias", {{1, 1e-11, 0, 3, 5000}, 1.4}, -0.5, 0.8, 2},
      {"reverse bias, seed 3", {{1, 1e-11, 0, 3, 5000}, 1.4}, -0.5, 0.8, 3},
      {"reverse bias, seed 4", {{1, 1e-11, 0, 3, 5000}, 1.4}, -0.5, 0.8, 4},
      {"reverse bias, seed 5", {{1, 1e-11, 0, 3, 5000}, 1.4}, -0.5, 0.8, 5},
      {"low shunt", {{1, 1e-10, 0, 2, 200}, 1.6}, -0.3, 0.8, 6},
      {"module", {{1, 7e-7, 0, 0.5, 300}, 54}, -5, 24, 7},
  };
  for (const DarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<IvPoint> curve = DarkCurve(c);
    const CellFit fit = FitCell(curve);
    EXPECT_TRUE(fit.dark);
    EXPECT_TRUE(fit.darkDetected);
    EXPECT_EQ(fit.Jph.value, 0);
    EXPECT_TRUE(fit.Jph.fixed);
    EXPECT_FALSE(fit.Voc.has_value());
    EXPECT_NEAR(fit.n.value, c.cell.n, 0.03 * c.cell.n);
    EXPECT_NEAR(fit.Rs.value, c.cell.p.Rs, 0.03 * c.cell.p.Rs);
    EXPECT_THAT(fit.warnings, Not(Contains(HasSubstr("knee"))));
    FitOptions dark;
    dark.dark = true;
    ExpectNoLowerCostOverN(curve, dark, fit, c.name);
  }
}

TEST(FitKinds, ADarkCurveWithFewPointsInTheExponentialSaysSo) {
  test::SyntheticCell dark = kCell;
  dark.p.Jph = 0;
  std::vector<IvPoint> curve = test::SyntheticCurve(dark, -0.5, 0.3, 30);
  for (const IvPoint& p : test::SyntheticCurve(dark, 0.55, 0.8, 3)) curve.push_back(p);
  const CellFit fit = FitCell(curve);
  EXPECT_THAT(fit.warnings, Contains(StartsWith("only ")));
  EXPECT_THAT(fit.warnings, Contains(HasSubstr("the diode's exponential region")));
}

TEST(FitKinds, ALitCurveToldDarkHoldsJphAtZero) {
  FitOptions options;
  options.dark = true;
  test::SyntheticCell dark = kCell;
  dark.p.Jph = 0;
  const CellFit fit = FitCell(test::SyntheticCurve(dark, 0, 0.8, 40), options);
  EXPECT_TRUE(fit.dark);
  EXPECT_FALSE(fit.darkDetected);
  EXPECT_NEAR(fit.n.value, kCell.n, 1e-6);
}

TEST(FitKinds, CurvesWithoutADiodeGetAnErrorNotAFitAtAGuard) {
  // All at 0 A: dark, and no forward current.
  std::vector<IvPoint> zero;
  for (int k = 0; k < 20; ++k) zero.push_back({k * 0.05, 0});
  EXPECT_THROW_MSG(FitCell(zero), FitError,
                   "a dark curve needs forward current, and no point has a current above 0 A at "
                   "a positive voltage: the curve shows no diode");
  // Pure noise around a constant: whatever the fit does, it must not report a guard value.
  std::mt19937_64 engine(3);
  std::normal_distribution<double> noise(0, 1e-3);
  std::vector<IvPoint> flat;
  for (int k = 0; k < 60; ++k) flat.push_back({k * 0.01, -0.03 + noise(engine)});
  try {
    const CellFit fit = FitCell(flat);
    EXPECT_GT(fit.n.value, 0.0011);
    EXPECT_LT(fit.n.value, 9999.0);
  } catch (const FitError& e) {
    EXPECT_THAT(std::string(e.what()),
                AnyOf(HasSubstr("a limit of its search"), HasSubstr("iteration limit")));
  }
}

// A cell without a shunt under noise: the conductance scatters about 0, and where the
// optimum lies inside, it is reported with its error, not moved to infinity.
TEST(FitKinds, ARshTheCurveBarelyDeterminesIsReportedWithItsError) {
  const test::SyntheticCell cell{{1, 1e-11, 0.03, 3, test::kNoShunt}, 1.4};
  int barely = 0;
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    const std::vector<IvPoint> curve = test::SyntheticCurve(cell, -0.2, 0.8, 26, 3e-6, seed);
    const CellFit fit = FitCell(curve);
    if (fit.Rsh.bound == FitBound::Infinity) continue;
    ASSERT_TRUE(fit.Rsh.stdError.has_value());
    const double g = 1 / fit.Rsh.value, e = *fit.Rsh.stdError / (fit.Rsh.value * fit.Rsh.value);
    if (g <= e) {
      ++barely;
      EXPECT_THAT(fit.warnings, Contains(StartsWith("the curve barely determines Rsh: 1/Rsh = ")));
    }
    if (seed <= 4) ExpectNoLowerCostOverN(curve, {}, fit, "seed " + std::to_string(seed));
  }
  EXPECT_GE(barely, 1);
}

TEST(FitKinds, RobustLossesKeepThreeOutliersFromPullingTheFit) {
  const std::vector<IvPoint> curve = Outliers();
  const CellFit linear = FitCell(curve);
  EXPECT_EQ(linear.outliers.size(), 3u);
  EXPECT_THAT(linear.warnings,
              Contains(AllOf(StartsWith("3 points lie beyond 5 robust σ"), HasSubstr("soft-l1"))));
  ExpectNoLowerCostOverN(curve, {}, linear, "linear");
  for (const FitLoss loss : {FitLoss::SoftL1, FitLoss::Cauchy, FitLoss::Huber}) {
    FitOptions options;
    options.loss = loss;
    const CellFit fit = FitCell(curve, options);
    EXPECT_EQ(fit.loss, loss);
    EXPECT_EQ(fit.outliers.size(), 3u);
    EXPECT_THAT(fit.warnings, Not(Contains(HasSubstr("soft-l1"))));
    // Closer to the truth than the linear fit, which the outliers pull.
    EXPECT_LT(std::fabs(fit.n.value - kCell.n), std::fabs(linear.n.value - kCell.n))
        << static_cast<int>(loss);
    EXPECT_NEAR(fit.n.value, kCell.n, 0.01 * kCell.n);
    // The RMSE is over all points, the outliers included.
    EXPECT_GE(fit.rmse, linear.rmse);
  }
}

// A curve longer than the Jacobian is held for: refined on streamed normal equations, it
// reaches a cost no higher than the truth's, every parameter within three standard errors
// of the truth, and the same bits from points in another order.
TEST(FitKinds, ALongCurveIsRefinedOnAllItsPoints) {
  const std::vector<IvPoint> curve = test::SyntheticCurve(kCell, -0.2, 0.85, 30'000, 3e-6, 21);
  const CellFit fit = FitCell(curve);
  const ExactCurrent truth(test::CircuitOf(kCell));
  double ssr = 0;
  for (const IvPoint& p : curve) ssr += std::pow(p.I - truth(p.V), 2);
  EXPECT_LE(fit.rmse, std::sqrt(ssr / static_cast<double>(curve.size())));
  const std::pair<const FittedParameter*, double> checks[] = {{&fit.Jph, kCell.p.Jph},
                                                              {&fit.Jo, kCell.p.Jo},
                                                              {&fit.Rs, kCell.p.Rs},
                                                              {&fit.Rsh, kCell.p.Rsh},
                                                              {&fit.n, kCell.n}};
  for (const auto& [parameter, value] : checks) {
    ASSERT_TRUE(parameter->stdError.has_value());
    EXPECT_NEAR(parameter->value, value, 3 * *parameter->stdError);
  }
  std::vector<IvPoint> reversed(curve.rbegin(), curve.rend());
  const CellFit again = FitCell(reversed);
  EXPECT_EQ(again.rmse, fit.rmse);
  EXPECT_EQ(again.n.value, fit.n.value);
  EXPECT_EQ(again.residuals.front(), fit.residuals.back());
}

}  // namespace
}  // namespace solar
