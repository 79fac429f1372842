#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "fit/cell_fit.h"
#include "fit_cases.h"

namespace solar {
namespace {

using testing::Contains;
using testing::EndsWith;
using testing::Not;
using testing::StartsWith;

const test::SyntheticCell kCell{{1, 1e-11, 0.03, 3, 5000}, 1.4};

bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool SameBits(const FittedParameter& a, const FittedParameter& b) {
  return SameBits(a.value, b.value) && a.stdError.has_value() == b.stdError.has_value() &&
         (!a.stdError || SameBits(*a.stdError, *b.stdError)) && a.bound == b.bound &&
         a.fixed == b.fixed;
}

bool SameBits(const CellFit& a, const CellFit& b) {
  if (!SameBits(a.S, b.S) || !SameBits(a.Jo, b.Jo) || !SameBits(a.Jph, b.Jph) ||
      !SameBits(a.Rs, b.Rs) || !SameBits(a.Rsh, b.Rsh) || !SameBits(a.n, b.n))
    return false;
  if (!SameBits(a.rmse, b.rmse) || !SameBits(a.maxResidual.V, b.maxResidual.V) ||
      !SameBits(a.maxResidual.I, b.maxResidual.I) || a.residuals.size() != b.residuals.size())
    return false;
  for (std::size_t i = 0; i < a.residuals.size(); ++i)
    if (!SameBits(a.residuals[i], b.residuals[i])) return false;
  return a.points == b.points && a.iterations == b.iterations && a.evaluations == b.evaluations &&
         a.warnings == b.warnings;
}

// The fit keeps no state between calls and runs the solver on the calling thread alone, so
// four threads fitting the same curves at once get what one thread gets, bit for bit.
TEST(FitReport, FourThreadsAtOnceGetTheSameBits) {
  const std::vector<std::vector<IvPoint>> curves = {
      test::SyntheticCurve(kCell, -0.2, 0.9, 26, 3e-6, 5),
      test::SyntheticCurve(test::kFitCases[4].cell, -5, 50, 200, 1e-3, 6),    // module72
      test::SyntheticCurve(test::kFitCases[9].cell, -0.2, 0.8, 60, 3e-6, 7),  // no shunt
  };
  std::vector<CellFit> reference;
  for (const auto& curve : curves) reference.push_back(FitCell(curve));

  std::vector<std::vector<CellFit>> results(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round)
        for (const auto& curve : curves) results[t].push_back(FitCell(curve));
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < 4; ++t) {
    ASSERT_EQ(results[t].size(), 3 * curves.size());
    for (std::size_t k = 0; k < results[t].size(); ++k)
      EXPECT_TRUE(SameBits(results[t][k], reference[k % curves.size()]))
          << "thread " << t << ", fit " << k;
  }
}

// The fit sorts its own copy, so the order of the points changes no bit of it; the
// residuals follow the points as they were given.
TEST(FitReport, ResidualsFollowThePointsInTheirGivenOrder) {
  const std::vector<IvPoint> sorted = test::SyntheticCurve(kCell, -0.2, 0.9, 26, 3e-6, 9);
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < sorted.size(); i += 2) order.push_back(sorted.size() - 1 - i);
  for (std::size_t i = 1; i < sorted.size(); i += 2) order.push_back(sorted.size() - 1 - i);
  std::vector<IvPoint> shuffled;
  for (const std::size_t i : order) shuffled.push_back(sorted[i]);

  const CellFit a = FitCell(sorted), b = FitCell(shuffled);
  EXPECT_TRUE(SameBits(a.n, b.n) && SameBits(a.Jo, b.Jo) && SameBits(a.rmse, b.rmse));
  double largest = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    EXPECT_TRUE(SameBits(b.residuals[k], a.residuals[order[k]])) << k;
    largest = std::max(largest, std::fabs(b.residuals[k]));
  }
  EXPECT_EQ(std::fabs(b.maxResidual.I), largest);
  const auto at = std::find_if(shuffled.begin(), shuffled.end(),
                               [&](const IvPoint& p) { return p.V == b.maxResidual.V; });
  ASSERT_NE(at, shuffled.end());
  EXPECT_EQ(b.residuals[static_cast<std::size_t>(at - shuffled.begin())], b.maxResidual.I);
}

TEST(FitReport, AGivenNIsKeptAndTheRestIsFitted) {
  const test::FitCase& c = test::kFitCases[3];  // module36
  FitOptions options;
  options.fixedN = c.cell.n;
  const CellFit fit = FitCell(test::SyntheticCurve(c.cell, c.from, c.to, 26), options);
  EXPECT_EQ(fit.n.value, c.cell.n);
  EXPECT_TRUE(fit.n.fixed);
  EXPECT_FALSE(fit.n.stdError.has_value());
  EXPECT_NEAR(fit.Jph.value, c.cell.p.Jph, 1e-6 * c.cell.p.Jph);
  EXPECT_NEAR(fit.Jo.value, c.cell.p.Jo, 1e-6 * c.cell.p.Jo);
  EXPECT_NEAR(fit.Rs.value, c.cell.p.Rs, 1e-6 * c.cell.p.Rs);
  EXPECT_NEAR(fit.Rsh.value, c.cell.p.Rsh, 1e-6 * c.cell.p.Rsh);
  for (const FittedParameter* p : {&fit.Jph, &fit.Jo, &fit.Rs, &fit.Rsh})
    EXPECT_TRUE(p->stdError.has_value());

  // A wrong n is kept as well; the others do what they can with it.
  options.fixedN = 2 * c.cell.n;
  const CellFit wrong = FitCell(test::SyntheticCurve(c.cell, c.from, c.to, 26), options);
  EXPECT_EQ(wrong.n.value, 2 * c.cell.n);
  EXPECT_GT(wrong.rmse, 1e-4 * c.cell.p.Jph);
}

// The area divides the currents: the same curve over twice the area gives half the
// densities and the same resistances and n.
TEST(FitReport, JphAndJoAreCurrentsOverTheArea) {
  const std::vector<IvPoint> curve = test::SyntheticCurve(kCell, -0.2, 0.9, 26, 3e-6, 4);
  FitOptions twice;
  twice.S = 2;
  const CellFit a = FitCell(curve), b = FitCell(curve, twice);
  EXPECT_EQ(b.S.value, 2);
  EXPECT_DOUBLE_EQ(b.Jph.value, a.Jph.value / 2);
  EXPECT_DOUBLE_EQ(b.Jo.value, a.Jo.value / 2);
  EXPECT_DOUBLE_EQ(*b.Jph.stdError, *a.Jph.stdError / 2);
  EXPECT_DOUBLE_EQ(b.Rs.value, a.Rs.value);
  EXPECT_DOUBLE_EQ(b.n.value, a.n.value);
}

TEST(FitReport, WarnsOfTheCurvesWeakSpots) {
  // From 0.1 V on, the short-circuit current lies outside the curve.
  const CellFit late = FitCell(test::SyntheticCurve(kCell, 0.1, 0.9, 26));
  EXPECT_THAT(late.warnings,
              Contains("no point lies at or below 0 V: the short-circuit current is extrapolated"));
  // Points crowded at low voltages and only two in the knee.
  std::vector<IvPoint> sparse = test::SyntheticCurve(kCell, -0.2, 0.3, 20);
  for (const IvPoint& p : test::SyntheticCurve(kCell, 0.55, 0.9, 8))
    if (p.V > 0.65) sparse.push_back(p);
  const CellFit knee = FitCell(sparse);
  EXPECT_THAT(knee.warnings, Contains(AllOf(StartsWith("only "),
                                            testing::HasSubstr(" points lie near the knee, from "),
                                            EndsWith(" V: n, Jo and Rs rest on few points"))));
  // A well-sampled curve has no warning at all.
  EXPECT_THAT(FitCell(test::SyntheticCurve(kCell, -0.2, 0.9, 60, 3e-6, 2)).warnings,
              testing::IsEmpty());

  const CellFit noRs = FitCell(test::SyntheticCurve(test::kFitCases[8].cell, -0.2, 0.9, 26));
  EXPECT_THAT(noRs.warnings,
              Contains("Rs lies on its bound 0 Ω: the curve shows no series resistance"));
  EXPECT_THAT(noRs.warnings, Not(Contains(StartsWith("Rsh"))));
  const CellFit noShunt = FitCell(test::SyntheticCurve(test::kFitCases[9].cell, -0.2, 0.8, 26));
  EXPECT_THAT(noShunt.warnings, Contains("Rsh lies at infinity: the curve shows no shunt"));
}

// With noise on a curve without a shunt the fitted conductance scatters about 0. Where the
// optimum within the bounds has it at 0 the report says infinity; where it lies inside, its
// value is reported, and where that is within one standard error of 0 the report says the
// curve barely determines Rsh.
TEST(FitReport, AShuntHiddenInTheNoiseIsReportedAtInfinityOnlyOnItsBound) {
  const test::FitCase& c = test::kFitCases[9];
  int atInfinity = 0, barely = 0;
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    const CellFit fit =
        FitCell(test::SyntheticCurve(c.cell, c.from, c.to, 60, 1e-4 * c.cell.p.Jph, seed));
    if (fit.Rsh.bound == FitBound::Infinity) {
      ++atInfinity;
      EXPECT_EQ(fit.Rsh.value, 0);
      EXPECT_FALSE(fit.Rsh.stdError.has_value());
      continue;
    }
    ASSERT_TRUE(fit.Rsh.stdError.has_value()) << seed;
    const bool within = *fit.Rsh.stdError >= fit.Rsh.value;
    barely += within ? 1 : 0;
    EXPECT_EQ(within,
              std::any_of(fit.warnings.begin(), fit.warnings.end(),
                          [](const auto& w) {
                            return w.starts_with("the curve barely determines Rsh: 1/Rsh = ");
                          }))
        << seed;
  }
  // Half the scatter lies below 0 (the bound), most of the rest within one error of it.
  EXPECT_GE(atInfinity, 8);
  EXPECT_GE(barely, 4);
  EXPECT_GE(atInfinity + barely, 20) << atInfinity << " " << barely;
}

}  // namespace
}  // namespace solar
