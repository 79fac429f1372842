#include "core/voltage_sweep.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "collecting_sink.h"
#include "core/error.h"
#include "core/extended.h"
#include "core/no_operating_point.h"
#include "core/operating_point_search.h"
#include "exact_operating_point.h"
#include "support/expect_throw_msg.h"

namespace solar {
namespace {

using test::CollectingSink;
using test::ExactOperatingPoint;
using test::kInitialParameters;

class VoltageSweepTest : public testing::TestWithParam<SearchMethod> {
 protected:
  CollectingSink Sweep(const CellParameters& p) {
    VoltageSweep sweep(GetParam());
    CollectingSink sink;
    sweep.Run(CellModel(p), sink);
    evaluations = sweep.Evaluations();
    return sink;
  }
  std::uint64_t evaluations = 0;
};

TEST_P(VoltageSweepTest, InitialParametersGiveTheDocumentedCharacteristic) {
  const CollectingSink sink = Sweep(kInitialParameters);
  ASSERT_EQ(sink.points.size(), 1201u);
  EXPECT_EQ(sink.startingPoints, 1);
  EXPECT_EQ(sink.points[0].V, -0.2);
  EXPECT_NEAR(sink.points[0].I, -0.005002999420, 1e-12);
  // The first search of the sweep accepts the starting trial current at once.
  EXPECT_EQ(sink.points[1], sink.points[0]);

  // The grid is accumulated, so its rounding shows: listed point j is points[j + 1].
  EXPECT_EQ(sink.points[200].V, -0.0009999999999998404);
  EXPECT_EQ(sink.points[201].V, 1.5959455978986625e-16);
  EXPECT_EQ(sink.points[1200].V, 0.999000000000001);
  const double end = static_cast<double>(Widen(sink.points[1200].V) + Widen(0.001));
  EXPECT_EQ(end, 1.0000000000000009);
  EXPECT_GT(end, 1.0);
  EXPECT_NEAR(sink.points[1200].I, 0.007166, 1e-6);
}

TEST_P(VoltageSweepTest, TwoRunsGiveTheSameBits) {
  const CollectingSink a = Sweep(kInitialParameters);
  const CollectingSink b = Sweep(kInitialParameters);
  ASSERT_EQ(a.points.size(), b.points.size());
  for (size_t i = 0; i < a.points.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.points[i].I),
              std::bit_cast<std::uint64_t>(b.points[i].I))
        << i;
  }
}

TEST_P(VoltageSweepTest, WithoutAreaTheCurrentsFollowTheResistors) {
  CellParameters p = kInitialParameters;
  p.S = 0;
  const CollectingSink sink = Sweep(p);
  ASSERT_EQ(sink.points.size(), 1201u);
  for (const IvPoint& point : sink.points) {
    EXPECT_NEAR(point.I, point.V / (10 + 50000), 1e-7) << point.V;
  }
}

TEST_P(VoltageSweepTest, NoShuntResistanceHandsOverNoPoint) {
  CellParameters p = kInitialParameters;
  p.Rsh = 0;
  CollectingSink sink;
  EXPECT_THROW_MSG(VoltageSweep(GetParam()).Run(CellModel(p), sink), EZeroDivide,
                   "0 による浮動小数点数除算");
  EXPECT_TRUE(sink.points.empty());
}

struct UnreachableCase {
  const char* why;
  CellParameters parameters;
  double voltage;       // [V] of the search that cannot end
  size_t pointsBefore;  // handed over before it
};

const UnreachableCase kUnreachableCases[] = {
    {"Rs 1000: the starting search steps over the whole band",
     {0.5, 1e-12, 0.01, 1000, 50000},
     -0.2,
     0},
    {"Jph -0.01: the starting search begins above the band",
     {0.5, 1e-12, -0.01, 10, 50000},
     -0.2,
     0},
    {"Rsh -50000: the operating point falls as the voltage rises",
     {0.5, 1e-12, 0.01, 10, -50000},
     -0.199,
     2},
};

TEST_P(VoltageSweepTest, ASearchThatCannotReachItsBandEndsTheRun) {
  for (const UnreachableCase& c : kUnreachableCases) {
    SCOPED_TRACE(c.why);
    VoltageSweep sweep(GetParam());
    CollectingSink sink;
    // The message names the voltage in its shortest round-trip form, so it names the
    // double exactly.
    EXPECT_THROW_MSG(sweep.Run(CellModel(c.parameters), sink), ENoOperatingPoint,
                     "電圧 " + std::string(c.voltage == -0.2 ? "-0.2" : "-0.199") +
                         " V で動作点が見つかりません");
    EXPECT_EQ(sink.points.size(), c.pointsBefore);
    // It ends at once, not after the search's step bound.
    EXPECT_LT(sweep.Evaluations(), 1'000'000u);
  }
}

INSTANTIATE_TEST_SUITE_P(BothSearches, VoltageSweepTest,
                         testing::Values(SearchMethod::Stepping, SearchMethod::Fast),
                         [](const testing::TestParamInfo<SearchMethod>& method) {
                           return method.param == SearchMethod::Stepping ? "Stepping" : "Fast";
                         });

TEST(VoltageSweep, TheSteppingSearchTakesAboutOnePointSevenMillionEvaluations) {
  VoltageSweep sweep(SearchMethod::Stepping);
  CollectingSink sink;
  sweep.Run(CellModel(kInitialParameters), sink);
  // About 500,000 steps for the starting search (0.005 A / 1e-8 A) and 1.2 million for the
  // rise of the current over the sweep.
  EXPECT_GT(sweep.Evaluations(), 1'650'000u);
  EXPECT_LT(sweep.Evaluations(), 1'750'000u);
}

TEST(VoltageSweep, EveryListedCurrentLiesNearTheExactOperatingPoint) {
  VoltageSweep sweep(SearchMethod::Stepping);
  CollectingSink sink;
  sweep.Run(CellModel(kInitialParameters), sink);
  for (size_t i = 1; i < sink.points.size(); ++i) {
    const IvPoint& point = sink.points[i];
    const long double exact = ExactOperatingPoint(kInitialParameters, point.V);
    EXPECT_LE(std::fabs(Widen(point.I) - exact), 1e-7L) << point.V;
  }
}

struct SearchEndCase {
  const char* why;
  double trial;  // [A] where the search starts
  SearchDirection direction;
  unsigned long long maxSteps;
};

TEST(OperatingPointSearch, EndsWhenAStepCannotMoveTheTrialCurrentOrTheBoundIsReached) {
  const CellModel model(kInitialParameters);
  const SearchEndCase cases[] = {
      {"at 1e9 A a step of 1e-8 A is absorbed by the magnitude", 1e9, SearchDirection::Down,
       kMaxStepsPerSearch},
      {"the bound stops a search that would need more steps", 0, SearchDirection::Down, 1000},
  };
  for (const SearchEndCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_THROW_MSG(OperatingPointSearch(model, 0, c.trial, c.direction, c.maxSteps),
                     ENoOperatingPoint, "電圧 0 V で動作点が見つかりません");
  }
}

// With Rsh < 0 the residual moves strictly one way only while the model's terms round
// finely: here a photocurrent near 1e12 A and a shunt term cancelling it round by more than a
// step, and a search that starts above its band still reaches it.
TEST(OperatingPointSearch, DoesNotGiveUpWhereLargeTermsRoundByMoreThanAStep) {
  const CellModel model(
      {1, 0, 953066325553.85718, 1.0492449194644121e-13, -2.0984898389288242e-13});
  const double start = model.ModelCurrent(-0.2, 0);
  ASSERT_GT(start, 1e-7) << "the search starts above its band";
  const SearchResult r = OperatingPointSearch(model, -0.2, 0, SearchDirection::Down);
  EXPECT_EQ(r.evaluations, 8u);
  double seventhStep = 0;
  for (int i = 0; i < 7; ++i) seventhStep = static_cast<double>(Widen(seventhStep) - Widen(1e-8));
  EXPECT_EQ(r.trial, seventhStep);
}

TEST(OperatingPointSearch, AcceptsTheFirstEvaluationInsideTheBandWithoutAStep) {
  const CellModel model(kInitialParameters);
  const double f = model.ModelCurrent(-0.2, -0.005003);
  const SearchResult r = OperatingPointSearch(model, -0.2, f, SearchDirection::Up);
  EXPECT_EQ(r.evaluations, 1u);
  EXPECT_EQ(r.trial, f);
}

}  // namespace
}  // namespace solar
