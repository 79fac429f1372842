#include "core/exact_sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "collecting_sink.h"
#include "core/error.h"
#include "core/limited_exp.h"
#include "core/math_error_report.h"
#include "core/model_root.h"
#include "core/no_operating_point.h"
#include "core/run_settings.h"
#include "core/voltage_sweep.h"
#include "counting_report.h"
#include "quad_root.h"
#include "support/expect_throw_msg.h"

namespace solar {
namespace {

using test::CollectingSink;
using test::CountingReport;

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Cell {
  const char* name;
  CellParameters p;  // S [cm²], Jo, Jph [A/cm²], Rs, Rsh [Ω]
  double n;
  SweepRange sweep;
};

const Cell kCells[] = {
    {"initial", {0.5, 1e-12, 0.01, 10, 50000}, 1.5, {}},
    // A 9 A silicon cell with milliohms in series: tens of amperes in forward bias.
    {"large", {243, 1e-13, 0.037, 0.003, 200}, 1.1, {-0.5, 0.9, 0.001}},
    // A 36-cell module: n = 36 × 1.2 for the string, 5 A, Voc about 25 V.
    {"module36", {1, 1e-9, 5, 0.5, 300}, 36 * 1.2, {-5, 27, 0.01}},
    // A microampere and a nanoampere cell with a huge series resistance.
    {"microampere", {0.01, 1e-12, 1e-4, 5000, 1e7}, 2, {}},
    {"nanoampere", {1e-4, 1e-14, 1e-5, 1e5, 1e9}, 1.5, {}},
    // No series resistance: the current is the model current itself.
    {"no series", {1, 1e-10, 0.03, 0, 1000}, 1.3, {-1, 0.9, 0.001}},
    // A shunt as good as none.
    {"no shunt", {1, 1e-11, 0.03, 2, 1e300}, 1.6, {-3, 2, 0.001}},
    // Rs = 0 up to just below the exponential's limit: currents up to 1e296 A.
    {"overflow edge", {1, 1e-12, 0.01, 0, 1e4}, 1.5, {27.4, 27.524, 0.001}},
    // The junction pinned by a microohm series resistance up to β·u ≈ 709.7.
    {"overflow edge in series", {1, 1e-300, 0.01, 1e-6, 1e4}, 1.5, {0, 206, 0.5}},
};

class ExactSweepOfCell : public testing::TestWithParam<Cell> {};

// Every listed point against the root of the same equation in quadruple precision: within
// 1 ulp wherever the current is not far below the equation's largest term, and within the
// extended precision of that term where it is (near the open-circuit voltage, where the
// diode current and the photocurrent cancel).
TEST_P(ExactSweepOfCell, ListsTheRootOfTheModelsEquationToAnUlp) {
  const Cell& cell = GetParam();
  const CellModel model(cell.p, ModelConstants{.n = cell.n});
  const test::QuadEquation equation(model);
  ExactSweep sweep;
  CollectingSink sink;
  sweep.Run(model, sink, cell.sweep);
  ASSERT_EQ(sink.points.size(), CountSweepPoints(cell.sweep) + 1);
  double worst = 0;
  for (std::size_t j = 1; j < sink.points.size(); ++j) {
    const IvPoint& point = sink.points[j];
    const auto exact = test::QuadRoot(equation, point.V, point.I);
    ASSERT_TRUE(exact) << cell.name << " at " << point.V << " V";
    const double ulps = test::UlpsFrom(point.I, *exact);
    const double scale = equation.Scale(point.V, point.I);
    if (std::fabs(point.I) >= 0x1p-9 * scale) {
      EXPECT_LE(ulps, 1) << cell.name << " at " << point.V << " V: " << point.I;
      worst = std::max(worst, ulps);
    } else {
      EXPECT_LE(std::fabs(static_cast<double>(test::Q(point.I) - *exact)), 0x1p-62 * scale)
          << cell.name << " at " << point.V << " V: " << point.I;
    }
  }
  RecordProperty("worst_ulps", std::to_string(worst));
  // Newton from the previous points' cubic: about one evaluation per point.
  EXPECT_LE(sweep.Evaluations(), 3 * sink.points.size()) << cell.name;
}

INSTANTIATE_TEST_SUITE_P(Cells, ExactSweepOfCell, testing::ValuesIn(kCells),
                         [](const testing::TestParamInfo<Cell>& param) {
                           std::string name = param.param.name;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace solar

namespace solar {
namespace {

// The grid and the calls of the sink are the stepping sweep's: the same voltages, the
// starting point first and equal to the first listed point.
TEST(ExactSweep, WalksTheSteppingSweepsGridWithTheSameCalls) {
  const CellModel model(test::kInitialParameters);
  for (const SweepRange& range : {SweepRange{}, SweepRange{-0.2, 1.2, 0.001},
                                  SweepRange{0, 0.9, 0.0123}, SweepRange{-0.2, -0.2, 1}}) {
    CollectingSink exact, stepping;
    ExactSweep().Run(model, exact, range);
    VoltageSweep(SearchMethod::Fast).Run(model, stepping, range);
    ASSERT_EQ(exact.points.size(), stepping.points.size());
    EXPECT_EQ(exact.startingPoints, 1);
    EXPECT_EQ(exact.points[0], exact.points[1]);
    for (std::size_t j = 0; j < exact.points.size(); ++j) {
      EXPECT_EQ(exact.points[j].V, stepping.points[j].V) << j;
      // The stepping search's current lies in its band, within 1e-7 A of the root plus
      // the band's own distance from the operating point.
      EXPECT_NEAR(exact.points[j].I, stepping.points[j].I, 2e-7) << j;
    }
  }
}

TEST(ExactSweep, WithoutAreaListsTheResistorsCurrent) {
  CellParameters p = test::kInitialParameters;
  p.S = 0;
  const CellModel model(p);
  CollectingSink sink;
  ExactSweep().Run(model, sink);
  for (const IvPoint& point : sink.points) {
    const test::Quad exact = test::Q(point.V) / (test::Q(p.Rs) + test::Q(p.Rsh));
    EXPECT_LE(test::UlpsFrom(point.I, exact), 1) << point.V;
  }
}

// The faults of the model, as the stepping search meets them at its first evaluation.
TEST(ExactSweep, WithoutShuntRaisesWhatTheSteppingSearchRaisesBeforeAnyPoint) {
  CellParameters p = test::kInitialParameters;
  p.Rsh = 0;
  struct Case {
    SweepRange range;
    const char* message;
  };
  const Case cases[] = {{{}, "0 による浮動小数点数除算"},
                        {{0, 1, 0.001}, "不正な浮動小数点数演算命令"}};
  for (const Case& c : cases) {
    CollectingSink exact, stepping;
    EXPECT_THROW_MSG(ExactSweep().Run(CellModel(p), exact, c.range), Error, c.message);
    EXPECT_THROW_MSG(VoltageSweep().Run(CellModel(p), stepping, c.range), Error, c.message);
    EXPECT_TRUE(exact.points.empty());
  }
}

// Where the equation has no root or two, the run ends at that voltage, after a bounded
// number of evaluations; where an unphysical sign still leaves one root, it is listed.
TEST(ExactSweep, EndsWhereTheEquationHasNoRootOrTwoAndListsWhereItHasOne) {
  struct Case {
    const char* name;
    CellParameters p;
    const char* message;  // nullptr: a complete run
  };
  const Case cases[] = {
      {"negative Jo", {0.5, -1e-12, 0.01, 10, 50000}, "電圧 -0.2 V で動作点が見つかりません"},
      {"negative Rs", {0.5, 1e-12, 0.01, -10, 50000}, "電圧 -0.2 V で動作点が見つかりません"},
      {"Rsh between -Rs and 0", {0.5, 1e-12, 0.01, 10, -5}, "電圧 -0.2 V で動作点が見つかりません"},
      // 1 + Rs/Rsh = 0: one root only where −Io + V/Rsh − Jph·S < 0, from −0.05 V on.
      {"Rsh = -Rs", {0.5, 1e-12, 0.01, 10, -10}, "電圧 -0.2 V で動作点が見つかりません"},
      {"negative Rs and Jo", {0.5, -1e-12, 0.01, -10, 50000}, nullptr},
      {"negative Rsh beyond Rs", {0.5, 1e-12, 0.01, 10, -50000}, nullptr},
      {"negative Jph", {0.5, 1e-12, -0.01, 10, 50000}, nullptr},
      {"negative area", {-0.5, 1e-12, 0.01, 10, 50000}, "電圧 -0.2 V で動作点が見つかりません"},
  };
  for (const Case& c : cases) {
    const CellModel model(c.p);
    ExactSweep sweep;
    CollectingSink sink;
    if (c.message != nullptr) {
      SCOPED_TRACE(c.name);
      EXPECT_THROW_MSG(sweep.Run(model, sink), ENoOperatingPoint, c.message);
      EXPECT_TRUE(sink.points.empty()) << c.name;
      continue;
    }
    sweep.Run(model, sink);
    ASSERT_EQ(sink.points.size(), 1201u) << c.name;
    const ModelRoot equation(model);
    for (const IvPoint& point : sink.points) {
      // Monotonic, so the residual changes sign across the listed current's neighbours.
      const double below = equation.Residual(point.V, std::nextafter(point.I, -kInf));
      const double above = equation.Residual(point.V, std::nextafter(point.I, kInf));
      EXPECT_TRUE((below > 0 && above < 0) || (below < 0 && above > 0))
          << c.name << " at " << point.V;
    }
    EXPECT_LE(sweep.Evaluations(), 3 * sink.points.size()) << c.name;
  }
}

TEST(ExactSweep, RsEqualToMinusRshListsFromWhereTheRootAppears) {
  const CellModel model(CellParameters{0.5, 1e-12, 0.01, 10, -10});
  CollectingSink sink;
  ExactSweep().Run(model, sink, {-0.04, 0.5, 0.001});
  const test::QuadEquation equation(model);
  ASSERT_EQ(sink.points.size(), CountSweepPoints({-0.04, 0.5, 0.001}) + 1);
  for (const IvPoint& point : sink.points) {
    // F = Io·e^(β·u) + L does not depend on I: e^(β·u) = −L/Io, so u and I are explicit.
    const test::Quad L = -equation.Io + test::Q(point.V) / equation.Rsh - equation.Iph;
    const double u =
        std::log(static_cast<double>(-L / equation.Io)) / static_cast<double>(equation.beta);
    EXPECT_NEAR(point.I, (point.V - u) / 10, 1e-15) << point.V;
  }
}

// Beyond the exponential's limit the model current is infinite: the report is shown once,
// as the model shows it, and the run ends at the first voltage whose root reaches the limit.
TEST(ExactSweep, EndsWithTheReportWhereTheRootReachesTheExponentialsLimit) {
  const CellModel model(CellParameters{1, 1e-12, 0.01, 0, 1e4});
  const SweepRange range{27.5, 27.6, 0.001};
  // The first voltage whose model exponent is at the limit (Rs = 0: it does not depend on
  // the current), and the one before it.
  double expected = range.start, before = expected;
  while (model.Terms(expected, 0).x < kExpOverflowLimit) {
    before = expected;
    expected = NextSweepVoltage(expected, range.step);
  }
  CountingReport report;
  MathErrorReportScope scope;
  CollectingSink sink;
  try {
    ExactSweep().Run(model, sink, range);
    ADD_FAILURE() << "no error";
  } catch (const ENoOperatingPoint& e) {
    EXPECT_EQ(e.Voltage(), expected);
  }
  EXPECT_EQ(report.shown, std::vector<std::string>{"exp: OVERFLOW error"});
  ASSERT_FALSE(sink.points.empty());
  EXPECT_EQ(sink.points.back().V, before);
}

// Faults at the root: without area the diode is 0 × an infinite exponential; with a huge
// saturation current the root exceeds every double, as the model current would.
TEST(ExactSweep, RaisesTheModelsFaultsAtTheRoot) {
  CountingReport report;
  MathErrorReportScope scope;
  const SweepRange range{27, 28, 0.01};
  CollectingSink sink;
  EXPECT_THROW_MSG(ExactSweep().Run(CellModel(CellParameters{0, 1e-12, 0.01, 0, 1e4}), sink, range),
                   EInvalidOp, "不正な浮動小数点数演算命令");
  EXPECT_EQ(report.shown.size(), 1u);
  EXPECT_THROW_MSG(ExactSweep().Run(CellModel(CellParameters{1e10, 1, 0.01, 0, 1e4}), sink, range),
                   EOverflow, "浮動小数点数のオーバーフロー");
}

}  // namespace
}  // namespace solar
