#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "fit/cell_fit.h"
#include "fit_cases.h"

namespace solar {
namespace {

using test::FitCase;
using test::kFitCases;

struct Recovery {
  FitCase fitCase;
  std::size_t count;  // points on the curve
};

std::vector<Recovery> RecoveryTable() {
  std::vector<Recovery> table;
  for (const FitCase& c : kFitCases)
    for (const std::size_t count : {26u, 200u}) table.push_back({c, count});
  return table;
}

std::string NameOf(const testing::TestParamInfo<Recovery>& param) {
  std::string name = param.param.fitCase.name;
  for (char& ch : name)
    if (ch == ' ') ch = '_';
  return name + "_" + std::to_string(param.param.count);
}

class NoiseFreeRecovery : public testing::TestWithParam<Recovery> {};

// Without noise the measured currents are the model's own to rounding, so the optimum is
// the truth: every parameter must come back to 1e-6 relative, or be reported on the bound
// it truly lies on (Rs = 0, Rsh = ∞) without a value or an error.
TEST_P(NoiseFreeRecovery, GivesBackEveryParameterOrItsBound) {
  const FitCase& c = GetParam().fitCase;
  const std::vector<IvPoint> curve = test::SyntheticCurve(c.cell, c.from, c.to, GetParam().count);
  FitOptions options;
  options.S = c.cell.p.S;
  const CellFit fit = FitCell(curve, options);

  auto expectRecovered = [&](const FittedParameter& fitted, double truth, const char* name) {
    EXPECT_EQ(fitted.bound, FitBound::None) << name;
    EXPECT_NEAR(fitted.value, truth, 1e-6 * std::fabs(truth)) << name;
    EXPECT_TRUE(fitted.stdError.has_value()) << name;
  };
  expectRecovered(fit.Jph, c.cell.p.Jph, "Jph");
  expectRecovered(fit.Jo, c.cell.p.Jo, "Jo");
  expectRecovered(fit.n, c.cell.n, "n");
  if (c.cell.p.Rs == 0) {
    EXPECT_EQ(fit.Rs.bound, FitBound::Zero);
    EXPECT_EQ(fit.Rs.value, 0);
    EXPECT_FALSE(fit.Rs.stdError.has_value());
  } else {
    expectRecovered(fit.Rs, c.cell.p.Rs, "Rs");
  }
  if (std::isinf(c.cell.p.Rsh)) {
    EXPECT_EQ(fit.Rsh.bound, FitBound::Infinity);
    EXPECT_EQ(fit.Rsh.value, 0);
    EXPECT_FALSE(fit.Rsh.stdError.has_value());
  } else {
    expectRecovered(fit.Rsh, c.cell.p.Rsh, "Rsh");
  }
  EXPECT_EQ(fit.S.value, c.cell.p.S);
  EXPECT_TRUE(fit.S.fixed);
  EXPECT_FALSE(fit.n.fixed);
  EXPECT_EQ(fit.points, curve.size());
  ASSERT_EQ(fit.residuals.size(), curve.size());
  // The residuals are the rounding of currents of order Isc.
  EXPECT_LT(fit.rmse, 1e-9 * c.cell.p.Jph * c.cell.p.S);
}

INSTANTIATE_TEST_SUITE_P(Cells, NoiseFreeRecovery, testing::ValuesIn(RecoveryTable()), NameOf);

}  // namespace
}  // namespace solar
