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

/// Brackets at which an order of operations other than the documented one rounds to another
/// double: found by a search over random brackets, each expected figure computed outside
/// the program by the documented order with a 64-bit significand, rounded to double.
struct RoundingOrderCase {
  const char* why;
  IvPoint openBefore, openAfter, maxPower, shortBefore, shortAfter;
  double S;  ///< [cm²]
  double Voc, FF, Eta;
};

TEST(FigureTracking, FiguresKeepTheDocumentedOrderOfOperations) {
  const RoundingOrderCase cases[] = {
      {"Voc from Vafter, not Vbefore: the two ends of this wide bracket round differently",
       {0x1.62dbd1891d7abp-2, -0x1.aa21e494ec2c3p-11},
       {0x1.07ce5fd008198p-1, 0x1.9d3e99d25667p-13},
       {0x1.5e0a76b2bdd74p-1, -0x1.2132b5e34d9dap-8},
       {-0x1.0624dd2f1a9fcp-10, -0x1.77b8feaf088f3p-8},
       {0x1.0624dd2f1a9fcp-11, -0x1.39e62462cb8ccp-8},
       0x1.d88a16ae7da96p+2,
       0x1.ede711d17d573p-2,
       0x1.30578f44986f6p+0,
       0x1.a269fa4aed727p-2},
      {"Voc from Vafter, a second bracket",
       {0x1.14c3180a6b4edp-1, -0x1.f3d2e6c4a4ee5p-11},
       {0x1.77e5ae5c05f6ep-1, 0x1.9c9b9111df4ep-13},
       {0x1.3deb990d6c8d5p-1, -0x1.18aa8f008aa6ap-8},
       {-0x1.0624dd2f1a9fcp-10, -0x1.1dacb93a0f5fdp-8},
       {0x1.0624dd2f1a9fcp-11, -0x1.84efeac5f86d4p-8},
       0x1.f2180eeef680dp+2,
       0x1.66f0214b76f3dp-1,
       0x1.79578374d76f9p-1,
       0x1.5de2f23cbb763p-2},
      {"FF divides by Voc before Isc",
       {0x1.b93c70d850c69p-1, -0x1.71004c18429f4p-16},
       {0x1.b98179b0626a9p-1, 0x1.691ad4e1eeab1p-14},
       {0x1.81deaf9b86398p-1, -0x1.123c46912550bp-8},
       {-0x1.0624dd2f1a9fcp-10, -0x1.0a466069ddcfap-8},
       {0x1.0624dd2f1a9fcp-11, -0x1.45564248e511bp-8},
       0x1.91914a34b5c4ap-2,
       0x1.b94a7cfa3911ap-1,
       0x1.9f0d4fc7081a2p-1,
       0x1.0156d44dce32ap+3},
      {"FF divides by Voc before Isc, a second cell",
       {0x1.c9cabbb103b9cp-1, -0x1.23756b003a731p-14},
       {0x1.cabbe201c1a3ep-1, 0x1.54802ffcc0b1p-14},
       {0x1.51bec42b38e9ep-1, -0x1.0d9c4f1748455p-8},
       {-0x1.0624dd2f1a9fcp-10, -0x1.59283ed66525cp-8},
       {0x1.0624dd2f1a9fcp-11, -0x1.25cd92fece29cp-8},
       0x1.05eadf4c72a0ep+3,
       0x1.ca39f37587c6dp-1,
       0x1.3e78ff9a9edf4p-1,
       0x1.5384619e2c1a9p-2},
      {"Eta divides by Pin before S",
       {0x1.b80458e1395b6p-1, -0x1.6e193490bd8fdp-14},
       {0x1.b875c0c633d5ap-1, 0x1.5f778f286de02p-15},
       {0x1.6423fbe3aeff3p-1, -0x1.4375eab547b2ep-8},
       {-0x1.0624dd2f1a9fcp-10, -0x1.5283622da1d2fp-8},
       {0x1.0624dd2f1a9fcp-11, -0x1.22136852db498p-8},
       0x1.6da2c8bacd9fbp+0,
       0x1.b850f8cc5ab67p-1,
       0x1.aa32a5c62e4d6p-1,
       0x1.33ad23fa91c2p+1},
      {"Eta divides by Pin before S, a second cell",
       {0x1.cbae2f4ba5133p-1, -0x1.358afcbdbffabp-14},
       {0x1.cc2b6ecd6178fp-1, 0x1.6f62a8410f6fbp-14},
       {0x1.691944c32576cp-1, -0x1.2c4cec605acc5p-8},
       {-0x1.0624dd2f1a9fcp-10, -0x1.7c33f702e41f4p-8},
       {0x1.0624dd2f1a9fcp-11, -0x1.413948291d346p-8},
       0x1.ce23ff4b95daep+2,
       0x1.cbe7752924444p-1,
       0x1.58378bbaf3595p-1,
       0x1.ca498f422d9a1p-2},
  };
  for (const RoundingOrderCase& c : cases) {
    FigureTracking tracking;
    tracking.StartRun();
    // Both crossings and the record as a sweep would leave them: the short-circuit pair,
    // the point of greatest power, then the open-circuit pair.
    for (const IvPoint& p : {c.shortBefore, c.shortAfter, c.maxPower, c.openBefore, c.openAfter}) {
      tracking.TrackPoint(p);
    }
    CellParameters parameters = kInitialParameters;
    parameters.S = c.S;
    const CellFigures f = tracking.ComputeFigures(CellModel(parameters));
    EXPECT_EQ(f.Voc, c.Voc) << c.why;
    EXPECT_EQ(f.FF, c.FF) << c.why;
    EXPECT_EQ(f.Eta, c.Eta) << c.why;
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
