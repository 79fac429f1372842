#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fit/cell_fit.h"
#include "fit_cases.h"
#include "support/expect_throw_msg.h"

namespace solar {
namespace {

// The most the fit may spend, with R steps a run (200, or 2000 on a curve of at most 16
// points): at most five starts of 6 solver steps; those starts and the two lowest of six
// held-n profiles converged on the sample, each run repeated once from inside a bound it
// ends on; a refinement on all points and one more where it stops at its limit; two runs
// with a parameter held on its bound and two that let a bound go. Ceres evaluates the
// objective at most twice per step and once more per run, the starts are ranked in 20
// passes and the fit makes 17 of its own.
constexpr std::size_t MaxIterations(std::size_t points) {
  const std::size_t R = points <= 16 ? 2000 : 200;
  return 5 * 6 + (5 + 2 + 6) * 2 * R + 2 * R + R + 2 * R + 2 * 2 * R;
}
constexpr std::size_t MaxEvaluations(std::size_t points) {
  return 2 * MaxIterations(points) + 2 * 25 + 20 + 17;
}

const test::SyntheticCell kCell{{1, 1e-11, 0.03, 3, 5000}, 1.4};

std::vector<IvPoint> Line(double from, double to, std::size_t count, double I0, double slope) {
  std::vector<IvPoint> points;
  for (std::size_t j = 0; j < count; ++j) {
    const double V = from + (to - from) * static_cast<double>(j) / static_cast<double>(count - 1);
    points.push_back({V, I0 + slope * V});
  }
  return points;
}

struct Curve {
  const char* name;
  std::vector<IvPoint> points;
};

std::vector<Curve> CurvesThatMustEndWithAFit() {
  std::vector<Curve> curves;
  std::mt19937_64 engine(3);
  std::normal_distribution<double> noise(0, 1e-3);
  std::vector<IvPoint> pure;
  for (int j = 0; j < 40; ++j) pure.push_back({-0.2 + 0.025 * j, noise(engine)});
  curves.push_back({"pure noise", pure});
  // A resistor of 100 Ω behind a 3 mA source: no diode at all.
  curves.push_back({"resistor line", Line(-0.5, 1, 31, -0.003, 0.01)});
  curves.push_back({"5 points", test::SyntheticCurve(kCell, -0.2, 0.9, 5)});
  curves.push_back({"100,000 points", test::SyntheticCurve(kCell, -0.2, 0.9, 100000, 1e-5)});
  std::vector<IvPoint> duplicated = test::SyntheticCurve(kCell, -0.2, 0.9, 26, 1e-5);
  duplicated.insert(duplicated.begin() + 10, {duplicated[10].V, duplicated[10].I + 2e-5});
  curves.push_back({"duplicated voltage", duplicated});
  // Everything at one voltage but one point: the fit has two voltages to go on.
  std::vector<IvPoint> twoVoltages(6, IvPoint{0, -0.03});
  twoVoltages.push_back({0.7, 0.001});
  curves.push_back({"two voltages", twoVoltages});
  return curves;
}

// Curves the fit cannot make sense of still end, with a result inside the bounded counts.
TEST(FitEnds, EveryAwkwardCurveEndsWithAFitWithinBoundedCounts) {
  for (const Curve& curve : CurvesThatMustEndWithAFit()) {
    const CellFit fit = FitCell(curve.points);
    EXPECT_LE(fit.iterations, MaxIterations(curve.points.size())) << curve.name;
    EXPECT_LE(fit.evaluations, MaxEvaluations(curve.points.size())) << curve.name;
    EXPECT_EQ(fit.points, curve.points.size()) << curve.name;
    EXPECT_EQ(fit.residuals.size(), curve.points.size()) << curve.name;
    EXPECT_TRUE(std::isfinite(fit.rmse)) << curve.name;
    for (const FittedParameter* p : {&fit.Jph, &fit.Jo, &fit.Rs, &fit.Rsh, &fit.n}) {
      EXPECT_TRUE(std::isfinite(p->value)) << curve.name;
      if (p->stdError) {
        EXPECT_TRUE(std::isfinite(*p->stdError)) << curve.name;
      }
    }
  }
}

TEST(FitEnds, FivePointsLeaveNoDegreesOfFreedomForStandardErrors) {
  const CellFit fit = FitCell(test::SyntheticCurve(kCell, -0.2, 0.9, 5));
  for (const FittedParameter* p : {&fit.Jph, &fit.Jo, &fit.Rs, &fit.Rsh, &fit.n})
    EXPECT_FALSE(p->stdError.has_value());
  EXPECT_EQ(fit.warnings.back(),
            "with 5 points for 5 fitted parameters, no standard errors can be told");
}

TEST(FitEnds, CurvesItCannotFitGetAClearError) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const std::string noDiode =
      "a dark curve needs forward current, and no point has a current above 0 A at a positive "
      "voltage: the curve shows no diode";
  EXPECT_THROW_MSG(FitCell(Line(-0.2, 0.8, 26, 0, 0)), FitError, noDiode);  // all 0 A
  // Only the reverse region: no point delivers power, and no forward current shows a diode.
  EXPECT_THROW_MSG(FitCell(test::SyntheticCurve(kCell, -5, 0, 50)), FitError, noDiode);
  // A curve in the other sign: the current falls through 0 A, which no diode does, and
  // the only circuits that follow it have a negative photocurrent.
  EXPECT_THROW_MSG(FitCell(Line(-0.2, 0.8, 26, 0.01, -0.02)), FitError,
                   "every start of the fit ends outside a physical cell, the lowest with the "
                   "photocurrent -0.004 A is not above 0, though the curve delivers power");
  EXPECT_THROW_MSG(FitCell(Line(-0.2, 0.8, 4, -0.03, 0.1)), FitError,
                   "the curve has 4 points; the fit needs at least 5");
  EXPECT_THROW_MSG(FitCell(std::vector<IvPoint>{}), FitError,
                   "the curve has 0 points; the fit needs at least 5");
  EXPECT_THROW_MSG(FitCell(std::vector<IvPoint>(7, IvPoint{0.5, -0.01})), FitError,
                   "all points of the curve lie at one voltage");
  std::vector<IvPoint> curve = test::SyntheticCurve(kCell, -0.2, 0.9, 26);
  curve[3].I = kNaN;
  EXPECT_THROW_MSG(FitCell(curve), FitError,
                   "point 4 of the curve has a voltage or current that is not a finite number");
  curve[3].I = 0;
  curve[0].V = std::numeric_limits<double>::infinity();
  EXPECT_THROW_MSG(FitCell(curve), FitError,
                   "point 1 of the curve has a voltage or current that is not a finite number");
}

TEST(FitEnds, OptionsOutsideTheirRangesGetAClearError) {
  const std::vector<IvPoint> curve = test::SyntheticCurve(kCell, -0.2, 0.9, 26);
  for (const double bad : {0.0, -1.0, std::numeric_limits<double>::infinity()}) {
    FitOptions options;
    options.S = bad;
    EXPECT_THROW_MSG(FitCell(curve, options), FitError,
                     "the area S must be a positive finite number");
    options = {};
    options.fixedN = bad;
    EXPECT_THROW_MSG(FitCell(curve, options), FitError,
                     "the given ideality factor n must be a positive finite number");
    options = {};
    options.constants.T = bad;
    EXPECT_THROW_MSG(FitCell(curve, options), FitError,
                     "T, k and q must be positive finite numbers");
  }
}

}  // namespace
}  // namespace solar
