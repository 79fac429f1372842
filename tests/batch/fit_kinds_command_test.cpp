// solar-iv-measure --fit on every kind of curve a lab measures, through the real program:
// each curve with its expected outcome, its RMSE against an independent dense search over
// n, and the printed command line run again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/exact_current.h"
#include "fit/cell_fit.h"
#include "support/command_process.h"
#include "support/scratch_directory.h"
#include "support/synthetic_curve.h"

namespace solar {
namespace {

using Json = nlohmann::json;
using test::Outcome;

const test::SyntheticCell kCell{{1, 1e-11, 0.03, 3, 5000}, 1.4};

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

/// The lowest RMSE [A] of fits with n held at 41 values from half to twice `n`: a search
/// for the optimum that shares nothing with the free fit's starts.
double DenseSearchRmse(const std::vector<IvPoint>& curve, double n, const FitOptions& base) {
  double best = HUGE_VAL;
  for (int k = 0; k <= 40; ++k) {
    FitOptions held = base;
    held.fixedN = n * std::pow(2.0, (k - 20) / 20.0);
    try {
      best = std::min(best, FitCell(curve, held).rmse);
    } catch (const FitError&) {
    }
  }
  return best;
}

struct CommandCase {
  const char* name;
  std::function<std::vector<IvPoint>()> curve;  // in A, this program's sign
  std::vector<std::string> options;
  bool figures;         // the fitted cell's seven figures are there
  const char* warning;  // a part of a warning the record must hold, or nullptr
  bool dark = false;
  /// The file's text; the curve as "V,I" CSV where empty.
  std::function<std::string(const std::vector<IvPoint>&)> file = {};
  double S = 1;  // the area the fit is told [cm²]
};

std::vector<IvPoint> EndingAtVoc() {
  const double Voc = test::TrueVoc(kCell);
  std::vector<IvPoint> curve = test::SyntheticCurve(kCell, -0.2, Voc, 26, 3e-6, 2);
  curve.back() = {Voc, 0.0};
  return curve;
}

// Dark curves with 0.1 % noise of each current.
std::vector<IvPoint> Dark(double from, std::uint64_t seed) {
  test::SyntheticCell dark = kCell;
  dark.p.Jph = 0;
  std::vector<IvPoint> curve = test::SyntheticCurve(dark, from, 0.8, 60);
  std::mt19937_64 engine(seed);
  std::normal_distribution<double> noise(0, 1e-3);
  for (IvPoint& p : curve) p.I *= 1 + noise(engine);
  return curve;
}

/// A forward sweep and then a reverse one of a cell whose n has moved between them; the
/// fit takes the last, the curve's own points.
std::vector<IvPoint> ForwardAndReverse() {
  return test::SyntheticCurve(kCell, -0.2, 0.85, 40, 3e-6, 11);
}
std::string TwoSweepsFile(const std::vector<IvPoint>& last) {
  test::SyntheticCell earlier = kCell;
  earlier.n = 1.5;
  const std::string text = test::CsvOf(test::SyntheticCurve(earlier, -0.2, 0.85, 40, 3e-6, 12));
  const std::string reverse = test::CsvOf(std::vector<IvPoint>(last.rbegin(), last.rend()));
  return text + reverse.substr(reverse.find('\n') + 1);
}

/// The current as a density in mA/cm² of a 2 cm² cell.
std::string DensityFile(const std::vector<IvPoint>& points) {
  std::string text = "V,J (mA/cm2)\n";
  char line[96];
  for (const IvPoint& p : points) {
    std::snprintf(line, sizeof line, "%.17g,%.17g\n", p.V, p.I * 1000 / 2);
    text += line;
  }
  return text;
}

/// A European spreadsheet's: ";" between the fields, "," in the numbers, mA, the
/// generator's sign.
std::string EuropeanFile(const std::vector<IvPoint>& points) {
  std::string text = "Spannung [V];Strom [mA]\n";
  char line[96];
  for (const IvPoint& p : points) {
    std::snprintf(line, sizeof line, "%.17g;%.17g\n", p.V, -p.I * 1000);
    std::string l = line;
    std::replace(l.begin(), l.end(), '.', ',');
    text += l;
  }
  return text;
}

std::vector<IvPoint> NoRsReachingFar() {
  // Voc 0.4 V without series resistance: the default grid's 1 V is beyond the stepping
  // search's reach, so the fitted cell must run on a grid of its own.
  const test::SyntheticCell cell{{1, 1e-6, 0.03, 0, 50000}, 1.5};
  return test::SyntheticCurve(cell, -0.2, 0.45, 40);
}

std::vector<IvPoint> NoShunt(std::uint64_t seed) {
  const test::SyntheticCell cell{{1, 1e-11, 0.03, 3, HUGE_VAL}, 1.4};
  return test::SyntheticCurve(cell, -0.2, 0.8, 26, 3e-6, seed);
}

/// The first seed whose curve without a shunt has an optimum with 1/Rsh inside, within its
/// error of 0.
std::vector<IvPoint> RshBarelyDetermined() {
  for (std::uint64_t seed = 1;; ++seed) {
    const std::vector<IvPoint> curve = NoShunt(seed);
    const CellFit fit = FitCell(curve);
    if (fit.Rsh.bound == FitBound::None && *fit.Rsh.stdError >= fit.Rsh.value) return curve;
  }
}

std::vector<IvPoint> ThreeOutliers() {
  std::vector<IvPoint> curve = test::SyntheticCurve(kCell, -0.2, 0.85, 100, 3e-6, 8);
  for (const std::size_t k : {20u, 55u, 80u}) curve[k].I += 3e-4;
  return curve;
}

std::vector<IvPoint> CapacitorTracer() {
  const ExactCurrent model(test::CircuitOf(kCell));
  std::vector<IvPoint> curve;
  std::mt19937_64 engine(5);
  std::normal_distribution<double> noise(0, 3e-6);
  for (int k = 0; k < 40; ++k) {
    const double V = 0.82 * std::pow(k / 39.0, 2.5);
    curve.push_back({V, model(V) + noise(engine)});
  }
  return curve;
}

class FitKindsCommandTest : public testing::Test {
 protected:
  Outcome Run(const std::vector<std::string>& args) {
    return test::RunCommand(args, capture_.Path());
  }

  test::ScratchDirectory capture_;
  test::ScratchDirectory work_;
};

TEST_F(FitKindsCommandTest, EveryCurveFitsAtTheLowestRmseAndItsCommandRuns) {
  const CommandCase cases[] = {
      {"default grid beyond reach",
       NoRsReachingFar,
       {},
       true,
       "the stepping search cannot run the default sweep"},
      {"Rsh barely determined",
       RshBarelyDetermined,
       {},
       true,
       "the curve barely determines Rsh: 1/Rsh = "},
      {"three outliers, linear", ThreeOutliers, {}, true, " points lie beyond 5 robust σ"},
      {"three outliers, soft-l1",
       ThreeOutliers,
       {"--loss", "soft-l1"},
       true,
       "3 points lie beyond 5 robust σ"},
      {"three outliers, cauchy", ThreeOutliers, {"--loss", "cauchy"}, true, nullptr},
      {"three outliers, huber", ThreeOutliers, {"--loss", "huber"}, true, nullptr},
      {"capacitor tracer", CapacitorTracer, {}, true, nullptr},
      {"starts at 0.05 V",
       [] { return test::SyntheticCurve(kCell, 0.05, 0.85, 30, 3e-6, 6); },
       {},
       true,
       "no point lies at or below 0 V"},
      {"ends at (Voc, 0 A)", EndingAtVoc, {}, true, nullptr},
      {"ends short at 0.9 Voc",
       [] { return test::SyntheticCurve(kCell, -0.2, 0.9 * test::TrueVoc(kCell), 30, 3e-6, 3); },
       {},
       true,
       " × the fitted Voc: Voc is extrapolated"},
      {"dark, forward only", [] { return Dark(0, 1); }, {}, false, nullptr, true},
      {"dark, reverse bias, seed 2", [] { return Dark(-0.5, 2); }, {}, false, nullptr, true},
      {"dark, reverse bias, seed 3", [] { return Dark(-0.5, 3); }, {}, false, nullptr, true},
      {"dark, reverse bias, seed 4", [] { return Dark(-0.5, 4); }, {}, false, nullptr, true},
      {"dark, told", [] { return Dark(0, 5); }, {"--dark"}, false, nullptr, true},
      {"forward and reverse sweep",
       ForwardAndReverse,
       {},
       true,
       "so the cell shows hysteresis",
       false,
       TwoSweepsFile},
      {"density in mA/cm²",
       [] { return test::SyntheticCurve(kCell, -0.2, 0.85, 30, 3e-6, 13); },
       {"--S", "2"},
       true,
       nullptr,
       false,
       DensityFile,
       2},
      {"; and , decimals",
       [] { return test::SyntheticCurve(kCell, -0.2, 0.85, 30, 3e-6, 14); },
       {},
       true,
       nullptr,
       false,
       EuropeanFile},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<IvPoint> curve = c.curve();
    test::WriteBytes("curve.csv", c.file ? c.file(curve) : test::CsvOf(curve));
    std::vector<std::string> args{"--fit", "--format", "json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("curve.csv");
    const Outcome r = Run(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const Json j = Json::parse(r.out);
    EXPECT_TRUE(j["error"].is_null()) << j["error"];
    EXPECT_EQ(j["figures"]["Voc"].is_null(), !c.figures) << j["figures"];
    EXPECT_EQ(j.contains("figuresError"), !c.figures);
    EXPECT_EQ(j["dark"], c.dark);
    if (c.dark) {
      EXPECT_EQ(j["figuresError"], "a dark curve: the cell delivers no power");
      EXPECT_EQ(j["parameters"]["Jph"]["value"], 0);
      EXPECT_EQ(j["parameters"]["Jph"]["fixed"], true);
      EXPECT_TRUE(j["command"].is_null());
      EXPECT_NEAR(j["parameters"]["n"]["value"].get<double>(), kCell.n, 0.03 * kCell.n);
      EXPECT_NEAR(j["parameters"]["Rs"]["value"].get<double>(), kCell.p.Rs, 0.03 * kCell.p.Rs);
    }
    if (c.warning != nullptr) {
      const auto& w = j["warnings"];
      EXPECT_TRUE(std::any_of(w.begin(), w.end(), [&](const Json& s) {
        return s.get<std::string>().find(c.warning) != std::string::npos;
      })) << w;
    }
    // The linear loss's RMSE is the least there is.
    if (c.options.empty() || c.options[0] != "--loss") {
      FitOptions options;
      options.S = c.S;
      if (c.dark) options.dark = true;
      const double rmse = j["rmse"].get<double>();
      const double dense =
          DenseSearchRmse(curve, j["parameters"]["n"]["value"].get<double>(), options);
      EXPECT_LE(rmse, dense * (1 + 1e-9));
    } else {
      EXPECT_EQ(j["loss"], c.options[1]);
    }
    if (c.dark) continue;  // no fitted cell's run, no command
    // The printed command runs, and gives the figures the record holds.
    std::vector<std::string> again = Words(j["command"].get<std::string>());
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.front(), "solar-iv-measure");
    again.erase(again.begin());
    again.insert(again.begin(), {"--format", "json"});
    const Outcome rerun = Run(again);
    EXPECT_EQ(rerun.status, 0) << rerun.out << rerun.err;
    if (c.figures && rerun.status == 0) {
      const Json figures = Json::parse(rerun.out);
      for (const char* name : {"Isc", "Voc", "Pmax", "FF", "Eta", "Roc", "Rsc"})
        EXPECT_EQ(figures[name]["text"], j["figures"][name]["text"]) << name;
    }
  }
}

// A flasher's module: n of the string without --cells, with a warning that says so and
// none that the current may be in mA; n per cell with it, at the lowest RMSE a dense search
// over n per cell finds. The curves are made here, so that no rule fits one file.
TEST_F(FitKindsCommandTest, AModuleGivesNPerCellWithCells) {
  struct Module {
    std::size_t cells;
    test::SyntheticCell cell;  // n of the string
  };
  const Module modules[] = {
      {60, {{243, 4e-14, 0.037, 0.3, 400}, 1.1 * 60}},
      {36, {{156, 2e-12, 0.035, 0.5, 300}, 1.3 * 36}},
  };
  for (const Module& m : modules) {
    SCOPED_TRACE(m.cells);
    const std::vector<IvPoint> curve =
        test::SyntheticCurve(m.cell, -1, 0.75 * static_cast<double>(m.cells), 80,
                             1e-4 * m.cell.p.Jph * m.cell.p.S, m.cells);
    test::WriteBytes("module.csv", test::CsvOf(curve));
    const std::string S = std::to_string(m.cell.p.S);
    const Outcome plain = Run({"--fit", "--format", "json", "--S", S, "module.csv"});
    ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
    const Json j = Json::parse(plain.out);
    const std::string warnings = j["warnings"].dump();
    EXPECT_NE(warnings.find("suggests a module of about"), std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("may be in mA"), std::string::npos) << warnings;
    EXPECT_FALSE(j.contains("cells"));

    const Outcome counted = Run(
        {"--fit", "--format", "json", "--S", S, "--cells", std::to_string(m.cells), "module.csv"});
    ASSERT_EQ(counted.status, 0) << counted.out << counted.err;
    const Json c = Json::parse(counted.out);
    EXPECT_EQ(c["cells"], m.cells);
    const double perCell = m.cell.n / static_cast<double>(m.cells);
    EXPECT_NEAR(c["parameters"]["n"]["value"].get<double>(), perCell, 0.01 * perCell);
    EXPECT_EQ(c["warnings"].dump().find("suggests a module"), std::string::npos);
    FitOptions options;
    options.S = m.cell.p.S;
    options.cells = m.cells;
    EXPECT_LE(c["rmse"].get<double>(), DenseSearchRmse(curve, perCell, options) * (1 + 1e-9));
    // The string's n, as one cell, runs the module's curve.
    EXPECT_NEAR(c["figures"]["Voc"]["value"].get<double>(),
                j["figures"]["Voc"]["value"].get<double>(),
                1e-6 * j["figures"]["Voc"]["value"].get<double>());
  }
}

// One wild reading anywhere, of any size, on a clean 100-point curve: every robust loss
// keeps n within 1 % of the clean curve's; the linear loss either names the reading or
// refuses the curve, and never reports an impossible cell.
TEST_F(FitKindsCommandTest, OneGrossReadingMovesNByLessThanOnePercentUnderEachRobustLoss) {
  const std::vector<IvPoint> clean = test::SyntheticCurve(kCell, -0.2, 0.85, 100, 3e-6, 8);
  const double n0 = FitCell(clean).n.value;
  for (const double reading : {1.0, 10.0, 100.0, 1e6, -1.0}) {
    for (const int at : {20, 38, 60, 80}) {
      std::vector<IvPoint> curve = clean;
      curve[static_cast<std::size_t>(at)].I = reading;
      test::WriteBytes("wild.csv", test::CsvOf(curve));
      for (const char* loss : {"linear", "soft-l1", "cauchy", "huber"}) {
        SCOPED_TRACE(std::string(loss) + " " + std::to_string(reading) + " A at point " +
                     std::to_string(at));
        // The sign given: the reader tells it by the covariance of I with V, which a wild
        // reading of amperes turns.
        const Outcome r =
            Run({"--fit", "--format", "json", "--sign", "load", "--loss", loss, "wild.csv"});
        const Json j = Json::parse(r.out);
        if (std::string(loss) != "linear") {
          ASSERT_EQ(r.status, 0) << r.out;
          EXPECT_NEAR(j["parameters"]["n"]["value"].get<double>(), n0, 0.01 * n0);
          continue;
        }
        if (r.status != 0) {
          EXPECT_FALSE(j["error"].is_null());
          continue;
        }
        const double n = j["parameters"]["n"]["value"].get<double>();
        EXPECT_TRUE(n >= 0.5 && n <= 10) << n;
        EXPECT_GE(j["outliers"].size(), 1u) << j["warnings"];
      }
    }
  }
}

TEST_F(FitKindsCommandTest, UnknownLossIsAUsageError) {
  test::WriteBytes("curve.csv", test::CsvOf(test::SyntheticCurve(kCell, -0.2, 0.75, 30)));
  const Outcome r = Run({"--fit", "--loss", "square", "curve.csv"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("--loss: 'square' is none of linear, soft-l1, cauchy and huber"),
            std::string::npos)
      << r.err;
  const Outcome notFit = Run({"--loss", "huber", "1", "1E-12", "0.01", "10", "50000"});
  EXPECT_EQ(notFit.status, 2);
  EXPECT_NE(notFit.err.find("--loss is for --fit"), std::string::npos) << notFit.err;
}

}  // namespace
}  // namespace solar
