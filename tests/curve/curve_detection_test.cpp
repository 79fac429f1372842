// What the readers detect in the curves labs measure: where the open-circuit region lies,
// dark curves, sweeps in one file, densities, European spreadsheets, doubtful units.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "curve/curve_option_names.h"
#include "curve/measured_curve_reader.h"
#include "support/expect_throw_msg.h"
#include "support/synthetic_curve.h"

namespace solar {
namespace {

// The stream is read under the name cell.csv, which is why every expected warning and refusal
// begins with "cell.csv:".
MeasuredCurve Read(const std::string& text, const CurveReadOptions& options = {}) {
  std::istringstream in(text);
  return ReadMeasuredCurve(in, "cell.csv", options);
}

/// A 1 cm² cell with Isc about 35 mA and Voc about 0.6 V.
test::SyntheticCell Cell(double Jph = 0.035) {
  test::SyntheticCell cell;
  // Only Jph varies between cells here; Cell(0) gives a dark cell with no photocurrent.
  cell.p = {1, 1e-10, Jph, 0.5, 500};
  cell.n = 1.4;
  return cell;
}

/// Lines "V<sep>I" with I scaled and negated (the generator's sign) if asked; a decimal
/// comma replaces the point where asked.
std::string Lines(const std::vector<IvPoint>& points, const std::string& between, double scale,
                  bool generator, bool decimalComma = false) {
  std::string text;
  char line[96];
  for (const IvPoint& p : points) {
    // The voltage is written with 6 decimals and the current with 9 significant digits. Scale 1000
    // writes mA; generator flips the sign.
    std::snprintf(line, sizeof line, "%.6f%s%.9g\n", p.V, between.c_str(),
                  (generator ? -p.I : p.I) * scale);
    std::string l = line;
    if (decimalComma) {
      // Only the numbers contain '.', so the separator passed in is left untouched.
      for (char& c : l) c = c == '.' ? ',' : c;
    }
    text += l;
  }
  return text;
}

/// A capacitor-load tracer: the voltage rises as the capacitor charges, fast at first and
/// slowly near Voc, so that the points crowd near Isc; the measured voltage jitters.
std::vector<IvPoint> CapacitorTrace(const test::SyntheticCell& cell, double voc) {
  const ExactCurrent model(test::CircuitOf(cell));
  std::vector<IvPoint> points;
  for (int k = 0; k < 60; ++k) {
    const double x = static_cast<double>(k) / 59;
    // x runs from 0 to 1, so V runs from 0 to voc, rising fast at first. For example, k = 3 gives
    // x ≈ 0.0508 and V ≈ 0.149·voc.
    double V = voc * (1 - std::exp(-3 * x)) / (1 - std::exp(-3.0));
    // For k = 3, 10, 17 and so on, V drops by 0.5 mV. The reader must still see one sweep:
    // runCount 1 in its case.
    if (k % 7 == 3) V -= 0.0005;  // the jitter of the measured voltage, backwards at times
    points.push_back({V, model(V)});
  }
  return points;
}

struct DetectionCase {
  const char* why;
  std::string text;
  CurveReadOptions options;
  CurrentSign sign;
  bool dark;
  std::size_t points;
  std::vector<std::string> warnings;
  // These defaults describe a file with one sweep, the one that is read.
  std::size_t runCount = 1;
  std::size_t run = 1;
};

TEST(CurveDetection, EveryCurveALabMeasuresIsRead) {
  const test::SyntheticCell lit = Cell();
  const double voc = test::TrueVoc(lit);
  // Without sigma and seed the curve carries no noise, with seed 1.
  const auto curve = [&](double from, double to, std::size_t n, double sigma = 0,
                         std::uint64_t seed = 1) {
    return test::SyntheticCurve(lit, from, to, n, sigma, seed);
  };
  const test::SyntheticCell darkCell = Cell(0);
  // The flasher's last point is the measured open circuit, (Voc, 0 A), of either sign.
  std::vector<IvPoint> flasher = curve(0, voc, 30);
  // The last point becomes the measured open circuit, with a current of exactly zero.
  flasher.back() = {flasher.back().V, 0.0};
  std::string flasherNegativeZero = "Voltage [V],Current [A]\n" + Lines(flasher, ",", 1, true);
  // rfind finds the comma on the last line, so only that line's current field is rewritten, as
  // "-0".
  flasherNegativeZero.replace(flasherNegativeZero.rfind(",") + 1, std::string::npos, "-0\n");
  CurveReadOptions area2;
  area2.area = 2;
  CurveReadOptions forcedDark;
  forcedDark.dark = true;
  CurveReadOptions forcedLit;
  forcedLit.dark = false;
  CurveReadOptions firstSweep;
  firstSweep.run = 1;
  std::vector<IvPoint> forwardReverse = curve(-0.1, 0.65, 40);
  const std::vector<IvPoint> reverse = curve(-0.1, 0.65, 40, 2e-5, 3);
  // The forward sweep is followed by a noisy one run backwards, so the voltage turns back once at
  // 0.65 V and the file holds two sweeps.
  forwardReverse.insert(forwardReverse.end(), reverse.rbegin(), reverse.rend());

  const DetectionCase cases[] = {
      {"a flasher's curve ending on (Voc, 0 A), the generator's sign",
       "Voltage [V],Current [A]\n" + Lines(flasher, ",", 1, true),
       {},
       CurrentSign::Generator,
       false,
       30,
       {}},
      {"the same ending on (Voc, -0 A)",
       flasherNegativeZero,
       {},
       CurrentSign::Generator,
       false,
       30,
       {}},
      {"a sweep that stops at 0.9 Voc, in this program's sign",
       "V,I\n" + Lines(curve(-0.1, 0.9 * voc, 40), ",", 1, false),
       {},
       CurrentSign::Load,
       false,
       40,
       {}},
      {"a capacitor-load tracer, dense near Isc, its voltage jittering",
       "V (V)\tI (A)\n" + Lines(CapacitorTrace(lit, voc), "\t", 1, true),
       {},
       CurrentSign::Generator,
       false,
       60,
       {}},
      {"a sweep that starts at 0.05 V",
       "V,I\n" + Lines(curve(0.05, 0.65, 30), ",", 1, true),
       {},
       CurrentSign::Generator,
       false,
       30,
       {"cell.csv: no point at or below 0 V; the short-circuit current is extrapolated"}},
      {"a dark curve, forward only, the generator's sign",
       "V,I\n" + Lines(test::SyntheticCurve(darkCell, 0, 0.7, 36), ",", 1, true),
       {},
       CurrentSign::Generator,
       true,
       36,
       {"cell.csv: no point delivers power: a dark curve"}},
      {"a dark curve from reverse bias with noise that crosses 0 A near 0 V",
       "V,I\n" + Lines(test::SyntheticCurve(darkCell, -0.5, 0.7, 61, 2e-5, 7), ",", 1, false),
       {},
       CurrentSign::Load,
       true,
       61,
       {"cell.csv: no point delivers power: a dark curve"}},
      {"a dark curve forced dark: no word of detection",
       "V,I\n" + Lines(test::SyntheticCurve(darkCell, 0, 0.7, 36), ",", 1, false),
       forcedDark,
       CurrentSign::Load,
       true,
       36,
       {}},
      {"a dark curve forced lit",
       "V,I\n" + Lines(test::SyntheticCurve(darkCell, 0, 0.7, 36), ",", 1, false),
       forcedLit,
       CurrentSign::Load,
       false,
       36,
       {}},
      {"a forward and a reverse sweep: the last is read",
       "V,I\n" + Lines(forwardReverse, ",", 1, true),
       {},
       CurrentSign::Generator,
       false,
       40,
       {"cell.csv: the voltage turns back in file order: 2 sweeps (-0.1 V to 0.65 V, 0.65 V to "
        "-0.1 V); sweep 2 is read, the last"},
       2,
       2},
      {"the first sweep asked for",
       "V,I\n" + Lines(forwardReverse, ",", 1, true),
       firstSweep,
       CurrentSign::Generator,
       false,
       40,
       {"cell.csv: the voltage turns back in file order: 2 sweeps (-0.1 V to 0.65 V, 0.65 V to "
        "-0.1 V); sweep 1 is read"},
       2,
       1},
      {"a density in mA/cm² times S",
       "V,J (mA/cm2)\n" + Lines(curve(0, 0.65, 30), ",", 500, true),
       area2,
       CurrentSign::Generator,
       false,
       30,
       {}},
      {"a German spreadsheet: ';' and ',' decimals, names known by their units",
       "Spannung [V];Strom [mA]\n" + Lines(curve(-0.1, 0.65, 30), ";", 1000, true, true),
       {},
       CurrentSign::Generator,
       false,
       30,
       {}},
      {"tab-separated with ',' decimals, no header",
       Lines(curve(-0.1, 0.65, 30), "\t", 1, true, true),
       {},
       CurrentSign::Generator,
       false,
       30,
       {}},
      {"a bare V,I header in mA: read as A, with a word",
       "V,I\n" + Lines(curve(-0.1, 0.65, 30), ",", 1000, true),
       {},
       CurrentSign::Generator,
       false,
       30,
       {"cell.csv: the current at 0.003448 V is 34.96 A/cm\xC2\xB2 for S = 1 cm\xC2\xB2, beyond "
        "any "
        "cell's: "
        "the current may be in mA, not A"}},
      {"a Keithley-style export whose names carry the instrument's channel",
       "SMU-1 Voltage (V),SMU-1 Current (A),Time (s)\n" +
           [&] {
             // This builds instrument-style lines: %.6e values, the generator's sign, and a third
             // column counting time that the reader must pass over.
             std::string t;
             int k = 0;
             for (const IvPoint& p : curve(-0.1, 0.65, 30)) {
               char line[96];
               std::snprintf(line, sizeof line, "%.6e,%.6e,%d\n", p.V, -p.I, k++);
               t += line;
             }
             return t;
           }(),
       {},
       CurrentSign::Generator,
       false,
       30,
       {}},
  };
  for (const DetectionCase& c : cases) {
    SCOPED_TRACE(c.why);
    const MeasuredCurve got = Read(c.text, c.options);
    EXPECT_EQ(got.sign, c.sign);
    // Every case here must leave the reader sure of the sign.
    EXPECT_TRUE(got.signSure);
    EXPECT_EQ(got.dark, c.dark);
    EXPECT_EQ(got.points.size(), c.points);
    EXPECT_EQ(got.warnings, c.warnings);
    EXPECT_EQ(got.runCount, c.runCount);
    EXPECT_EQ(got.run, c.run);
    // sweeps is filled only when the file holds more than one sweep; otherwise it stays empty.
    EXPECT_EQ(got.sweeps.size(), c.runCount > 1 ? c.runCount : 0u);
    // The points come back in rising voltage even from a reverse sweep or a jittering trace.
    for (std::size_t i = 1; i < got.points.size(); ++i)
      ASSERT_LE(got.points[i - 1].V, got.points[i].V);
  }
}

TEST(CurveDetection, ValuesAndChoicesAsReadAndTold) {
  const test::SyntheticCell lit = Cell();
  const std::vector<IvPoint> points = test::SyntheticCurve(lit, -0.1, 0.65, 16);
  {
    SCOPED_TRACE("a density in mA/cm²: I = J / 1000 × S, in this program's sign");
    CurveReadOptions options;
    // The file's currents are already negative near 0 V, the load sign, so none is negated. The
    // first expected current is -35.5/1000·0.25.
    options.area = 0.25;
    const MeasuredCurve got =
        Read("V,J [mA/cm²]\n0,-35.5\n0.1,-35\n0.2,-34\n0.3,-30\n0.4,-10\n0.5,3\n", options);
    EXPECT_EQ(got.unit, CurrentUnit::MilliamperePerCm2);
    EXPECT_EQ(got.area, 0.25);
    EXPECT_EQ(got.points[0].I, -35.5 / 1000 * 0.25);
    EXPECT_EQ(got.columns, (std::vector<std::string>{"V", "J [mA/cm²]"}));
  }
  {
    SCOPED_TRACE("';' with ',' decimals: the separators and columns told");
    const MeasuredCurve got = Read("Zeit [s];Spannung [V];Strom [mA]\n" + [&] {
      std::string t;
      for (const IvPoint& p : points) {
        char line[96];
        // A leading time column "1,5" puts the voltage and current in columns 1 and 2, counted
        // from zero.
        std::snprintf(line, sizeof line, "1,5;%.4f;%.6f\n", p.V, -p.I * 1000);
        // Every '.' becomes ',', leaving ';' as the only field separator.
        for (char* c = line; *c != 0; ++c) *c = *c == '.' ? ',' : *c;
        t += line;
      }
      return t;
    }());
    EXPECT_EQ(got.separator, FieldSeparator::Semicolon);
    EXPECT_EQ(got.decimalSeparator, ',');
    EXPECT_EQ(got.voltageColumn, 1u);
    EXPECT_EQ(got.currentColumn, 2u);
    EXPECT_EQ(got.unit, CurrentUnit::Milliampere);
    EXPECT_TRUE(got.unitSure);
    // The voltage was written with 4 decimals, so -0.1 comes back to within 1e-12.
    EXPECT_NEAR(got.points[0].V, -0.1, 1e-12);
  }
  {
    SCOPED_TRACE("a bare header in mA: unsure, mA suggested; forced mA: sure");
    const std::string text = "V,I\n" + Lines(points, ",", 1000, true);
    const MeasuredCurve guessed = Read(text);
    // Without a unit in the header the reader cannot be sure, but likelyUnit still suggests mA.
    EXPECT_FALSE(guessed.unitSure);
    EXPECT_EQ(guessed.likelyUnit, CurrentUnit::Milliampere);
    CurveReadOptions mA;
    mA.unit = CurrentUnit::Milliampere;
    const MeasuredCurve forced = Read(text, mA);
    EXPECT_TRUE(forced.unitSure);
    // A forced unit counts as sure but not as detected, and it silences the unit warning.
    EXPECT_FALSE(forced.unitDetected);
    EXPECT_TRUE(forced.warnings.empty());
  }
}

TEST(CurveDetection, OptionsRepeatedOnTheCommandLine) {
  CurveReadOptions options;
  options.separator = FieldSeparator::Semicolon;
  options.decimalSeparator = ',';
  options.unit = CurrentUnit::Milliampere;
  options.sign = CurrentSign::Generator;
  options.dark = true;
  options.run = 2;
  // The arguments must reproduce every set option, in this order, so that a run can be repeated
  // from the command line.
  EXPECT_EQ(CurveReadArguments(options),
            (std::vector<std::string>{"--separator", ";", "--decimal-separator", ",", "--mA",
                                      "--sign", "generator", "--dark", "--run", "2"}));
  options.unit = CurrentUnit::MilliamperePerCm2;
  // A density unit has no short flag; "--unit mA/cm2" takes the two places where "--mA" stood.
  EXPECT_EQ(CurveReadArguments(options)[4], "--unit");
  EXPECT_EQ(CurveReadArguments(options)[5], "mA/cm2");
  EXPECT_EQ(CurrentUnitNamed("mA/cm²"), CurrentUnit::MilliamperePerCm2);
  // Unit names are case-sensitive: "ma" is not mA.
  EXPECT_EQ(CurrentUnitNamed("ma"), std::nullopt);
  EXPECT_EQ(FieldSeparatorNamed("tab"), FieldSeparator::Tab);
}

struct RefusalCase {
  const char* why;
  std::string text;
  std::string message;
  CurveReadOptions options = {};
};

TEST(CurveDetection, Refusals) {
  // These are headerless lines in the generator's sign; each case adds its own header or changes
  // the options.
  const std::string good = Lines(test::SyntheticCurve(Cell(), -0.1, 0.65, 20), ",", 1, true);
  const std::vector<IvPoint> forward = test::SyntheticCurve(Cell(), -0.1, 0.65, 20);
  std::vector<IvPoint> twoSweeps = forward;
  twoSweeps.insert(twoSweeps.end(), forward.rbegin(), forward.rend());
  CurveReadOptions third;
  third.run = 3;
  CurveReadOptions commaDecimal;
  commaDecimal.separator = FieldSeparator::Comma;
  commaDecimal.decimalSeparator = ',';
  CurveReadOptions density;
  density.unit = CurrentUnit::AmperePerCm2;
  CurveReadOptions forcedLoad;
  forcedLoad.sign = CurrentSign::Load;
  // In the "0.2" case the decimal separator is settled by the earlier lines as ',', so a later '.'
  // is refused. Forcing the load sign on a dark curve that falls with the voltage is refused, not
  // silently accepted.
  const RefusalCase cases[] = {
      {"a density without the area", "V,J (mA/cm2)\n" + good,
       "cell.csv: 'J (mA/cm2)' is a current density [mA/cm\xC2\xB2], which needs the cell's area S "
       "[cm\xC2\xB2] to give a current"},
      {"a density forced on a file without a header, without the area", good,
       "cell.csv: the current is a density [A/cm\xC2\xB2], which needs the cell's area S "
       "[cm\xC2\xB2] to give a current",
       density},
      {"a density in A", "V,J [A]\n" + good,
       "cell.csv: line 1, column 2: the current density 'J [A]' must be in A/cm\xC2\xB2, "
       "mA/cm\xC2\xB2 or \xC2\xB5"
       "A/cm\xC2\xB2"},
      {"a German header without units names the columns it found", "Spannung;Strom\n0,1;2\n",
       "cell.csv: line 1: no voltage column (V, U, Voltage, Volt or Bias) among the columns "
       "'Spannung', 'Strom'"},
      {"a sweep that is not there", "V,I\n" + Lines(twoSweeps, ",", 1, true),
       "cell.csv: no sweep 3; the file holds 2 sweeps", third},
      {"',' as both separators", "V,I\n" + good,
       "cell.csv: ',' cannot be both the field and the decimal separator", commaDecimal},
      {"a decimal point in a ',' table of ';'", "V;I\n0,1;0,2\n0.2;0,1\n",
       "cell.csv: line 3, column 1: '0.2' is not a number with ',' as the decimal separator"},
      {"the load's sign forced on a dark generator's curve that never crosses 0 A",
       "V,I\n" + Lines(test::SyntheticCurve(Cell(0), 0.1, 0.7, 20), ",", 1, true),
       "cell.csv: the current falls with the voltage, the wrong way for the load sign: the file "
       "counts it the generator's way",
       forcedLoad},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case must throw CurveReadError with exactly this message.
    EXPECT_THROW_MSG(Read(c.text, c.options), CurveReadError, c.message);
  }
}

}  // namespace
}  // namespace solar
