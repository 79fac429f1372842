#include "curve/fitted_cell.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "curve/measured_curve_reader.h"
#include "measure/measurement_listing.h"
#include "measure/number_text.h"
#include "support/golden_sets.h"
#include "support/separator_scope.h"

namespace solar {
namespace {

FittedParameter Value(double value, FitBound bound = FitBound::None) {
  FittedParameter p;
  p.value = value;
  p.bound = bound;
  return p;
}

CellFit Fit(double S, double Jo, double Jph, double Rs, double Rsh, double n) {
  CellFit fit;
  fit.S = Value(S);
  fit.S.fixed = true;
  fit.Jo = Value(Jo);
  fit.Jph = Value(Jph);
  fit.Rs = Value(Rs);
  fit.Rsh = Value(Rsh);
  fit.n = Value(n);
  return fit;
}

/// A cell's points from −0.2 V to 0.7 V, enough for the texts' and settings' rules: they
/// only look at the voltages and currents' extent.
std::vector<IvPoint> CellPoints(double Isc) {
  std::vector<IvPoint> points;
  for (int i = 0; i <= 9; ++i) {
    const double V = -0.2 + 0.1 * i;
    points.push_back({V, V < 0.55 ? -Isc : Isc * 0.5});
  }
  return points;
}

TEST(FittedCell, TextsAsTheFieldsTakeThem) {
  const test::SeparatorScope comma(',');
  const FittedCellTexts texts =
      TextsOfFit(Fit(0.5, 1.2345e-12, 0.0125, 10.5, 50000.25, 1.37), CellPoints(0.006));
  EXPECT_EQ(texts.S, "0,5");
  EXPECT_EQ(texts.Jo, "1,2345E-12");
  EXPECT_EQ(texts.Jph, "0,0125");
  EXPECT_EQ(texts.Rs, "10,5");
  EXPECT_EQ(texts.Rsh, "50000,25");
  EXPECT_EQ(texts.n, "1.37");  // settings read "." whatever the locale
  EXPECT_FALSE(texts.shuntStandIn);
}

struct StandInCase {
  const char* why;
  CellFit fit;
  std::vector<IvPoint> measured;
};

TEST(FittedCell, ShuntAtInfinityGetsARoundNegligibleStandIn) {
  std::vector<IvPoint> module;
  for (int i = 0; i <= 50; ++i) module.push_back({-1 + 0.5 * i, i < 45 ? -8.0 : 2.0});
  const StandInCase cases[] = {
      {"a cell of 6 mA", Fit(0.5, 1e-12, 0.012, 10, 0, 1.5), CellPoints(0.006)},
      {"a 10 A cell with Rs at 0", Fit(243, 1e-12, 0.04, 0, 0, 1.2), CellPoints(9.7)},
      {"a module to 24 V and 8 A", Fit(1, 1e-8, 8, 0.4, 0, 43), module},
  };
  for (const StandInCase& c : cases) {
    SCOPED_TRACE(c.why);
    CellFit fit = c.fit;
    fit.Rsh.bound = FitBound::Infinity;
    if (fit.Rs.value == 0) fit.Rs.bound = FitBound::Zero;
    const FittedCellTexts texts = TextsOfFit(fit, c.measured);
    EXPECT_TRUE(texts.shuntStandIn);
    const double Rsh = ParseReal(texts.Rsh);
    // A power of ten, as the text shows: "1E12".
    EXPECT_EQ(texts.Rsh, FormatReal(std::pow(10.0, std::round(std::log10(Rsh)))));
    const double Isc = fit.Jph.value * fit.S.value;
    double largestShare = 0;
    for (const IvPoint& p : c.measured) {
      largestShare = std::max(largestShare, std::fabs(p.V - p.I * fit.Rs.value) / Rsh / Isc);
    }
    EXPECT_LT(largestShare, 1e-9);
    EXPECT_GT(largestShare, 1e-12) << "far larger than needed: " << texts.Rsh;
  }
}

TEST(FittedCell, DefaultSweepWhereItCoversTheCurve) {
  RunSettings base;
  base.constants.T = 320;
  // A listing of the default grid reaches 0.999000000000001 V, just above 0.999 V.
  std::vector<IvPoint> listed = CellPoints(0.005);
  listed.push_back({0.999000000000001, 0.004});
  const RunSettings settings = SettingsOfFit(Fit(0.5, 1e-12, 0.01, 10, 50000, 1.37), listed, base);
  EXPECT_EQ(settings.sweep, SweepRange{});
  EXPECT_EQ(settings.constants.n, 1.37);
  EXPECT_EQ(settings.constants.T, 320);
}

struct SweepCase {
  const char* why;
  CellFit fit;
  std::vector<IvPoint> measured;
};

/// The open-circuit voltage [V] of the fitted cell without its shunt, n·k·T/q·ln(Jph/Jo + 1):
/// a high shunt lowers it by far less than the tolerance below.
double VocWithoutShunt(const CellFit& fit) {
  const ModelConstants c;
  return fit.n.value * c.k * c.T / c.q * std::log1p(fit.Jph.value / fit.Jo.value);
}

TEST(FittedCell, OwnSweepWhereTheDefaultFallsShort) {
  std::vector<IvPoint> module;  // 36 cells: to 25 V
  for (int i = 0; i <= 50; ++i) module.push_back({-0.5 + 0.5 * i, -0.035});
  std::vector<IvPoint> wideCell = CellPoints(0.005);
  wideCell.push_back({-0.9, -0.005});
  std::vector<IvPoint> hundredVolts;
  for (int i = 0; i <= 60; ++i) hundredVolts.push_back({2.0 * i, -10});
  const SweepCase cases[] = {
      {"a module of 36 cells", Fit(1, 1e-10, 0.035, 0.5, 1e6, 43.2), module},
      {"a cell measured down to -0.9 V", Fit(0.5, 1e-12, 0.01, 10, 50000, 1.5), wideCell},
      {"a cell whose Voc lies beyond 1 V: n 3", Fit(1, 1e-12, 0.01, 1, 1e6, 3), CellPoints(0.01)},
      {"a string to 120 V: a coarser step", Fit(1, 1e-10, 10, 0.5, 1e6, 200), hundredVolts},
  };
  for (const SweepCase& c : cases) {
    SCOPED_TRACE(c.why);
    const double Voc = VocWithoutShunt(c.fit);
    const RunSettings settings = SettingsOfFit(c.fit, c.measured, RunSettings{});
    const SweepRange& s = settings.sweep;
    double Vmin = 0, Vmax = 0;
    for (const IvPoint& p : c.measured) {
      Vmin = std::min(Vmin, p.V);
      Vmax = std::max(Vmax, p.V);
    }
    EXPECT_LT(s.start, Vmin);
    EXPECT_LT(s.start, 0);
    EXPECT_GT(s.end - s.step, std::max(Vmax, Voc));
    const std::uint64_t points = CountSweepPoints(s);
    EXPECT_LE(points, 100'001u);
    EXPECT_GE(points, 1'000u);
    // What the command line's --sweep FROM:TO:STEP reads back, bit for bit.
    for (const double x : {s.start, s.end, s.step, settings.constants.n}) {
      EXPECT_EQ(ParseReal(FormatReal(x), '.'), x) << FormatReal(x);
    }
    // The step is 1, 2 or 5 times a power of ten.
    const double mantissa = s.step / std::pow(10.0, std::floor(std::log10(s.step) + 1e-9));
    EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 ||
                std::fabs(mantissa - 5) < 1e-9)
        << s.step;
    EXPECT_NO_THROW(CheckRunSettings(settings));
    // The fitted cell's run over that grid forms all seven figures.
    const FittedCellRun run = RunFittedCell(TextsOfFit(c.fit, c.measured), settings);
    EXPECT_EQ(run.error, "");
    ASSERT_TRUE(run.values.has_value());
    EXPECT_NEAR(run.values->Voc, Voc, 0.02 * Voc);
  }
}

TEST(FittedCell, RunGivesTheGoldenFiguresAndListing) {
  const test::GoldenSet& golden = test::Golden("initial");
  FittedCellTexts texts{golden.texts[0], golden.texts[1], golden.texts[2],
                        golden.texts[3], golden.texts[4], "1.5"};
  MeasurementListing listing;
  const FittedCellRun run = RunFittedCell(texts, RunSettings{}, &listing);
  EXPECT_EQ(run.error, "");
  ASSERT_TRUE(run.texts.has_value());
  const ResultTexts& t = *run.texts;
  EXPECT_EQ((std::array<std::string, 7>{t.Isc, t.Voc, t.Pmax, t.FF, t.Eta, t.Roc, t.Rsc}),
            golden.results);
  EXPECT_EQ(listing.Text(), golden.listing);
  ASSERT_TRUE(run.values.has_value());
  EXPECT_EQ(FormatReal(run.values->Voc), golden.results[1]);
}

TEST(FittedCell, RunErrorsGoIntoTheOutcome) {
  const FittedCellRun notANumber =
      RunFittedCell({"0.5", "1E-12", "abc", "10", "50000", "1.5"}, RunSettings{});
  // In English, like the rest of the fit's report.
  EXPECT_EQ(notANumber.error, "'abc' is not a floating-point number");
  EXPECT_FALSE(notANumber.values.has_value());
  const FittedCellRun beyond =
      RunFittedCell({"0.5", "1E-15", "0.01", "10", "50000", "1.5"}, RunSettings{});
  EXPECT_EQ(beyond.error, "the open-circuit voltage lies outside the sweep");
  EXPECT_FALSE(beyond.texts.has_value());
  const FittedCellRun unreachable =
      RunFittedCell({"1", "1E-6", "0.03", "0", "50000", "1.5"}, RunSettings{});
  EXPECT_EQ(unreachable.error, "no operating point at 0.798000000000001 V");
}

struct FallbackCase {
  const char* why;
  CellFit fit;
  std::vector<IvPoint> measured;
  std::string error;      // what stays of the last run's error; empty where figures came
  const char* noteStart;  // the note's beginning, or nullptr for none
  Solver solver;          // of the run that gave the figures (or the last one tried)
  bool defaultSweep;
};

// The fitted cell's run is the fit's product: where the stepping search cannot run the
// default grid (Voc 0.4 V, no series resistance: a current beyond reach at 0.8 V), a grid
// around the curve; where nothing forms the figures, the error stays for the record.
TEST(FittedCell, ARunThatFailsOnTheDefaultGridFallsBackToOneThatForms) {
  CellFit reaching = Fit(1, 1e-6, 0.03, 0, 50000, 1.5);
  reaching.Rs.bound = FitBound::Zero;
  reaching.Voc = 0.3998;
  std::vector<IvPoint> upTo045;
  for (int i = 0; i <= 13; ++i) upTo045.push_back({-0.2 + 0.05 * i, -0.03});
  CellFit dark = Fit(1, 1e-12, -0.01, 10, 50000, 1.5);
  const FallbackCase cases[] = {
      {"an ordinary cell runs on the default grid", Fit(0.5, 1e-12, 0.01, 10, 50000, 1.5),
       CellPoints(0.005), "", nullptr, Solver::Stepping, true},
      {"the default grid reaches too far", reaching, upTo045, "",
       "the stepping search cannot run the default sweep (no operating point at "
       "0.798000000000001 V)",
       Solver::Stepping, false},
      {"a photocurrent below 0: no grid forms the figures", dark, CellPoints(0.005),
       "the open-circuit voltage lies outside the sweep", nullptr, Solver::Exact, false},
  };
  for (const FallbackCase& c : cases) {
    SCOPED_TRACE(c.why);
    MeasurementListing listing;
    listing.SetText({});
    const RunSettings settings = SettingsOfFit(c.fit, c.measured, RunSettings{});
    const FittedCellRun run =
        RunFittedCellOf(c.fit, TextsOfFit(c.fit, c.measured), c.measured, settings, &listing);
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(run.values.has_value(), c.error.empty());
    EXPECT_EQ(run.settings.solver, c.solver);
    EXPECT_EQ(run.settings.sweep == SweepRange{}, c.defaultSweep);
    if (c.noteStart != nullptr) {
      EXPECT_TRUE(run.note.starts_with(c.noteStart)) << run.note;
    } else {
      EXPECT_EQ(run.note, "");
    }
    // The listing holds the lines of the run that gave the figures, or none.
    EXPECT_EQ(listing.Text().empty(), !c.error.empty());
  }
}

}  // namespace
}  // namespace solar

namespace solar {
namespace {

// From a golden listing (written by an independent implementation of the listing rules)
// through the reader, the fit and the fitted cell's run, back to figures close to the
// golden ones: the listing's currents lie within 1e-7 A of the exact curve, so the fitted
// cell's figures may differ in their last digits only.
TEST(FittedCell, GoldenListingsFitBackToTheirFigures) {
  for (const test::GoldenSet& golden : test::GoldenSets()) {
    SCOPED_TRACE(golden.name);
    std::istringstream in(golden.listing);
    const MeasuredCurve curve = ReadMeasuredCurve(in, golden.name + ".listing");
    EXPECT_EQ(curve.sign, CurrentSign::Load);
    FitOptions options;
    options.S = ParseReal(golden.texts[0]);
    const CellFit fit = FitCell(curve.points, options);
    const FittedCellTexts texts = TextsOfFit(fit, curve.points);
    EXPECT_EQ(texts.S, golden.texts[0]);
    const FittedCellRun run = RunFittedCell(texts, SettingsOfFit(fit, curve.points, RunSettings{}));
    EXPECT_EQ(run.error, "");
    ASSERT_TRUE(run.values.has_value());
    const std::array<double, 7> got{run.values->Isc, run.values->Voc, run.values->Pmax,
                                    run.values->FF,  run.values->Eta, run.values->Roc,
                                    run.values->Rsc};
    // Tolerances per figure: the five from the curve itself are close; Roc and Rsc are
    // slopes of two neighbouring points, which the 1e-7 A band moves the most.
    const std::array<double, 7> relative{1e-5, 1e-5, 1e-5, 1e-5, 1e-5, 1e-2, 1e-2};
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(test::kGoldenResultNames[i]);
      const double want = ParseReal(golden.results[i]);
      EXPECT_NEAR(got[i], want, relative[i] * std::fabs(want));
    }
  }
}

}  // namespace
}  // namespace solar
