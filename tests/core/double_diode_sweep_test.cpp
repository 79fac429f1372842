#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "collecting_sink.h"
#include "core/exact_sweep.h"
#include "core/run_settings.h"
#include "core/setting_error.h"
#include "quad_root.h"
#include "support/expect_throw_msg.h"

namespace solar {
namespace {

using test::CollectingSink;

constexpr double kInf = std::numeric_limits<double>::infinity();

struct DoubleCell {
  const char* name;
  CellParameters p;  // S [cm²], Jo, Jph [A/cm²], Rs, Rsh [Ω]
  double n;
  SecondDiode second;  // Jo2 [A/cm²], n2
  SweepRange sweep;
};

// Each row a region the second diode changes: where it dominates (low forward bias), the
// knee, reverse bias, far beyond Voc; and the two limits of the resistances.
const DoubleCell kDoubleCells[] = {
    // The initial cell with a recombination diode that carries its low-voltage current.
    {"initial with recombination", {0.5, 1e-12, 0.01, 10, 50000}, 1.5, {1e-8, 2}, {}},
    // A silicon cell of the lab: n 1, n2 2, reverse bias to −1 V and beyond Voc to 0.9 V.
    {"silicon", {1, 1e-13, 0.035, 0.02, 1000}, 1, {1e-8, 2}, {-1, 0.9, 0.001}},
    // The second diode's ideality below the first's: it takes over at high forward bias.
    {"second diode steeper", {1, 1e-8, 0.02, 0.5, 500}, 2.5, {1e-14, 1.1}, {-0.5, 1.2, 0.001}},
    // No series resistance: the current is the explicit model current.
    {"no series", {1, 1e-12, 0.03, 0, 2000}, 1.2, {1e-9, 2}, {-0.5, 0.9, 0.001}},
    // No shunt: Rsh = ∞.
    {"no shunt", {1, 1e-12, 0.03, 0.1, kInf}, 1.3, {1e-7, 2.2}, {-2, 1.2, 0.001}},
    // Rs = 0 and Rsh = ∞ together, and only the second diode (Jo = 0).
    {"second diode alone", {1, 0, 0.01, 0, kInf}, 1.5, {1e-9, 2}, {-0.2, 1.2, 0.001}},
    // A dark curve (no light), where the two slopes show: 10 decades of current.
    {"dark", {1, 1e-12, 0, 1, 1e5}, 1.1, {1e-9, 2}, {-0.3, 0.8, 0.001}},
};

class DoubleDiodeSweep : public testing::TestWithParam<DoubleCell> {};

// Every listed point against the root of the double-diode equation in quadruple precision,
// by bisection, sharing nothing with the solver: within 1e-12 of the current, and within 2
// ulps wherever the current is not far below the equation's largest term; closer to 0
// within 2^-60 of that term (near Voc, where the diodes and the photocurrent cancel).
TEST_P(DoubleDiodeSweep, ListsTheRootOfTheDoubleDiodeEquation) {
  const DoubleCell& cell = GetParam();
  const CellModel model(cell.p, ModelConstants{.n = cell.n}, cell.second);
  const test::QuadEquation equation(model);
  ExactSweep sweep;
  CollectingSink sink;
  sweep.Run(model, sink, cell.sweep);
  ASSERT_EQ(sink.points.size(), CountSweepPoints(cell.sweep) + 1);
  for (std::size_t j = 1; j < sink.points.size(); ++j) {
    const IvPoint& point = sink.points[j];
    const auto exact = test::QuadRoot(equation, point.V, point.I);
    ASSERT_TRUE(exact) << cell.name << " at " << point.V << " V";
    const double error = std::fabs(static_cast<double>(test::Q(point.I) - *exact));
    const double scale = equation.Scale(point.V, point.I);
    if (std::fabs(point.I) >= 0x1p-9 * scale) {
      EXPECT_LE(error, 1e-12 * std::fabs(point.I)) << cell.name << " at " << point.V << " V";
      EXPECT_LE(test::UlpsFrom(point.I, *exact), 2) << cell.name << " at " << point.V << " V";
    } else {
      EXPECT_LE(error, 0x1p-60 * scale) << cell.name << " at " << point.V << " V: " << point.I;
    }
  }
  // One evaluation or two a point, as for one diode; never the bisection's hundred.
  EXPECT_LE(sweep.Evaluations(), 4 * sink.points.size()) << cell.name;
}

INSTANTIATE_TEST_SUITE_P(Cells, DoubleDiodeSweep, testing::ValuesIn(kDoubleCells),
                         [](const testing::TestParamInfo<DoubleCell>& param) {
                           std::string name = param.param.name;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

// Jo2 = 0 is no second diode: every point the single-diode exact run's, bit for bit, over
// cells of every kind, with n2 anything.
TEST(DoubleDiodeSweep, WithoutSecondSaturationCurrentListsTheSingleDiodeRunBitForBit) {
  for (const DoubleCell& cell : kDoubleCells) {
    SCOPED_TRACE(cell.name);
    const CellModel single(cell.p, ModelConstants{.n = cell.n});
    const CellModel dual(cell.p, ModelConstants{.n = cell.n}, SecondDiode{0, cell.second.n2});
    CollectingSink a, b;
    ExactSweep sa, sb;
    sa.Run(single, a, cell.sweep);
    sb.Run(dual, b, cell.sweep);
    ASSERT_EQ(a.points.size(), b.points.size());
    for (std::size_t j = 0; j < a.points.size(); ++j) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(a.points[j].I),
                std::bit_cast<std::uint64_t>(b.points[j].I))
          << "at " << a.points[j].V << " V";
    }
    EXPECT_EQ(sa.Evaluations(), sb.Evaluations());
  }
}

// The model's own evaluation (the one the exact solver checks its limits with) carries the
// second diode: at the exact root its model current is that root.
TEST(DoubleDiodeModel, ModelCurrentAtTheRootIsTheRoot) {
  const CellModel model({1, 1e-13, 0.035, 0.02, 1000}, ModelConstants{.n = 1}, {1e-8, 2});
  CollectingSink sink;
  ExactSweep().Run(model, sink, {0, 0.7, 0.05});
  for (const IvPoint& point : sink.points) {
    EXPECT_NEAR(model.ModelCurrent(point.V, point.I), point.I, 1e-15) << point.V << " V";
  }
  // With the stepping model's own n at 2 and Jo2 for Jo, the second diode alone is that model.
  const CellModel alone({1, 0, 0.035, 0.02, 1000}, ModelConstants{.n = 1}, {1e-8, 2});
  const CellModel first({1, 1e-8, 0.035, 0.02, 1000}, ModelConstants{.n = 2});
  EXPECT_EQ(alone.ModelCurrent(0.4, -0.01), first.ModelCurrent(0.4, -0.01));
}

TEST(DoubleDiodeSettings, NeedTheExactSolverAndAPositiveN2) {
  struct Case {
    const char* why;
    SecondDiode second;
    Solver solver;
    const char* message;  // nullptr: accepted
  };
  const Case cases[] = {
      {"the stepping search's band is the single diode's",
       {1e-8, 2},
       Solver::Stepping,
       "二ダイオードモデルは解法 厳密解 で計算します"},
      {"n2 must be above 0",
       {1e-8, 0},
       Solver::Exact,
       "第二ダイオードの理想係数 n2 は 0 より大きくなければなりません"},
      {"Jo2 finite",
       {kInf, 2},
       Solver::Exact,
       "第二ダイオードの飽和電流密度 Jo2 は有限の数でなければなりません"},
      {"a double-diode run as it should be", {1e-8, 2}, Solver::Exact, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RunSettings s;
    s.model = DiodeModel::Double;
    s.secondDiode = c.second;
    s.solver = c.solver;
    if (c.message == nullptr) {
      EXPECT_NO_THROW(CheckRunSettings(s));
    } else {
      EXPECT_THROW_MSG(CheckRunSettings(s), ESettingError, c.message);
    }
  }
  // The single-diode model never looks at a second diode it does not have.
  RunSettings single;
  single.secondDiode = {kInf, -1};
  EXPECT_NO_THROW(CheckRunSettings(single));
  EXPECT_TRUE(single.IsDefault());
}

}  // namespace
}  // namespace solar
