// solar-iv-measure --fit, end to end, for the reading of the files labs measure: each file
// through the real program, its record's points and reader's words, or the reader's error.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/command_process.h"
#include "support/scratch_directory.h"
#include "support/synthetic_curve.h"
#include "support/text_lines.h"

namespace solar {
namespace {

using Json = nlohmann::json;

/// A 1 cm² cell, Isc about 35 mA and Voc about 0.6 V; Jph 0 for a dark one.
test::SyntheticCell Cell(double Jph = 0.035) {
  test::SyntheticCell cell;
  // Only Jph varies between calls: Cell(0) gives the dark cell that the two dark cases read, and
  // the default 0.035 gives about 35 mA from a 1 cm² cell.
  cell.p = {1, 1e-10, Jph, 0.5, 500};
  cell.n = 1.4;
  return cell;
}

/// Lines "V<sep>I" in the generator's sign if asked, the current scaled, "," decimals if asked.
std::string Rows(const std::vector<IvPoint>& points, const char* between, double scale,
                 bool generator, bool decimalComma = false) {
  std::string text;
  char line[96];
  for (const IvPoint& p : points) {
    // With generator true, the current's sign is flipped before scaling. The scale turns amperes
    // into the file's unit: 1000 gives mA, 1e6 gives uA, and 500 gives mA/cm² for the 2 cm² that
    // --S 2 states (0.035 A × 1000 / 2 = 17.5).
    std::snprintf(line, sizeof line, "%.6f%s%.9g\n", p.V, between,
                  (generator ? -p.I : p.I) * scale);
    // Every '.' of the formatted line becomes ','. The loop stops at the terminating NUL and does
    // nothing when decimalComma is false, so such a table needs another field separator (the ','
    // case uses ';').
    for (char* c = line; decimalComma && *c != 0; ++c) *c = *c == '.' ? ',' : *c;
    text += line;
  }
  return text;
}

// One file the command reads and what its JSON record must show. Cases that stop before Isc and
// Voc leave both at 0, which skips the check of the fitted figures.
struct ReadingCase {
  const char* why;
  std::string text;
  std::vector<std::string> options;
  // The number of points the record must report; left unchecked when error is set.
  std::size_t points;
  std::string warning;  ///< one of the reader's, in the record's warnings; empty for none
  std::string error;    ///< the reader's error, which fails the file; empty for none
  /// The fitted Isc [mA] and Voc [V] the file's cell has, within 1 %, where given: a unit
  /// read wrong would move them by a factor of 1000.
  double Isc = 0;
  double Voc = 0;
};

/// The points with their voltages scaled, as a file in mV writes them.
std::vector<IvPoint> ScaledVoltages(std::vector<IvPoint> points, double scale) {
  // The vector is taken by value, so the caller's points stay in volts; a scale of 1000 writes
  // 0.65 V as 650.
  for (IvPoint& p : points) p.V *= scale;
  return points;
}

/// A text of `count` lines of `length` bytes each, the first of them "#" comments.
std::string Comments(int count, std::size_t length) {
  std::string text;
  // Each line holds exactly `length` bytes before its newline: the "#" and length - 1 'c's.
  for (int k = 0; k < count; ++k) text += "#" + std::string(length - 1, 'c') + "\n";
  return text;
}

/// An electrochemistry workstation's preamble of `lines` lines of its settings, some of
/// them numbers, before its header.
std::string Preamble(int lines) {
  std::string text = "EC-Lab ASCII FILE\nNb header lines : " + std::to_string(lines + 1) + "\n";
  for (int k = 2; k < lines; ++k)
    text += "setting " + std::to_string(k) + " : " + std::to_string(k * 7) + "\n";
  return text;
}

class FitReading : public ::testing::Test {
 protected:
  test::Outcome Fit(const std::vector<std::string>& options, const std::string& file) {
    // Every run asks for JSON so the test can parse the standard output. The case's options come
    // next, and the file path comes last.
    std::vector<std::string> args{"--fit", "--format", "json"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(file);
    return test::RunCommand(args, capture_.Path());
  }

  test::ScratchDirectory capture_;
  test::ScratchDirectory work_;
};

TEST_F(FitReading, EveryCurveALabMeasuresIsReadByTheCommand) {
  const test::SyntheticCell lit = Cell();
  // Each curve has n points of the lit cell from `from` to `to`; sigma, 0 unless given, is passed
  // through to the generator.
  const auto curve = [&](double from, double to, std::size_t n, double sigma = 0) {
    return test::SyntheticCurve(lit, from, to, n, sigma, 5);
  };
  std::vector<IvPoint> flasher = curve(0, 0.6, 30);
  // The last of the 30 points, at 0.6 V, is given exactly 0 A, as flasher software ends its files.
  flasher.back().I = 0;
  std::vector<IvPoint> capacitor;
  for (int k = 0; k < 50; ++k) {
    const double x = k / 49.0;
    // x runs from 0 to 1 in 49 steps, and dividing by 1 - e^-3 maps x = 1 to exactly 0.6 V and x =
    // 0 to 0 V. The currents are left 0 here and filled in below.
    capacitor.push_back({0.6 * (1 - std::exp(-3 * x)) / (1 - std::exp(-3.0)), 0});
  }
  // The current at each chosen voltage comes from ExactCurrent of the lit cell's circuit, with no
  // noise.
  capacitor = [&] {
    std::vector<IvPoint> out;
    const ExactCurrent model(test::CircuitOf(lit));
    for (const IvPoint& p : capacitor) out.push_back({p.V, model(p.V)});
    return out;
  }();
  std::vector<IvPoint> sweeps = curve(-0.1, 0.65, 30);
  const std::vector<IvPoint> back = curve(-0.1, 0.65, 30, 1e-5);
  // The second curve, drawn with sigma 1e-5, is appended in reverse. The file then holds 60 rows:
  // a forward sweep from -0.1 to 0.65 V and a backward one from 0.65 to -0.1 V. By default the
  // reader keeps the last sweep, 30 points.
  sweeps.insert(sweeps.end(), back.rbegin(), back.rend());
  const std::string dark = "no point delivers power: a dark curve";
  // The Voc that cases ending in "35, voc" expect within 1 %. A voltage read in the wrong unit
  // would be off by a factor of 1000.
  const double voc = test::TrueVoc(lit);

  // In the 60-cell module case, voltages are multiplied by 60 (0.65 V becomes 39 V) and currents
  // by 150 (0.035 A becomes about 5.25 A). Cases that expect an error give 0 points, which is
  // never checked.
  const ReadingCase cases[] = {
      {"ends at (Voc, 0 A) as flasher software writes it",
       "Voltage [V],Current [A]\n" + Rows(flasher, ",", 1, true),
       {},
       30,
       "",
       ""},
      {"ends short at 0.9 Voc",
       "V,I\n" + Rows(curve(-0.1, 0.54, 30), ",", 1, true),
       {},
       30,
       "",
       ""},
      {"a capacitor tracer, dense near Isc",
       "V (V)\tI (A)\n" + Rows(capacitor, "\t", 1, true),
       {},
       50,
       "",
       ""},
      {"starts at 0.05 V",
       "V,I\n" + Rows(curve(0.05, 0.65, 30), ",", 1, true),
       {},
       30,
       "no point at or below 0 V; the short-circuit current is extrapolated",
       ""},
      {"dark, forward only",
       "V,I\n" + Rows(test::SyntheticCurve(Cell(0), 0, 0.7, 36, 2e-6, 1), ",", 1, false),
       {},
       36,
       dark,
       ""},
      {"dark with reverse bias",
       "V,I\n" + Rows(test::SyntheticCurve(Cell(0), -0.5, 0.7, 49, 2e-6, 2), ",", 1, false),
       {},
       49,
       dark,
       ""},
      {"a forward and a reverse sweep: the last",
       "V,I\n" + Rows(sweeps, ",", 1, true),
       {},
       30,
       "2 sweeps (-0.1 V to 0.65 V, 0.65 V to -0.1 V); sweep 2 is read, the last",
       ""},
      {"the first sweep by --run",
       "V,I\n" + Rows(sweeps, ",", 1, true),
       {"--run", "1"},
       30,
       "sweep 1 is read",
       ""},
      {"a density in mA/cm² with --S",
       "V,J (mA/cm2)\n" + Rows(curve(-0.1, 0.65, 30), ",", 500, true),
       {"--S", "2"},
       30,
       "",
       ""},
      {"';' and ',' decimals",
       "Spannung [V];Strom [mA]\n" + Rows(curve(-0.1, 0.65, 30), ";", 1000, true, true),
       {},
       30,
       "",
       ""},
      {"a bare header in mA: the word that it may be mA",
       "V,I\n" + Rows(curve(-0.1, 0.65, 30), ",", 1000, true),
       {},
       30,
       "may be in mA, not A",
       ""},
      {"the same with --mA: no word",
       "V,I\n" + Rows(curve(-0.1, 0.65, 30), ",", 1000, true),
       {"--mA"},
       30,
       "",
       ""},
      {"a density without --S",
       "V,J (mA/cm2)\n" + Rows(curve(-0.1, 0.65, 30), ",", 500, true),
       {},
       0,
       "",
       "'J (mA/cm2)' is a current density [mA/cm\xC2\xB2], which needs the cell's area S "
       "[cm\xC2\xB2] to give a current"},
      {"--run on a table of one sweep",
       "V,I\n" + Rows(curve(-0.1, 0.65, 30), ",", 1, true),
       {"--run", "1"},
       0,
       "",
       "the file holds one sweep, so there is no run 1 to pick"},
      {"two 600 kB comment lines before an ordinary header",
       Comments(2, 600000) + "V,I\n" + Rows(curve(-0.1, 0.65, 30), ",", 1, true),
       {},
       30,
       "",
       "",
       35,
       voc},
      {"a 200-line preamble before the workstation's header",
       Preamble(200) + "Ewe/V\t<I>/mA\n" + Rows(curve(-0.1, 0.65, 30), "\t", 1000, true),
       {"--voltage-column", "Ewe/V", "--current-column", "<I>/mA"},
       30,
       "",
       "",
       35,
       voc},
      {"preamble lines that start with numbers, one all numbers",
       "Irradiance\n1000,W/m2\nT,25 C\n25,1000\nV,I\n" + Rows(curve(-0.1, 0.65, 30), ",", 1, true),
       {},
       30,
       "",
       "",
       35,
       voc},
      {"a compliance code, an infinity and a NaN among the points: dropped, their lines named",
       "V,I\n0.3,9.91E+37\n" + Rows(curve(-0.1, 0.65, 30), ",", 1, true) + "0.61,+INF\n0.62,NaN\n",
       {},
       30,
       "dropped 3 points with an invalid reading (an overflow or compliance code of 1e30 or "
       "more, an infinity or a NaN), on lines 2, 33, 34",
       "",
       35,
       voc},
      {"a voltage in mV",
       "V (mV),I\n" + Rows(ScaledVoltages(curve(-0.1, 0.65, 30), 1000), ",", 1, true),
       {},
       30,
       "",
       "",
       35,
       voc},
      {"U [mV] in ';' columns",
       "U [mV];I\n" + Rows(ScaledVoltages(curve(-0.1, 0.65, 30), 1000), ";", 1, true),
       {},
       30,
       "",
       "",
       35,
       voc},
      {"a current in uA",
       "V,I (uA)\n" + Rows(curve(-0.1, 0.65, 30), ",", 1e6, true),
       {},
       30,
       "",
       "",
       35,
       voc},
      {"a current in µA",
       "V,I (\xC2\xB5"
       "A)\n" +
           Rows(curve(-0.1, 0.65, 30), ",", 1e6, true),
       {},
       30,
       "",
       "",
       35,
       voc},
      {"a density in uA/cm2 with --S",
       "V,J (uA/cm2)\n" + Rows(curve(-0.1, 0.65, 30), ",", 5e5, true),
       {"--S", "2"},
       30,
       "",
       "",
       35,
       voc},
      {"a units line V,A under the header",
       "V,I\nV,A\n" + Rows(curve(-0.1, 0.65, 30), ",", 1, true),
       {},
       30,
       "",
       "",
       35,
       voc},
      {"a units line [V];[mA] under the header",
       "U;I\n[V];[mA]\n" + Rows(curve(-0.1, 0.65, 30), ";", 1000, true),
       {},
       30,
       "",
       "",
       35,
       voc},
      {"a bare V header over millivolts: the word that they may be mV",
       "V,I\n" + Rows(ScaledVoltages(curve(-0.1, 0.65, 30), 1000), ",", 1, true),
       {},
       30,
       "more than 3 V per cell for 1 cell, and the current rises as one cell's does in mV: the "
       "voltage may be in mV, not V",
       ""},
      {"--cells 2 over a cell's millivolts: the reader counts 3 V per cell of the two",
       "V,I\n" + Rows(ScaledVoltages(curve(-0.1, 0.65, 30), 1000), ",", 1, true),
       {"--cells", "2"},
       30,
       "more than 3 V per cell for 2 cells, and the current rises as one cell's does in mV",
       ""},
      {"--cells 10 over the same curve: its knee is no longer one cell's in mV, no word",
       "V,I\n" + Rows(ScaledVoltages(curve(-0.1, 0.65, 30), 1000), ",", 1, true),
       {"--cells", "10"},
       30,
       "",
       ""},
      {"a 60-cell module under a bare V, 5 A at 40 V: no word of mV nor of mA",
       "V,I\n" + Rows(ScaledVoltages(curve(-0.1, 0.65, 30), 60), ",", 150, true),
       {},
       30,
       "",
       ""},
      {"--decimal-separator , on a ',' table: the word that the file's '.' counts",
       "V,I\n" + Rows(curve(-0.1, 0.65, 30), ",", 1, true),
       {"--decimal-separator", ","},
       30,
       "the decimal separator ',' was asked for, but the fields are separated by ',', so the "
       "decimal separator is '.'",
       "",
       35,
       voc},
      {"a sweep that is not there",
       "V,I\n" + Rows(sweeps, ",", 1, true),
       {"--run", "3"},
       0,
       "",
       "no sweep 3; the file holds 2 sweeps"},
  };
  for (const ReadingCase& c : cases) {
    SCOPED_TRACE(c.why);
    // Every case overwrites the same curve.csv, and the file name is the prefix that the reader's
    // messages carry.
    test::WriteBytes("curve.csv", c.text);
    const test::Outcome r = Fit(c.options, "curve.csv");
    // Even a failed run must print a JSON record on standard output; if it does not, parse throws
    // and the test fails.
    const Json j = Json::parse(r.out);
    // A reader's error fails the file with status 1 and its text behind "curve.csv: ". The
    // continue skips the point, figure and warning checks, which such a record cannot pass.
    if (!c.error.empty()) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(j["error"], "curve.csv: " + c.error);
      continue;
    }
    EXPECT_EQ(j["points"], c.points);
    // Whatever the fit makes of it, the file was read: no error of the reader's.
    if (j.contains("error") && j["error"].is_string()) {
      EXPECT_NE(j["error"].get<std::string>().rfind("curve.csv: ", 0), 0u) << j["error"];
    }
    if (c.Isc > 0) {
      // Isc is compared in mA, 35 ± 0.35, and Voc within 1 % of the true value.
      EXPECT_NEAR(j["figures"]["Isc"]["value"].get<double>(), c.Isc, c.Isc / 100);
      EXPECT_NEAR(j["figures"]["Voc"]["value"].get<double>(), c.Voc, c.Voc / 100);
    }
    // When no warning is expected, found starts true and no warning may begin with "curve.csv: ",
    // so warnings from the fit are still allowed. Otherwise, any warning that contains the
    // expected text as a substring is enough.
    bool found = c.warning.empty();
    for (const Json& w : j["warnings"]) {
      const std::string text = w.get<std::string>();
      if (!c.warning.empty() && text.find(c.warning) != std::string::npos) found = true;
      if (c.warning.empty()) {
        EXPECT_EQ(text.rfind("curve.csv: ", 0), std::string::npos) << text;
      }
    }
    EXPECT_TRUE(found) << j["warnings"];
  }
}

TEST_F(FitReading, UsageErrorsOfTheReadersOptions) {
  // A plain five-point table that reads without trouble, so every failure below comes from the
  // options alone.
  test::WriteBytes("curve.csv", "V,I\n0,-1\n0.1,-1\n0.2,-0.9\n0.3,-0.5\n0.4,0.2\n");
  const struct {
    const char* why;
    std::vector<std::string> options;
    const char* message;
  } cases[] = {
      {"an unknown unit",
       {"--unit", "uA"},
       "solar-iv-measure: --unit: 'uA' is none of A, mA, A/cm2 and mA/cm2"},
      {"--mA and another unit",
       {"--mA", "--unit", "A"},
       "solar-iv-measure: --mA and --unit A contradict each other"},
      {"an unknown separator",
       {"--separator", "|"},
       "solar-iv-measure: --separator: '|' is none of , ; tab and blanks"},
      {"an unknown decimal separator",
       {"--decimal-separator", "'"},
       "solar-iv-measure: --decimal-separator: ''' is neither . nor ,"},
      {"',' twice",
       {"--separator", ",", "--decimal-separator", ","},
       "solar-iv-measure: --decimal-separator , needs another --separator than ,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const test::Outcome r = Fit(c.options, "curve.csv");
    // A usage error exits with status 2, prints nothing on standard output, and puts its message
    // on the first line of standard error.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(test::Lines(r.err).at(0), c.message);
  }
  // RunCommand is called directly because Fit would add --fit, and --dark must be refused without
  // it.
  const test::Outcome dark =
      test::RunCommand({"--dark", "0.5", "1E-12", "0.01", "10", "50000"}, capture_.Path());
  EXPECT_EQ(dark.status, 2);
  EXPECT_EQ(test::Lines(dark.err).at(0), "solar-iv-measure: --dark is for --fit");
}

}  // namespace
}  // namespace solar
