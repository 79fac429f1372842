#include "core/figure_tracking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "collecting_sink.h"
#include "core/crossing_not_found.h"
#include "core/delivered_power.h"
#include "core/error.h"
#include "core/voltage_sweep.h"
#include "support/expect_throw_msg.h"

namespace solar {
namespace {

using test::kInitialParameters;

/// Lets the figure tracking follow a whole sweep, as the measurement run does.
struct TrackingSink final : SweepSink {
  FigureTracking& tracking;
  explicit TrackingSink(FigureTracking& t) : tracking(t) {}
  void OnStartingPoint(const IvPoint&) override {}
  void OnListedPoint(const IvPoint& point) override { tracking.TrackPoint(point); }
};

CellFigures Measure(FigureTracking& tracking, const CellParameters& p) {
  const CellModel model(p);
  tracking.StartRun();
  TrackingSink sink(tracking);
  VoltageSweep().Run(model, sink);
  return tracking.ComputeFigures(model);
}

TEST(FigureTracking, InitialParametersGiveTheDocumentedFigures) {
  FigureTracking tracking;
  const CellFigures f = Measure(tracking, kInitialParameters);
  // Tolerances: the figures are known to four or five digits.
  EXPECT_NEAR(f.Isc, -4.999e-3, 1e-6);
  EXPECT_NEAR(f.Voc, 0.8928, 1e-4);
  EXPECT_NEAR(f.Pmax, 3.454e-3, 1e-6);
  EXPECT_NEAR(f.FF, 0.7739, 1e-4);
  EXPECT_NEAR(f.Eta, 6.907, 1e-3);
  EXPECT_NEAR(f.Roc, 17.81, 1e-2);
  EXPECT_NEAR(f.Rsc, 5.001e4, 1);
  // The brackets lie where the document of the characteristic puts them.
  EXPECT_EQ(tracking.ShortCircuit.Vafter, 1.5959455978986625e-16);
  EXPECT_NEAR(tracking.ShortCircuit.Vbefore, -0.001, 1e-15);
  EXPECT_NEAR(tracking.OpenCircuit.Vbefore, 0.892, 1e-12);
  EXPECT_NEAR(tracking.OpenCircuit.Vafter, 0.893, 1e-12);
  EXPECT_NEAR(tracking.MaxPower.Vmp, 0.732, 1e-12);
  EXPECT_NEAR(tracking.MaxPower.Imp, -4.718e-3, 1e-6);

  // A second run in the same tracking gives the same figures, bit for bit.
  const CellFigures again = Measure(tracking, kInitialParameters);
  EXPECT_EQ(again.Voc, f.Voc);
  EXPECT_EQ(again.FF, f.FF);
  EXPECT_EQ(again.Rsc, f.Rsc);
}

TEST(FigureTracking, AnOpenCircuitBeyondTheSweepIsReportedNotTakenFromAnEarlierRun) {
  CellParameters dark = kInitialParameters;
  dark.Jo = 1e-15;  // the current stays negative up to 0.999 V
  for (const bool afterAGoodRun : {false, true}) {
    FigureTracking tracking;
    if (afterAGoodRun) Measure(tracking, kInitialParameters);
    EXPECT_THROW_MSG(Measure(tracking, dark), ECrossingNotFound,
                     "開放電圧が掃引範囲内にありません");
  }
}

struct BracketCase {
  const char* why;
  std::vector<IvPoint> points;
  const char* message;
};

TEST(FigureTracking, EveryCrossingMustBeBracketedByPointsOfThisRun) {
  const BracketCase cases[] = {
      {"the current is never negative: no before-pair for the open circuit",
       {{-0.2, 0.001}, {0.0, 0.002}, {0.1, 0.003}},
       "開放電圧が掃引範囲内にありません"},
      {"the voltage is never negative: no before-pair for the short circuit",
       {{0.1, -0.002}, {0.2, 0.001}},
       "短絡電流が掃引範囲内にありません"},
      {"the voltage never turns non-negative",
       {{-0.2, -0.002}, {-0.1, 0.001}},
       "短絡電流が掃引範囲内にありません"},
  };
  const CellModel model(kInitialParameters);
  for (const BracketCase& c : cases) {
    FigureTracking tracking;
    Measure(tracking, kInitialParameters);  // leaves pairs an unguarded tracker would reuse
    tracking.StartRun();
    for (const IvPoint& p : c.points) tracking.TrackPoint(p);
    SCOPED_TRACE(c.why);
    EXPECT_THROW_MSG(tracking.ComputeFigures(model), ECrossingNotFound, c.message);
  }
}

TEST(FigureTracking, AZeroCurrentAfterTheCrossingIsTheOpenCircuitVoltage) {
  for (const double zero : {0.0, -0.0}) {
    FigureTracking tracking;
    tracking.StartRun();
    for (const IvPoint& p : {IvPoint{-0.1, -0.003}, IvPoint{0.1, -0.002}, IvPoint{0.5, zero}}) {
      tracking.TrackPoint(p);
    }
    EXPECT_EQ(tracking.ComputeFigures(CellModel(kInitialParameters)).Voc, 0.5);
  }
}

TEST(MaxPowerPoint, ALaterPointOfEqualPowerReplacesTheRecord) {
  MaxPowerPoint record;
  record.Update({0.5, -0.004});  // 2 mW
  record.Update({0.4, -0.005});  // 2 mW again
  record.Update({0.3, -0.001});  // less
  EXPECT_EQ(record.Vmp, 0.4);
  EXPECT_EQ(record.Imp, -0.005);
  EXPECT_EQ(record.Pmax, 0.4 * 0.005);
}

TEST(FigureTracking, PmaxIsTheGreatestDeliveredPowerOfTheListedPoints) {
  // Searched here over every listed point, apart from the record's own comparison: the
  // points file of a study writes DeliveredPower per point, and its greatest value must be
  // the Pmax of the same run bit for bit.
  for (const CellParameters& p :
       {kInitialParameters, CellParameters{1.3, 3e-11, 0.034, 0.7, 800}}) {
    FigureTracking tracking;
    const CellFigures f = Measure(tracking, p);
    test::CollectingSink points;
    VoltageSweep().Run(CellModel(p), points);
    double greatest = 0;
    for (std::size_t i = 1; i < points.points.size(); ++i) {  // [0] is the starting point
      greatest = std::max(greatest, DeliveredPower(points.points[i]));
    }
    EXPECT_EQ(f.Pmax, greatest);
    EXPECT_EQ(f.Pmax, DeliveredPower({tracking.MaxPower.Vmp, tracking.MaxPower.Imp}));
  }
}

struct FaultCase {
  const char* why;
  std::vector<IvPoint> points;
  double S;  // [cm²]
  const char* message;
};

TEST(FigureTracking, FaultsOfTheArithmeticEndTheComputation) {
  const FaultCase cases[] = {
      {"Rsc: both currents around V = 0 are equal",
       {{-0.1, -0.002}, {0.1, -0.002}, {0.5, 0.001}},
       0.5,
       "0 による浮動小数点数除算"},
      {"FF: Voc is 0 and no point delivered power",
       {{-0.1, -0.001}, {0.0, 0.0}},
       0.5,
       "不正な浮動小数点数演算命令"},
      {"Eta: no area and no power is 0 / 0",
       {{-0.1, -0.002}, {0.1, 0.001}},
       0,
       "不正な浮動小数点数演算命令"},
  };
  for (const FaultCase& c : cases) {
    FigureTracking tracking;
    tracking.StartRun();
    for (const IvPoint& p : c.points) tracking.TrackPoint(p);
    CellParameters p = kInitialParameters;
    p.S = c.S;
    SCOPED_TRACE(c.why);
    EXPECT_THROW_MSG(tracking.ComputeFigures(CellModel(p)), Error, c.message);
  }
}

}  // namespace
}  // namespace solar
