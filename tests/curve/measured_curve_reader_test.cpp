/*
 * Tests the measured-curve reader against one generator-sign curve near its knee, printed into
 * many file layouts. Each read is compared bit for bit with the expected points, given in this
 * program's load sign and sorted by voltage. Small helpers print points as text, negate or scale
 * currents, and model the milliampere round trip. A fixture makes real listing files by running
 * measurement runs one after another. Further tables check run selection in runs CSVs, refusals
 * with their exact messages and the header names they carry, files that cannot be opened, and
 * warnings.
 */
#include "curve/measured_curve_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "measure/measurement_listing.h"
#include "measure/measurement_run.h"
#include "measure/number_text.h"
#include "support/expect_throw_msg.h"
#include "support/scratch_directory.h"
#include "support/separator_scope.h"

namespace solar {
namespace {

// The stream is always named "cell.csv", so every expected message and warning below begins with
// "cell.csv: ".
MeasuredCurve Read(const std::string& text, const CurveReadOptions& options = {}) {
  std::istringstream in(text);
  return ReadMeasuredCurve(in, "cell.csv", options);
}

// A generating cell counted the generator's way (positive current delivers power) around
// its knee: Isc about 10 mA, Voc about 0.57 V, six points between 0.29 V and 0.57 V.
const std::vector<IvPoint> kGenerator{{-0.1, 0.0101}, {0, 0.01},      {0.1, 0.0099}, {0.2, 0.0098},
                                      {0.3, 0.0095},  {0.35, 0.0093}, {0.4, 0.009},  {0.45, 0.008},
                                      {0.5, 0.005},   {0.55, 0.001},  {0.6, -0.002}};

// Takes its argument by value and flips each current. This turns kGenerator into the load-sign
// curve the reader is expected to return for generator-sign files.
std::vector<IvPoint> Negated(std::vector<IvPoint> points) {
  for (IvPoint& p : points) p.I = -p.I;
  return points;
}

/// The points as text: one line per point, the separator between, V and I scaled.
std::string Lines(const std::vector<IvPoint>& points, const std::string& between,
                  double currentScale = 1, bool negate = false) {
  // %.17g prints every double with enough digits to read back to the same bits, so unscaled points
  // can be compared exactly. The 96-byte line holds two such numbers and a short separator.
  // currentScale 1000 writes milliamperes, and negate flips the sign only in the text.
  std::string text;
  char line[96];
  for (const IvPoint& p : points) {
    std::snprintf(line, sizeof line, "%.17g%s%.17g\n", p.V, between.c_str(),
                  (negate ? -p.I : p.I) * currentScale);
    text += line;
  }
  return text;
}

// detected defaults to true because most cases leave the sign to the reader; cases that force it
// through the options set it to false.
struct ReadCase {
  const char* why;
  std::string text;
  CurveReadOptions options;
  std::vector<IvPoint> points;  ///< expected, this program's sign, sorted
  CurrentSign sign;
  bool detected = true;
};

/// Equal to the last bit where no unit is scaled; mA → A divides once, correctly rounded.
void ExpectPoints(const std::vector<IvPoint>& got, const std::vector<IvPoint>& want) {
  // ASSERT stops before indexing when the sizes differ. The comparisons are exact on doubles, with
  // the index streamed so a failure names the point.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].V, want[i].V) << i;
    EXPECT_EQ(got[i].I, want[i].I) << i;
  }
}

std::vector<IvPoint> InMilliamperesAndBack(std::vector<IvPoint> points) {
  // The text holds I × 1000 printed to 17 digits; the reader divides what it reads by 1000.
  for (IvPoint& p : points) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", p.I * 1000);
    // The expected current is taken from the same 17-digit text the file holds, divided by 1000,
    // and not from the original I. A value like 0.0099, scaled up and back down, need not return
    // to the same bits.
    p.I = std::strtod(text, nullptr) / 1000;
  }
  return points;
}

TEST(MeasuredCurveReader, Formats) {
  // The expected result for every generator-sign text, since the reader turns such a file into the
  // load sign.
  const std::vector<IvPoint> load = Negated(kGenerator);
  CurveReadOptions named;
  named.voltageColumn = "Ewe/V";
  named.currentColumn = "<I>/mA";
  CurveReadOptions forcedMilli;
  forcedMilli.unit = CurrentUnit::Milliampere;
  CurveReadOptions forcedAmps;
  forcedAmps.unit = CurrentUnit::Ampere;
  CurveReadOptions forcedGenerator;
  forcedGenerator.sign = CurrentSign::Generator;
  CurveReadOptions forcedLoad;
  forcedLoad.sign = CurrentSign::Load;

  // Two points share 0.3 V, with -0.0095 before -0.0094 in the file; the sorted list keeps that
  // order, so the sort must be stable.
  std::vector<IvPoint> shuffledWithDuplicate{
      {0.3, -0.0095}, {0.1, -0.0099}, {0.6, 0.002},  {0.3, -0.0094}, {0.0, -0.01},
      {0.5, -0.005},  {0.45, -0.008}, {0.4, -0.009}, {0.55, -0.001}, {0.35, -0.0093}};
  std::vector<IvPoint> sortedWithDuplicate{
      {0.0, -0.01},  {0.1, -0.0099}, {0.3, -0.0095}, {0.3, -0.0094}, {0.35, -0.0093},
      {0.4, -0.009}, {0.45, -0.008}, {0.5, -0.005},  {0.55, -0.001}, {0.6, 0.002}};
  // The reversed curve runs 0.6, 0.55, 0.5, 0.45 V; index 4 puts -0.0085 right after the 0.45 V
  // point. In upwardWithDuplicate, index 8 follows 0.45 V at -0.008. The pair keeps its file order
  // and is not reversed with the rest.
  std::vector<IvPoint> downward(load.rbegin(), load.rend());
  downward.insert(downward.begin() + 4, {0.45, -0.0085});  // after the 0.45 V already there
  std::vector<IvPoint> upwardWithDuplicate = load;
  upwardWithDuplicate.insert(upwardWithDuplicate.begin() + 8, {0.45, -0.0085});

  // A potentiostat's rows: time, voltage, current in mA.
  const std::string bench = [&] {
    // Rows of a constant time 1, the voltage and the current in mA; used with the named options,
    // whose header "time/s,Ewe/V,<I>/mA" gives the unit.
    std::string t;
    for (const IvPoint& p : kGenerator) {
      char line[96];
      std::snprintf(line, sizeof line, "1,%.17g,%.17g\n", p.V, p.I * 1000);
      t += line;
    }
    return t;
  }();

  // Each case pairs a text and options with the points and sign the reader must produce. Whether
  // the sign was detected comes last and is left at true unless given.
  const ReadCase cases[] = {
      {"CSV in the generator's sign: detected and turned",
       "V,I\n" + Lines(kGenerator, ","),
       {},
       load,
       CurrentSign::Generator},
      {"CSV in this program's sign", "V,I\n" + Lines(load, ","), {}, load, CurrentSign::Load},
      {"units in brackets; other columns ignored; order of columns free",
       "T [K],I [A],V [V]\n" +
           [&] {
             std::string t;
             for (const IvPoint& p : kGenerator) {
               char line[96];
               std::snprintf(line, sizeof line, "300,%.17g,%.17g\n", p.I, p.V);
               t += line;
             }
             return t;
           }(),
       {},
       load,
       CurrentSign::Generator},
      {"'Voltage (V)' and 'Current (mA)': mA from the header",
       "Voltage (V),Current (mA)\n" + Lines(kGenerator, ",", 1000),
       {},
       InMilliamperesAndBack(load),
       CurrentSign::Generator},
      {"'voltage_V' and 'current_mA', upper and lower case mixed",
       "voltage_V,CURRENT_mA\n" + Lines(kGenerator, ",", 1000),
       {},
       InMilliamperesAndBack(load),
       CurrentSign::Generator},
      {"'U' and 'I/mA'",
       "U,I/mA\n" + Lines(kGenerator, ",", 1000),
       {},
       InMilliamperesAndBack(load),
       CurrentSign::Generator},
      {"columns named by option, their mA taken from the name", "time/s,Ewe/V,<I>/mA\n" + bench,
       named, InMilliamperesAndBack(load), CurrentSign::Generator},
      {"mA forced by option over a header without unit", "V,I\n" + Lines(kGenerator, ",", 1000),
       forcedMilli, InMilliamperesAndBack(load), CurrentSign::Generator},
      {"A forced by option over a header that says mA", "V,I (mA)\n" + Lines(kGenerator, ","),
       forcedAmps, load, CurrentSign::Generator},
      {"the sign forced: not detected", "V,I\n" + Lines(kGenerator, ","), forcedGenerator, load,
       CurrentSign::Generator, false},
      {"blanks, no header", Lines(kGenerator, "   "), {}, load, CurrentSign::Generator},
      {"CSV with quoted header names, as spreadsheets write them, and lone CR line ends",
       [&] {
         // The quoted header is joined to the rows, and then every LF becomes CR, so the whole
         // file uses lone CR line ends.
         std::string t = "\"Voltage (V)\",\"Current (A)\"\n" + Lines(kGenerator, ",");
         for (char& c : t) c = c == '\n' ? '\r' : c;
         return t;
       }(),
       {},
       load,
       CurrentSign::Generator},
      {"CSV without a header: V, then I", Lines(load, ","), {}, load, CurrentSign::Load},
      {"tabs, no header, CR LF, a UTF-8 byte order mark",
       "\xEF\xBB\xBF" +
           [&] {
             std::string t = Lines(load, "\t");
             std::string crlf;
             // Each LF becomes CR LF; the byte order mark is prepended outside this lambda, before
             // the first line.
             for (const char c : t) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return crlf;
           }(),
       {},
       load,
       CurrentSign::Load},
      {"lone CR line ends",
       [&] {
         std::string t = Lines(load, " ");
         for (char& c : t) c = c == '\n' ? '\r' : c;
         return t;
       }(),
       {},
       load,
       CurrentSign::Load},
      {"blank-separated header with units in brackets, comments and blank lines",
       "# measured on the bench\n\nV (V)  I (mA)\n# a remark\n" + Lines(kGenerator, " ", 1000),
       {},
       InMilliamperesAndBack(load),
       CurrentSign::Generator},
      {"tab-separated header whose names hold blanks",
       "Voltage (V)\tCurrent (A)\n" + Lines(kGenerator, "\t"),
       {},
       load,
       CurrentSign::Generator},
      {"an instrument's own lines before its CSV header: its name, a date, its settings",
       "Keithley 2400 export\nDate,2026-12-01,14:02\nSource,Voltage,Compliance,0.1\n"
       "Voltage (V),Current (A),Resistance (Ohm),Time (s)\n" +
           [&] {
             std::string t;
             for (const IvPoint& p : kGenerator) {
               char line[96];
               std::snprintf(line, sizeof line, "%.17g,%.17g,9.9e37,0.5\n", p.V, p.I);
               t += line;
             }
             return t;
           }(),
       {},
       load,
       CurrentSign::Generator},
      {"a rig's lines before a ';' header with ',' decimals, in mA by its unit",
       "Messung 12;Zelle A\nSpannung [V];Strom [mA]\n" +
           [&] {
             // The fields are split by ';', so turning every '.' into ',' gives decimal commas
             // without merging any fields.
             std::string t = Lines(kGenerator, ";", 1000);
             for (char& c : t) c = c == '.' ? ',' : c;
             return t;
           }(),
       {},
       InMilliamperesAndBack(load),
       CurrentSign::Generator},
      {"an instrument's lines before a tab-separated header",
       "Sweep\tIV\nOperator\tlab 3\nV (V)\tI (A)\n" + Lines(kGenerator, "\t"),
       {},
       load,
       CurrentSign::Generator},
      {"columns named by option after an instrument's lines",
       "Bench IV\nstarted 12:00\ntime/s,Ewe/V,<I>/mA\n" + bench, named, InMilliamperesAndBack(load),
       CurrentSign::Generator},
      {"downward sweep with a doubled voltage: sorted, the doubled pair in file order",
       "V,I\n" + Lines(downward, ","),
       {},
       upwardWithDuplicate,
       CurrentSign::Load},
      {"any order, a doubled voltage kept in file order",
       "V I\n" + Lines(shuffledWithDuplicate, " "),
       {},
       sortedWithDuplicate,
       CurrentSign::Load},
      {"a points file of the batch command, with its settings line",
       "# n=1.2,T=320,k=1.3807e-23,q=1.6022e-19,Pin=0.1,sweep=-0.1:0.6:0.001\nV,I,P\n" +
           [&] {
             std::string t;
             for (const IvPoint& p : load) {
               char line[96];
               // The third column is P = -V·I. The '#' settings line must be skipped as a comment,
               // and the sign is forced to load, so detected is false.
               std::snprintf(line, sizeof line, "%.17g,%.17g,%.17g\n", p.V, p.I, -p.V * p.I);
               t += line;
             }
             return t;
           }(),
       forcedLoad, load, CurrentSign::Load, false},
  };
  // Each case checks the recorded file name, the sign, whether it was detected, and every point.
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.why);
    const MeasuredCurve curve = Read(c.text, c.options);
    EXPECT_EQ(curve.file, "cell.csv");
    EXPECT_EQ(curve.sign, c.sign);
    EXPECT_EQ(curve.signDetected, c.detected);
    ExpectPoints(curve.points, c.points);
  }
}

/// The window's runs CSV as it writes it: one comment line per run, the header, the rows,
/// and the curve it had loaded after them.
std::string RunsCsvText() {
  // Two runs, with run 2's currents doubled (p.I * run) and P written as 0. After a blank line
  // comes a three-point "measured" block, which a default read must not take for the curve.
  std::string text =
      "# run 1: S=1 Jo=1e-12 Jph=0.01 Rs=1 Rsh=1000\n# run 2: S=2 Jo=1e-12 "
      "Jph=0.01 Rs=1 Rsh=1000\nrun,V,I,P\n";
  for (int run = 1; run <= 2; ++run) {
    for (const IvPoint& p : Negated(kGenerator)) {
      char line[96];
      std::snprintf(line, sizeof line, "%d,%.17g,%.17g,0\n", run, p.V, p.I * run);
      text += line;
    }
  }
  text += "\n# measured: bench.csv (3 points)\nV,I,P\n0,-1,0\n0.5,-0.5,0.25\n0.7,1,-0.7\n";
  return text;
}

std::vector<IvPoint> Scaled(std::vector<IvPoint> points, double factor) {
  for (IvPoint& p : points) p.I *= factor;
  return points;
}

TEST(MeasuredCurveReader, RunsCsvPicksARun) {
  const std::vector<IvPoint> load = Negated(kGenerator);
  // With no run given, the reader takes run 2, with currents doubled, and not the trailing block
  // of three points.
  ExpectPoints(Read(RunsCsvText()).points, Scaled(load, 2));  // the last run, not the block
  CurveReadOptions first;
  first.run = 1;
  ExpectPoints(Read(RunsCsvText(), first).points, load);
  CurveReadOptions third;
  third.run = 3;
  // A run beyond the count is refused, and the message states how many runs the file holds.
  EXPECT_THROW_MSG(Read(RunsCsvText(), third), CurveReadError,
                   "cell.csv: no run 3; the file holds 2 runs");
}

/// A listing file as the window leaves it: runs of the real measurement run appended one
/// after another, and what the user typed into the memo between them.
class ListingFile : public ::testing::Test {
 protected:
  /// Runs each cell's texts, keeping the listed points of each run.
  std::string Make(const std::vector<std::vector<std::string>>& cells, const std::string& typed) {
    MeasurementListing listing;
    // The test takes listed_ after each Execute as that run's listed points and copies it into
    // runs_, one entry per cell.
    MeasurementRun run(listing, nullptr, nullptr, std::nullopt);
    run.StoreListedPoints(&listed_);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const auto& t = cells[i];
      run.Execute(t[0], t[1], t[2], t[3], t[4]);
      runs_.push_back(listed_);
      // The typed remark is appended only after the first run. It therefore lies between runs 1
      // and 2, and later runs append their lines after it.
      if (i == 0 && !typed.empty()) listing.SetText(listing.Text() + typed);
    }
    return listing.Text();
  }

  /// The points as the listing holds them: each number through its 15-digit text.
  static std::vector<IvPoint> AsListed(const std::vector<IvPoint>& points) {
    std::vector<IvPoint> out;
    for (const IvPoint& p : points) {
      // Each number passes through FormatReal and ParseReal, the same text round trip the listing
      // file applies. The expected points then match what the reader parses back.
      out.push_back({ParseReal(FormatReal(p.V)), ParseReal(FormatReal(p.I))});
    }
    return out;
  }

  std::vector<IvPoint> listed_;
  std::vector<std::vector<IvPoint>> runs_;
};

TEST_F(ListingFile, SeveralRunsTheLastByDefault) {
  const std::string text = Make({{"0.5", "1E-12", "0.01", "10", "50000"},
                                 {"1", "1E-12", "0.02", "5", "10000"},
                                 {"0.5", "1E-11", "0.01", "10", "50000"}},
                                "a remark typed into the memo\r\n");
  const MeasuredCurve last = Read(text);
  EXPECT_EQ(last.sign, CurrentSign::Load);
  ExpectPoints(last.points, AsListed(runs_[2]));
  ASSERT_EQ(last.warnings.size(), 1u);
  EXPECT_EQ(last.warnings[0], "cell.csv: skipped 1 line that is not a point, from line 1202");

  // Runs count from 1, so option k selects runs_[k - 1].
  for (std::size_t k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    CurveReadOptions options;
    options.run = k;
    ExpectPoints(Read(text, options).points, AsListed(runs_[k - 1]));
  }
  CurveReadOptions fourth;
  fourth.run = 4;
  EXPECT_THROW_MSG(Read(text, fourth), CurveReadError, "cell.csv: no run 4; the file holds 3 runs");
}

TEST_F(ListingFile, DecimalComma) {
  std::string text;
  {
    // The comma separator lives only inside this block, so the listing is written with decimal
    // commas while both reads below run outside it.
    const test::SeparatorScope comma(',');
    text = Make({{"0,5", "1E-12", "0,01", "10", "50000"}}, "");
  }
  // Confirms the listing really holds a decimal comma (the first voltage "-0,2"); otherwise the
  // reads would prove nothing about commas.
  ASSERT_NE(text.find("-0,2     "), std::string::npos);
  CurveReadOptions options;
  options.listingSeparator = ',';
  ExpectPoints(Read(text, options).points, AsListed(runs_[0]));
  // Read where the locale's separator is ".", the first point line tells the other.
  ExpectPoints(Read(text).points, AsListed(runs_[0]));
}

TEST_F(ListingFile, BrokenPointLine) {
  std::string text = Make({{"0.5", "1E-12", "0.01", "10", "50000"}}, "");
  text.insert(text.find("\r\n") + 2, "0.5     INF\r\n");
  EXPECT_THROW_MSG(Read(text), CurveReadError,
                   "cell.csv: line 2, column 2: 'INF' is not a finite number");
}

struct ErrorCase {
  const char* why;
  std::string text;
  std::string message;
  CurveReadOptions options = {};
};

TEST(MeasuredCurveReader, Errors) {
  // Valid headerless rows are appended after the faulty lines, so a refusal comes from the faulty
  // line itself and not from too few points.
  const std::string good = Lines(kGenerator, ",");
  CurveReadOptions named;
  named.voltageColumn = "Ewe";
  CurveReadOptions forcedLoad;
  forcedLoad.sign = CurrentSign::Load;
  CurveReadOptions second;
  second.run = 2;
  CurveReadOptions zeroth;
  zeroth.run = 0;
  // In the second case the NaN, the infinity, the 1e999 overflow and the 9.91E+37 reading are each
  // dropped, leaving only the 0.2 V point. The last case writes 2 << 20 = 2097152 bytes with no
  // line end, twice the 1048576-byte limit.
  const ErrorCase cases[] = {
      {"a text that is not a number", "V,I\n0,0.01\n0.1,abc\n" + good,
       "cell.csv: line 3, column 2: 'abc' is not a number"},
      {"invalid readings only (a NaN, an infinity, a value beyond the doubles, a compliance "
       "code): each dropped, and too few points are left",
       "V,I\nnan,0.01\n0, -Inf \n0,1e999\n0.1,9.91E+37\n0.2,0.01\n",
       "cell.csv: 1 point; a fit needs at least 5"},
      {"an empty field", "V,I\n0,\n" + good, "cell.csv: line 2, column 2: no number"},
      {"a second sign", "V I\n0 --1\n", "cell.csv: line 2, column 2: '--1' is not a number"},
      {"hexadecimal is no number here", "V I\n0 0x1p3\n",
       "cell.csv: line 2, column 2: '0x1p3' is not a number"},
      {"no current column", "V,T\n0,300\n",
       "cell.csv: line 1: no current column (I, Current or Curr, or the current density J) among "
       "the columns 'V', 'T'"},
      {"no voltage column, a comment line first", "# bench 3\nI,T\n0,300\n",
       "cell.csv: line 2: no voltage column (V, U, Voltage, Volt or Bias) among the columns 'I', "
       "'T'"},
      {"an instrument's lines, then a header the reader does not know: that header named",
       "Keithley 2400 export\nDate,2026-12-01\nV_source,I_meas\n0,0.01\n",
       "cell.csv: line 3: no voltage column (V, U, Voltage, Volt or Bias) among the columns "
       "'V_source', 'I_meas'"},
      {"the same in blank-separated columns", "Sweep IV\nV_source I_meas\n0 0.01\n",
       "cell.csv: line 2: no voltage column (V, U, Voltage, Volt or Bias) among the columns "
       "'V_source', 'I_meas'"},
      {"lines of text and no point: the first line is judged", "Notes\nnothing measured\n",
       "cell.csv: line 1: no voltage column (V, U, Voltage, Volt or Bias) among the columns "
       "'Notes'"},
      {"a header, then a line that is no point nor units: the header stays the header",
       "V,I\nV,x\n0,0.01\n", "cell.csv: line 2, column 1: 'V' is not a number"},
      {"a units line that contradicts the header's unit", "V,I (mA)\nV,A\n0,0.01\n",
       "cell.csv: line 2, column 2: the units line's 'A' contradicts the header's 'I (mA)'"},
      {"a voltage column twice", "V,I,U\n",
       "cell.csv: line 1, column 3: a second voltage column 'U' (the first is column 1)"},
      {"a current column twice", "Current (A)\tV\tI (mA)\n",
       "cell.csv: line 1, column 3: a second current column 'I (mA)' (the first is column 1)"},
      {"a voltage in kV", "V (kV),I\n",
       "cell.csv: line 1, column 1: the voltage 'V (kV)' must be in V or mV"},
      {"a current in nA", "V,I [nA]\n",
       "cell.csv: line 1, column 2: the current 'I [nA]' must be in A, mA or µA"},
      {"one column for both roles", "V,I\n" + good,
       "cell.csv: 'V' cannot be both the voltage and the current column",
       [] {
         CurveReadOptions o;
         o.voltageColumn = "V";
         // " v" differs from "V" only by a leading blank and by case. The message shows the reader
         // treats both names as the same column.
         o.currentColumn = " v";
         return o;
       }()},
      {"a column named by option that is not there", "V,I\n" + good,
       "cell.csv: line 1: no column named 'Ewe' among the columns 'V', 'I'", named},
      {"a row short of the current", "T,V,I\n300,0,0.01\n300,0.1\n",
       "cell.csv: line 3: column 3 (the current) is missing"},
      {"a row of three numbers without a header", "0 0.01\n0.1 0.0099 7\n",
       "cell.csv: line 2: 3 columns; without a header there are two, V and I"},
      {"a row of one number without a header", "0 0.01\n0.1\n",
       "cell.csv: line 2: 1 columns; without a header there are two, V and I"},
      {"a header only", "V,I\n", "cell.csv: 0 points; a fit needs at least 5"},
      {"four points", "V,I\n0,0.01\n0.2,0.009\n0.4,0.005\n0.6,-0.001\n",
       "cell.csv: 4 points; a fit needs at least 5"},
      {"every point at one voltage", "V,I\n0.5,1\n0.5,2\n0.5,3\n0.5,-1\n0.5,0\n",
       "cell.csv: every point is at 0.5 V"},
      {"a flat line: no cell's curve", "V,I\n0,0.01\n0.1,0.01\n0.2,0.01\n0.3,0.01\n0.4,0.01\n",
       "cell.csv: the current is 0.01 A at every point, so the curve shows no cell"},
      {"the load sign forced on a generator's curve", "V,I\n" + good,
       "cell.csv: the current crosses 0 A the wrong way for the load sign: the file counts it "
       "the generator's way",
       forcedLoad},
      {"a run of a table of one sweep", "V,I\n" + good,
       "cell.csv: the file holds one sweep, so there is no run 2 to pick", second},
      {"run 0", "V,I\n" + good, "cell.csv: no run 0; runs count from 1", zeroth},
      {"a run of a runs CSV too short", "run,V,I\n1,0,-1\n1,0.5,1\n2,0,-1\n",
       "cell.csv: run 1 holds 2 points; a fit needs at least 5",
       [] {
         CurveReadOptions o;
         // Run 1 of this runs CSV holds two points, fewer than the five a fit needs, while run 2
         // holds one.
         o.run = 1;
         return o;
       }()},
      {"a quote left open", "V,I\n0,\"0.01\n", "cell.csv: line 2, column 2: a quote is left open"},
      {"a text line without an end", "V I\n" + std::string(2 << 20, '1'),
       "cell.csv: line 2: a line longer than 1048576 bytes"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case must throw CurveReadError with exactly this message, file name included.
    EXPECT_THROW_MSG(Read(c.text, c.options), CurveReadError, c.message);
  }
}

// A refused file still tells its header's names, so that a user can name the columns the
// reader did not find, even where the names themselves were what it refused.
TEST(MeasuredCurveReader, ARefusalNamesTheHeadersColumns) {
  // columns lists the names the error must report; it is empty when the file has no header.
  const struct {
    const char* why;
    std::string text;
    std::vector<std::string> columns;
  } cases[] = {
      {"names the reader does not know", "V_source,I_meas\n0,0.01\n", {"V_source", "I_meas"}},
      {"after an instrument's lines",
       "IV sweep\nrun 3\nV_source\tI_meas\n0\t0.01\n",
       {"V_source", "I_meas"}},
      {"a voltage column twice: every name, not those up to the second",
       "V,I,U,T\n",
       {"V", "I", "U", "T"}},
      {"a number refused under a known header", "V,I\n0,abc\n", {"V", "I"}},
      {"too few points under a known header", "V (V),I (A)\n0,0.01\n", {"V (V)", "I (A)"}},
      {"no header", "0 0.01\n0.1 0.009\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    try {
      // Reaching ADD_FAILURE means the read returned. An exception of another type escapes the try
      // and fails the test as well.
      Read(c.text, {});
      ADD_FAILURE() << "read";
    } catch (const CurveReadError& error) {
      EXPECT_EQ(error.Columns(), c.columns);
    }
  }
}

TEST(MeasuredCurveReader, FilesThatCannotBeRead) {
  // The paths below are relative, and the test relies on the scratch directory being where they
  // resolve.
  const test::ScratchDirectory scratch;
  std::filesystem::create_directory("folder");
  // After "cannot read: " the message carries the system's error text, which differs between a
  // missing path and a directory.
  EXPECT_THROW_MSG(ReadMeasuredCurve("missing.csv"), CurveReadError,
                   "missing.csv: cannot read: No such file or directory");
  EXPECT_THROW_MSG(ReadMeasuredCurve("folder"), CurveReadError,
                   "folder: cannot read: Is a directory");
  // From a file the reader reads the same as from a stream, and names the path.
  test::WriteBytes("bench.txt", "V I\n" + Lines(kGenerator, " "));
  // Read from a path, the points equal those read from a stream, and the path is kept as the file
  // name.
  const MeasuredCurve curve = ReadMeasuredCurve("bench.txt");
  EXPECT_EQ(curve.file, "bench.txt");
  ExpectPoints(curve.points, Negated(kGenerator));
  EXPECT_TRUE(curve.warnings.empty());
}

struct WarningCase {
  const char* why;
  std::string text;
  std::vector<std::string> warnings;
};

TEST(MeasuredCurveReader, Warnings) {
  // kGenerator begins at -0.1 V, so no warning is due. The second text starts at 0.1 V, so the
  // short-circuit current must be extrapolated and a warning says so.
  const WarningCase cases[] = {
      {"a curve around its knee from below 0 V: nothing to say", Lines(kGenerator, " "), {}},
      {"no point at or below 0 V",
       "V I\n0.1 0.0099\n0.2 0.0098\n0.3 0.0095\n0.35 0.0093\n0.4 0.009\n0.45 0.008\n0.5 "
       "0.005\n0.55 0.001\n0.6 -0.002\n",
       {"cell.csv: no point at or below 0 V; the short-circuit current is extrapolated"}},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Read(c.text).warnings, c.warnings);
  }
}

}  // namespace
}  // namespace solar
