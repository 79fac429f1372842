#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fit/cell_fit.h"
#include "fit_cases.h"

namespace solar {
namespace {

using test::FitCase;

// The cells of the table whose parameters all lie inside their ranges, so that each has a
// standard error to be checked against (a parameter on a bound has none).
std::vector<FitCase> InteriorCases() {
  std::vector<FitCase> cases;
  for (const FitCase& c : test::kFitCases)
    if (c.cell.p.Rs > 0.01 && std::isfinite(c.cell.p.Rsh)) cases.push_back(c);
  return cases;
}

// Gaussian noise of σ = 2e-4 of the photocurrent on 60 points, 50 seeds per cell. The fit
// is then the maximum-likelihood estimate, and for noise this small against the curve's
// bends its errors are those of the linearised model:
//  - the mean RMSE over the seeds is σ·sqrt((m − p)/m), the residuals having lost p degrees
//    of freedom to the fit; the mean over 50 seeds lies within 1.3 % of it in one standard
//    deviation (RMSE/σ spreads by 1/sqrt(2m) per fit), so ±5 % is a band of four;
//  - each parameter lies within 3 standard errors of the truth in 99.7 % of fits, all five
//    at once in at least 98.6 % (the union bound). Over the 300 fits the binomial spread of
//    that share is 0.7 %, so asking for 97 % leaves over two spreads for the error of the
//    linearisation (Jo and Rsh enter through a logarithm and a reciprocal).
// The seeds are fixed, so the outcome is the same on every run.
TEST(NoisyRecovery, RmseIsSigmaAndTheTruthLiesWithinThreeStandardErrors) {
  constexpr std::size_t kPoints = 60, kSeeds = 50;
  std::size_t fits = 0, allCovered = 0;
  for (const FitCase& c : InteriorCases()) {
    const double sigma = 2e-4 * c.cell.p.Jph * c.cell.p.S;
    double rmseSum = 0;
    std::size_t covered[5] = {};
    for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
      const std::vector<IvPoint> curve =
          test::SyntheticCurve(c.cell, c.from, c.to, kPoints, sigma, seed);
      FitOptions options;
      options.S = c.cell.p.S;
      const CellFit fit = FitCell(curve, options);
      ++fits;
      rmseSum += fit.rmse / sigma;
      EXPECT_GT(fit.rmse / sigma, 0.6) << c.name << " seed " << seed;
      EXPECT_LT(fit.rmse / sigma, 1.4) << c.name << " seed " << seed;

      const FittedParameter* fitted[] = {&fit.Jph, &fit.Jo, &fit.Rs, &fit.Rsh, &fit.n};
      const double truth[] = {c.cell.p.Jph, c.cell.p.Jo, c.cell.p.Rs, c.cell.p.Rsh, c.cell.n};
      bool all = true;
      for (int k = 0; k < 5; ++k) {
        ASSERT_TRUE(fitted[k]->stdError.has_value()) << c.name << " seed " << seed << " " << k;
        const bool in = std::fabs(fitted[k]->value - truth[k]) <= 3 * *fitted[k]->stdError;
        covered[k] += in ? 1 : 0;
        all = all && in;
      }
      allCovered += all ? 1 : 0;
    }
    const double expectedRmse = std::sqrt((kPoints - 5.0) / kPoints);
    EXPECT_NEAR(rmseSum / kSeeds, expectedRmse, 0.05 * expectedRmse) << c.name;
    for (int k = 0; k < 5; ++k) EXPECT_GE(covered[k], kSeeds - 3) << c.name << " parameter " << k;
  }
  EXPECT_GE(static_cast<double>(allCovered), 0.97 * static_cast<double>(fits));
}

}  // namespace
}  // namespace solar
