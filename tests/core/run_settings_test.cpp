/*
 * Tests for the run settings and what they drive. CheckRunSettings must refuse each bad constant
 * or sweep setting with an ESettingError whose message names the broken rule, and it checks n
 * before T. CountSweepPoints must count the grid the way the sweep walks it, by repeated addition.
 * VoltageSweep, run with changed constants under both search methods, must list currents within
 * 1e-7 A of ExactOperatingPoint. FigureTracking, fed by a TrackingSink, must fail on the default
 * grid when Voc lies beyond it, and must find Voc once the grid is widened.
 */
#include "core/run_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "collecting_sink.h"
#include "core/crossing_not_found.h"
#include "core/figure_tracking.h"
#include "core/setting_error.h"
#include "core/voltage_sweep.h"
#include "exact_operating_point.h"

namespace solar {
namespace {

using test::CollectingSink;
using test::ExactOperatingPoint;
using test::kInitialParameters;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Default settings with only the sweep replaced, so each case breaks exactly one rule.
RunSettings WithSweep(double start, double end, double step) {
  RunSettings s;
  s.sweep = {start, end, step};
  return s;
}

// Only n, T and Pin change; k and q keep their defaults, so the cases built here test only these
// three.
RunSettings WithConstants(double n, double T, double Pin) {
  RunSettings s;
  s.constants.n = n;
  s.constants.T = T;
  s.constants.Pin = Pin;
  return s;
}

// why labels a failing case; message must equal what() exactly, not just contain it.
struct BadSettingCase {
  const char* why;
  RunSettings settings;
  const char* message;
};

TEST(RunSettings, EverySettingOutsideItsRuleIsNamedWithTheRule) {
  RunSettings zeroK, nanQ;
  zeroK.constants.k = 0;
  nanQ.constants.q = kNaN;
  // With n, T and Pin all zero only n's message is expected, so the order of the checks is part of
  // the contract. The last case uses a step of 1e-17 V at 1 V, where one ulp is about 2.2e-16 and
  // half an ulp exceeds the step. The sum rounds back to 1, the grid never reaches 2 V, and the
  // check must report it as over the million-point limit.
  const BadSettingCase cases[] = {
      {"n zero", WithConstants(0, 300, 0.1), "理想係数 n は 0 より大きくなければなりません"},
      {"n negative", WithConstants(-1.5, 300, 0.1), "理想係数 n は 0 より大きくなければなりません"},
      {"n not a number", WithConstants(kNaN, 300, 0.1),
       "理想係数 n は有限の数でなければなりません"},
      {"T zero", WithConstants(1.5, 0, 0.1), "温度 T は 0 より大きくなければなりません"},
      {"T negative zero", WithConstants(1.5, -0.0, 0.1),
       "温度 T は 0 より大きくなければなりません"},
      {"T infinite", WithConstants(1.5, kInf, 0.1), "温度 T は有限の数でなければなりません"},
      {"k zero", zeroK, "ボルツマン定数 k は 0 より大きくなければなりません"},
      {"q not a number", nanQ, "電気素量 q は有限の数でなければなりません"},
      {"Pin zero", WithConstants(1.5, 300, 0),
       "入射光の電力密度 Pin は 0 より大きくなければなりません"},
      {"Pin -infinite", WithConstants(1.5, 300, -kInf),
       "入射光の電力密度 Pin は有限の数でなければなりません"},
      {"n is checked before T", WithConstants(0, 0, 0),
       "理想係数 n は 0 より大きくなければなりません"},
      {"start infinite", WithSweep(-kInf, 1, 0.001),
       "掃引の開始電圧は有限の数でなければなりません"},
      {"end not a number", WithSweep(-0.2, kNaN, 0.001),
       "掃引の終了電圧は有限の数でなければなりません"},
      {"step zero", WithSweep(-0.2, 1, 0), "掃引の電圧刻みは 0 より大きくなければなりません"},
      {"step negative", WithSweep(1, -0.2, -0.001),
       "掃引の電圧刻みは 0 より大きくなければなりません"},
      {"step infinite", WithSweep(-0.2, 1, kInf), "掃引の電圧刻みは有限の数でなければなりません"},
      {"end below start", WithSweep(1, -0.2, 0.001),
       "掃引の終了電圧は開始電圧以上でなければなりません"},
      {"a million and one points", WithSweep(0, 1e6, 1),
       "掃引の点数は 1000000 以下でなければなりません"},
      {"a step the voltage absorbs never ends the grid", WithSweep(1, 2, 1e-17),
       "掃引の点数は 1000000 以下でなければなりません"},
  };
  // A call that returns normally adds a failure. Any exception other than ESettingError escapes
  // the loop and fails the test.
  for (const BadSettingCase& c : cases) {
    try {
      CheckRunSettings(c.settings);
      ADD_FAILURE() << c.why << ": no error";
    } catch (const ESettingError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.why;
    }
  }
}

struct CountCase {
  const char* why;
  SweepRange sweep;
  std::uint64_t points;
};

TEST(RunSettings, TheCountWalksTheGridAsTheSweepDoes) {
  // The last two cases test the edges of the count. For {0, 0.3, 0.1}, 0.1 + 0.1 + 0.1 gives
  // 0.30000000000000004, which passes 0.3, so only 0, 0.1 and 0.2 count: 3 points. Exactly
  // 1,000,000 points is still allowed.
  const CountCase cases[] = {
      {"the default grid", {}, 1200},
      {"start equals end: one point", {0.5, 0.5, 0.001}, 1},
      {"a step beyond the end: one point", {0, 1, 2}, 1},
      {"accumulated rounding decides the last point: 0.1 + 0.1 + 0.1 passes 0.3", {0, 0.3, 0.1}, 3},
      {"exactly a million points", {0, 999999, 1}, 1'000'000},
  };
  for (const CountCase& c : cases) {
    EXPECT_EQ(CountSweepPoints(c.sweep), c.points) << c.why;
    RunSettings settings;
    settings.sweep = c.sweep;
    // Every grid counted above must also pass the check, including the one at the limit.
    EXPECT_NO_THROW(CheckRunSettings(settings)) << c.why;
  }
  // The sweep itself, for grids small enough to run.
  for (const SweepRange& sweep : {SweepRange{}, SweepRange{0, 0.3, 0.1}, SweepRange{0.5, 0.5, 1}}) {
    CollectingSink sink;
    VoltageSweep().Run(CellModel(kInitialParameters), sink, sweep);
    // The sink receives the starting point ahead of the listed points, hence one more than the
    // count, with the first at the sweep's start.
    EXPECT_EQ(sink.points.size(), CountSweepPoints(sweep) + 1) << sweep.end;
    EXPECT_EQ(sink.points.front().V, sweep.start);
  }
  EXPECT_TRUE(RunSettings{}.IsDefault());
  // Any explicit grid, even a plausible one, is not the default.
  EXPECT_FALSE(WithSweep(-0.2, 1.2, 0.001).IsDefault());
}

struct ExactCase {
  const char* why;
  CellParameters parameters;
  RunSettings settings;
  // Stepping takes 1e-8 A per step, so reaching a start near 5 A would take about 5e8 steps.
  bool stepping;  // false where stepping would take minutes (5 A: 5e8 steps to start)
};

class RunSettingsSweep : public testing::TestWithParam<SearchMethod> {};

// Every listed current lies within the search's band of the exact root of the equation with
// the settings' constants, written out independently of CellModel.
TEST_P(RunSettingsSweep, ListedCurrentsFollowTheExactOperatingPointOfTheSettings) {
  RunSettings si;
  // The other constants stay at their defaults; only k and q take their exact SI values.
  si.constants = WithExactSiValues(si.constants);
  RunSettings hot = WithConstants(1.2, 320, 0.1);
  hot.sweep = {0, 0.75, 0.0025};
  RunSettings module = WithConstants(36 * 1.2, 300, 0.1);
  module.sweep = {0, 25, 0.05};
  const ExactCase cases[] = {
      {"the exact SI values of k and q", kInitialParameters, si, true},
      {"n 1.2 at 320 K over a coarser grid from 0 V", kInitialParameters, hot, true},
      {"n 2.5 at 250 K", kInitialParameters, WithConstants(2.5, 250, 0.1), true},
      {"36 cells in series: n 36 × 1.2, 156 cm², 0 V to 25 V",
       {156, 1e-10, 0.035, 0.5, 1000},
       module,
       false},
  };
  for (const ExactCase& c : cases) {
    SCOPED_TRACE(c.why);
    // Only the fast search runs the module case.
    if (GetParam() == SearchMethod::Stepping && !c.stepping) continue;
    ASSERT_NO_THROW(CheckRunSettings(c.settings));
    CollectingSink sink;
    VoltageSweep(GetParam())
        .Run(CellModel(c.parameters, c.settings.constants), sink, c.settings.sweep);
    ASSERT_EQ(sink.points.size(), CountSweepPoints(c.settings.sweep) + 1);
    // The loop starts at index 1, skipping the starting point; only listed points must meet the
    // 1e-7 A band.
    for (std::size_t i = 1; i < sink.points.size(); ++i) {
      const IvPoint& point = sink.points[i];
      const long double exact = ExactOperatingPoint(c.parameters, point.V, c.settings.constants);
      ASSERT_LE(std::fabs(static_cast<long double>(point.I) - exact), 1e-7L) << point.V;
    }
  }
}

// The lambda gives readable test names in place of numeric indices.
INSTANTIATE_TEST_SUITE_P(BothSearches, RunSettingsSweep,
                         testing::Values(SearchMethod::Stepping, SearchMethod::Fast),
                         [](const testing::TestParamInfo<SearchMethod>& method) {
                           return method.param == SearchMethod::Stepping ? "Stepping" : "Fast";
                         });

/// Lets the figure tracking follow a whole sweep, as the measurement run does.
struct TrackingSink final : SweepSink {
  // The sink holds a reference, so the FigureTracking must outlive it.
  FigureTracking& tracking;
  explicit TrackingSink(FigureTracking& t) : tracking(t) {}
  void OnStartingPoint(const IvPoint&) override {}
  // Only listed points reach the tracking; the starting point is dropped.
  void OnListedPoint(const IvPoint& point) override { tracking.TrackPoint(point); }
};

TEST(RunSettings, AnOpenCircuitBeyondOneVoltIsFoundBySweepingFurther) {
  CellParameters p = kInitialParameters;
  // A saturation density of 1e-15 raises Voc above 1 V, past the end of the default grid.
  p.Jo = 1e-15;
  const CellModel model(p);
  FigureTracking tracking;
  TrackingSink sink(tracking);

  // The default grid ends below the open circuit.
  tracking.StartRun();
  VoltageSweep().Run(model, sink);
  // No point of the default sweep crosses I = 0, so computing the figures throws.
  EXPECT_THROW(tracking.ComputeFigures(model), ECrossingNotFound);

  tracking.StartRun();
  VoltageSweep().Run(model, sink, {-0.2, 1.2, 0.001});
  const CellFigures f = tracking.ComputeFigures(model);
  const ModelConstants c;
  // Tolerances: the straight line through two points 1 mV apart meets I = 0 within 0.1 mV
  // of the curve; Isc is the mean of the currents 0.5 mV either side of 0 V, within the
  // search's band of the exact current at 0 V.
  const long double Voc = test::ExactOpenCircuitVoltage(p, c, 0.9, 1.2);
  EXPECT_NEAR(f.Voc, static_cast<double>(Voc), 1e-4);
  EXPECT_GT(f.Voc, 1.0);
  EXPECT_NEAR(f.Isc, static_cast<double>(ExactOperatingPoint(p, 0)), 2e-7);
  EXPECT_GT(f.Pmax, 0);
  EXPECT_GT(f.FF, 0.7);
  EXPECT_LT(f.FF, 0.9);
  // The efficiency must be Pmax divided by Pin 0.1 and area 0.5, as a percentage.
  EXPECT_NEAR(f.Eta, f.Pmax / 0.1 / 0.5 * 100, 1e-12);
  EXPECT_GT(f.Roc, 0);
  // Rsc must come out near the initial parameters' 50000 shunt resistance.
  EXPECT_NEAR(f.Rsc, 5e4, 1e3);
}

}  // namespace
}  // namespace solar
