// The double-diode fit on curves made in the test by the exact solver's double-diode root
// (core/model_root.h, an implementation apart from the fit's), light and dark, with and
// without a second diode; and the model comparison's F-test against tabulated values.

#include "fit/double_diode_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/cell_model.h"
#include "core/model_root.h"
#include "fit/double_diode_current.h"

namespace solar {
namespace {

struct TwoDiodeCell {
  CellParameters p;  // S [cm²], Jo, Jph [A/cm²], Rs, Rsh [Ω]
  double n;
  SecondDiode second;
  double T = 300;
};

// `count` points from `from` to `to` [V], each current the root of the double-diode
// equation, with noise of `relative` times each current's size (a source-measure unit's
// range), seeded.
std::vector<IvPoint> TwoDiodeCurve(const TwoDiodeCell& cell, double from, double to,
                                   std::size_t count, double relative, std::uint64_t seed) {
  const CellModel model(cell.p, ModelConstants{.n = cell.n, .T = cell.T}, cell.second);
  const ModelRoot root(model);
  std::mt19937_64 engine(seed);
  std::normal_distribution<double> noise(0, 1);
  std::vector<IvPoint> points;
  std::uint64_t evaluations = 0;
  for (std::size_t j = 0; j < count; ++j) {
    const double V = from + (to - from) * static_cast<double>(j) / static_cast<double>(count - 1);
    double I = root.Solve(V, std::nullopt, evaluations).I;
    if (relative > 0) I += relative * std::fabs(I) * noise(engine);
    points.push_back({V, I});
  }
  return points;
}

FitOptions OptionsFor(const TwoDiodeCell& cell) {
  FitOptions options;
  options.S = cell.p.S;
  options.constants.T = cell.T;
  return options;
}

double Rmse(const TwoDiodeCell& cell, const std::vector<IvPoint>& curve) {
  const CellModel model(cell.p, ModelConstants{.n = cell.n, .T = cell.T}, cell.second);
  const ModelRoot root(model);
  std::uint64_t evaluations = 0;
  double ssr = 0;
  for (const IvPoint& p : curve) {
    const double r = p.I - root.Solve(p.V, std::nullopt, evaluations).I;
    ssr += r * r;
  }
  return std::sqrt(ssr / static_cast<double>(curve.size()));
}

struct RecoveryCase {
  const char* why;
  TwoDiodeCell cell;
  double from, to;
  std::size_t count;
  double noise;      // relative to each current
  double tolerance;  // on Jo, Jo2, n, Rs, Rsh, relative
};

const RecoveryCase kRecoveryCases[] = {
    {"a lit silicon cell, noise-free: every parameter back",
     {{1, 1e-12, 0.035, 0.02, 1000}, 1.0, {1e-8, 2}},
     -0.1,
     0.68,
     80,
     0,
     1e-4},
    {"a dark curve with two slopes, noise-free",
     {{1, 1e-12, 0, 0.5, 1e5}, 1.0, {1e-8, 2}},
     0.0,
     0.75,
     60,
     0,
     1e-4},
};

class DoubleDiodeRecovery : public testing::TestWithParam<RecoveryCase> {};

TEST_P(DoubleDiodeRecovery, GivesBackTheCellOrItsOptimum) {
  const RecoveryCase& c = GetParam();
  const std::vector<IvPoint> curve = TwoDiodeCurve(c.cell, c.from, c.to, c.count, c.noise, 7);
  const DoubleDiodeFit fit = FitDoubleDiode(curve, OptionsFor(c.cell));
  const CellParameters& p = c.cell.p;
  EXPECT_NEAR(fit.Jo.value, p.Jo, c.tolerance * p.Jo);
  EXPECT_NEAR(fit.Jo2.value, c.cell.second.Jo2, c.tolerance * c.cell.second.Jo2);
  EXPECT_NEAR(fit.n.value, c.cell.n, c.tolerance * c.cell.n);
  EXPECT_NEAR(fit.Rs.value, p.Rs, c.tolerance * p.Rs);
  EXPECT_NEAR(fit.Rsh.value, p.Rsh, 10 * c.tolerance * p.Rsh);
  EXPECT_EQ(fit.n2.value, 2);
  EXPECT_TRUE(fit.n2.fixed);
  EXPECT_FALSE(fit.Jo2Undetermined);
  // The true cell is a point of the search: the optimum is at least as low.
  EXPECT_LE(fit.rmse, Rmse(c.cell, curve) * (1 + 1e-9) + 1e-15);
  EXPECT_TRUE(fit.comparison.justified) << fit.comparison.sentence;
}

INSTANTIATE_TEST_SUITE_P(Curves, DoubleDiodeRecovery, testing::ValuesIn(kRecoveryCases));

// A dark curve of two diodes at 0.1 % noise of each current: the optimum at or below the
// true cell's RMSE, both diodes back (n and Rs within 2 %; the saturation currents, which
// trade against n, within a third), and the second diode justified. The currents of a dark
// curve span six decades and the fit weighs every ampere alike, so the recombination
// diode's decades count little: its Jo2 scatters by tens of percent with the noise.
TEST(DoubleDiodeFit, RecoversBothDiodesOfANoisyDarkCurve) {
  const TwoDiodeCell cell{{1, 1e-12, 0, 0.2, 1e7}, 1.0, {1e-8, 2}};
  for (const std::uint64_t seed : {11U, 12U, 13U}) {
    SCOPED_TRACE(seed);
    const std::vector<IvPoint> curve = TwoDiodeCurve(cell, 0.1, 0.72, 100, 1e-3, seed);
    const DoubleDiodeFit fit = FitDoubleDiode(curve, OptionsFor(cell));
    EXPECT_LE(fit.rmse, Rmse(cell, curve) * (1 + 1e-9));
    const double Vt = ThermalVoltage(ModelConstants{});
    // The diffusion diode carries the curve at 0.6 V: its current there within 3 %.
    const double first = fit.Jo.value * std::expm1(0.6 / (fit.n.value * Vt));
    EXPECT_NEAR(first, 1e-12 * std::expm1(0.6 / Vt), 0.03 * first);
    EXPECT_NEAR(fit.n.value, 1.0, 0.02);
    EXPECT_NEAR(fit.Rs.value, 0.2, 0.02 * 0.2);
    EXPECT_NEAR(fit.Jo.value, 1e-12, 0.35e-12);
    EXPECT_NEAR(fit.Jo2.value, 1e-8, 0.35e-8);
    EXPECT_TRUE(fit.comparison.justified) << fit.comparison.sentence;
    std::printf(
        "dark two-diode curve, seed %llu: Jo %.4e (1e-12) n %.5f (1) Jo2 %.4e (1e-8) "
        "Rs %.5g (0.2) Rsh %.5g (1e7); %s\n",
        static_cast<unsigned long long>(seed), fit.Jo.value, fit.n.value, fit.Jo2.value,
        fit.Rs.value, fit.Rsh.value, fit.comparison.sentence.c_str());
  }
}

// The fitted n2 with `--n2 free`: a noise-free curve with n2 1.8 gives it back, the second
// diode the one of the larger ideality.
TEST(DoubleDiodeFit, FreeN2IsFittedToo) {
  const TwoDiodeCell cell{{1, 1e-12, 0, 0.5, 1e5}, 1.0, {3e-9, 1.8}};
  const std::vector<IvPoint> curve = TwoDiodeCurve(cell, 0, 0.75, 60, 0, 1);
  const DoubleDiodeFit fit = FitDoubleDiode(curve, OptionsFor(cell), {std::nullopt});
  EXPECT_LE(fit.rmse, 1e-12) << fit.n2.value << " " << fit.Jo2.value;
  EXPECT_NEAR(fit.n2.value, 1.8, 1e-3);
  EXPECT_NEAR(fit.n.value, 1.0, 1e-3);
  EXPECT_FALSE(fit.n2.fixed);
  EXPECT_EQ(fit.comparison.doubleParameters, fit.comparison.singleParameters + 2);
}

// A curve of one diode: the second adds nothing the noise does not explain, and the
// comparison says so; the double-diode fit still ends no higher than the single one.
TEST(DoubleDiodeFit, ASingleDiodeCurveDoesNotJustifyASecondDiode) {
  const TwoDiodeCell cell{{1, 1e-10, 0.03, 0.05, 500}, 1.4, {0, 2}};
  for (const std::uint64_t seed : {1U, 2U, 3U}) {
    SCOPED_TRACE(seed);
    const std::vector<IvPoint> curve = TwoDiodeCurve(cell, -0.1, 0.7, 100, 1e-3, seed);
    const DoubleDiodeFit fit = FitDoubleDiode(curve, OptionsFor(cell));
    EXPECT_LE(fit.rmse, fit.single.rmse * (1 + 1e-9));
    EXPECT_FALSE(fit.comparison.justified) << fit.comparison.sentence;
    EXPECT_NE(fit.comparison.sentence.find("is not justified by these points"), std::string::npos);
  }
}

// The RTC France cell (57 mm, 1000 W/m², 33 °C), 26 points: the field's reference curve,
// where the second diode at n2 2 lowers the single diode's 7.730e-4 A to about 7.3e-4 A.
TEST(DoubleDiodeFit, TheRtcFranceCellFitsBelowTheSingleDiode) {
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
  const DoubleDiodeFit fit = FitDoubleDiode(curve, options);
  EXPECT_NEAR(fit.single.rmse, 7.7301e-4, 1e-7);
  EXPECT_LT(fit.rmse, 7.45e-4);
  RecordProperty("rmse", std::to_string(fit.rmse));
  RecordProperty("sentence", fit.comparison.sentence);
  std::printf(
      "RTC France: single %.6e A, double %.6e A; Jph %.6g Jo %.4e n %.5g Jo2 %.4e n2 %g "
      "Rs %.5g Rsh %.5g; %s\n",
      fit.single.rmse, fit.rmse, fit.Jph.value, fit.Jo.value, fit.n.value, fit.Jo2.value,
      fit.n2.value, fit.Rs.value, fit.Rsh.value, fit.comparison.sentence.c_str());
}

TEST(ModelComparison, TheFTestsUpperTailMatchesTheTables) {
  struct Case {
    const char* why;
    std::size_t m, p1, p2;
    double F, p;
  };
  // The F distribution's critical values of the printed tables: F(d1, d2) at 5 % and 1 %.
  const Case cases[] = {
      {"F(1, 20) at 5 %", 25, 4, 5, 4.351, 0.05},
      {"F(2, 10) at 5 %", 17, 5, 7, 4.103, 0.05},
      {"F(1, 24) at 1 %", 30, 5, 6, 7.823, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // RMSEs chosen so that the F statistic is the case's.
    const double d1 = static_cast<double>(c.p2 - c.p1), d2 = static_cast<double>(c.m - c.p2);
    const double rmse2 = 1e-3, ssr2 = rmse2 * rmse2 * static_cast<double>(c.m);
    const double ssr1 = ssr2 + c.F * d1 * ssr2 / d2;
    const ModelComparison r =
        CompareModels(c.m, c.p1, c.p2, std::sqrt(ssr1 / static_cast<double>(c.m)), rmse2);
    EXPECT_NEAR(r.F, c.F, 1e-9 * c.F);
    EXPECT_NEAR(r.p, c.p, 2e-4 * c.p + 1e-5);
    EXPECT_LT(r.aicDouble - r.aicSingle, 2 * d1);
  }
  const ModelComparison same = CompareModels(26, 5, 6, 1e-3, 1e-3);
  EXPECT_EQ(same.p, 1);
  EXPECT_EQ(same.sentence,
            "the second diode does not lower the RMSE and is not justified by "
            "these points (F = 0, p = 1)");
  const ModelComparison lower = CompareModels(26, 5, 6, 7.7301e-4, 7.3e-4);
  EXPECT_EQ(lower.sentence.substr(0, 45), "the second diode lowers the RMSE by 5.6 % and");
}

}  // namespace
}  // namespace solar
