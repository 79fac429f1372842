/*
 * Tests MeasurementRun, which parses five parameter texts, lists the swept I-V points in a
 * MeasurementListing, passes each point to an optional PlotSink, hands the figures to an optional
 * ResultSink and then rewrites the listing file whole. The fixture works in a scratch directory
 * whose Memo.txt starts with a known earlier save, so each test can tell whether a run saved. The
 * cases follow what remains after a failure at each stage: parsing, the operating-point search,
 * the figures and the save. Together they fix the order of listing and plotting, then showing,
 * then saving. Further tests cover settings checks and the count of math error reports per run.
 */
#include "measure/measurement_run.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/crossing_not_found.h"
#include "core/math_error_report.h"
#include "core/no_operating_point.h"
#include "core/run_settings.h"
#include "core/setting_error.h"
#include "measure/number_text.h"
#include "measure/plot_sink.h"
#include "measure/result_sink.h"
#include "support/expect_throw_msg.h"
#include "support/file_size_limit.h"
#include "support/scratch_directory.h"
#include "support/separator_scope.h"

namespace solar {
namespace {

using test::CountLineBreaks;
using test::HeaderBytes;
using test::ReadBytes;
using test::WriteBytes;
namespace fs = std::filesystem;

using Texts = std::array<const char*, 5>;  // S, Jo, Jph, Rs, Rsh
// The texts of a fresh window. ExpectInitialFigures holds the figures they must give.
constexpr Texts kInitialTexts = {"0.5", "1E-12", "0.01", "10", "50000"};
// Compared byte for byte after a run, to prove that no save touched Memo.txt.
constexpr const char* kOldFile = "listing of an earlier save\r\n";

// Keeps every point in call order, so tests can count the points and see the starting point
// plotted twice.
struct RecordingPlot final : PlotSink {
  std::vector<IvPoint> points;
  void AddPoint(double voltage, double current) override { points.push_back({voltage, current}); }
};

// One entry per run that reached its figures, so the size counts the runs that showed results.
struct RecordingResults final : ResultSink {
  std::vector<ResultTexts> shown;
  void ShowResults(const ResultTexts& texts) override { shown.push_back(texts); }
};

/// One window's worth of run: its listing, chart and result fields, in a scratch directory
/// whose "Memo.txt" holds an earlier save.
class MeasurementRunTest : public ::testing::Test {
 protected:
  // Memo.txt is a relative path, so it lands in the scratch directory that scratch_ provides
  // before SetUp runs.
  void SetUp() override { WriteBytes("Memo.txt", kOldFile); }

  // Spreads the array in field order: S, Jo, Jph, Rs, Rsh.
  ResultTexts Execute(const Texts& t) { return run_.Execute(t[0], t[1], t[2], t[3], t[4]); }

  // Each listed point ends in one line break and the header adds one more, so 1201 breaks give
  // 1200 points.
  std::size_t ListedLines() const {
    return CountLineBreaks(listing_.Text()) - 1;  // the header's own line break
  }

  test::ScratchDirectory scratch_;
  MeasurementListing listing_;
  RecordingPlot plot_;
  RecordingResults results_;
  // run_ is declared last so that listing_, plot_ and results_ already exist when it takes them,
  // the listing by reference and the sinks by pointer.
  MeasurementRun run_{listing_, &plot_, &results_, "Memo.txt"};
};

/// The figures of the initial parameters, known to four or five digits, in field order.
void ExpectInitialFigures(const ResultTexts& texts) {
  // Holds a reference, which stays valid because texts outlives the local array.
  struct Figure {
    const char* name;
    const std::string& text;
    double expected;
    double tolerance;
  };
  // Each tolerance is half a unit in the last digit given, for example 4.999 ± 5e-4.
  const Figure figures[] = {
      {"Isc [mA], positive for a generating cell", texts.Isc, 4.999, 5e-4},
      {"Voc [V]", texts.Voc, 0.8928, 5e-5},
      {"Pmax [W]", texts.Pmax, 3.454e-3, 5e-7},
      {"FF, a fraction", texts.FF, 0.7739, 5e-5},
      {"Eta [%]", texts.Eta, 6.907, 5e-4},
      {"Roc [Ω]", texts.Roc, 17.81, 5e-3},
      {"Rsc [Ω]", texts.Rsc, 5.001e4, 5},
  };
  for (const Figure& f : figures) {
    // strtod reads with the point, so the figures must be written with a point under the default
    // separator.
    EXPECT_NEAR(std::strtod(f.text.c_str(), nullptr), f.expected, f.tolerance) << f.name;
  }
}

// Two presses of the button with the initial texts, in one window.
TEST_F(MeasurementRunTest, InitialTextsListPlotShowAndSaveEveryRun) {
  // 1200 points are listed, but 1201 are plotted, because the starting point goes to the plot
  // twice.
  const ResultTexts first = Execute(kInitialTexts);
  ExpectInitialFigures(first);
  ASSERT_EQ(results_.shown.size(), 1u);
  // The figures shown are the same ones Execute returns.
  EXPECT_EQ(results_.shown[0], first);
  EXPECT_EQ(ListedLines(), 1200u);
  ASSERT_EQ(plot_.points.size(), 1201u);
  EXPECT_EQ(plot_.points[0], plot_.points[1]) << "the starting point is plotted once more";

  const std::optional<std::string> file = ReadBytes("Memo.txt");
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, listing_.Text());
  // The header and its CR LF take the first 30 bytes.
  EXPECT_EQ(file->substr(0, 30), HeaderBytes() + "\r\n");
  EXPECT_EQ(CountLineBreaks(*file), 1201u);
  EXPECT_TRUE(file->ends_with("\r\n"));
  // The size from the plotted points, the way the listing is laid out: the header line, then
  // per point its voltage text, five spaces, its current text and CR LF.
  std::size_t size = 30;
  // Starts at 1 because points[0] is the extra plot of the starting point, which is listed only
  // once.
  for (std::size_t i = 1; i < plot_.points.size(); ++i) {
    size += FormatReal(plot_.points[i].V).size() + 5 + FormatReal(plot_.points[i].I).size() + 2;
  }
  EXPECT_EQ(file->size(), size);
  // The first listed voltage is the sweep start, followed by the five-space gap.
  EXPECT_EQ(file->substr(30, 9), "-0.2     ");
  // The 201st listed line: the voltage nearest 0, as the accumulated grid gives it.
  std::size_t at = 30;
  // Each pass skips one point line, so after 200 passes at is the start of the point 200 steps
  // from -0.2.
  for (int line = 1; line < 201; ++line) at = file->find("\r\n", at) + 2;
  EXPECT_EQ(file->substr(at, 25), "1.59594559789866E-16     ");

  // The same texts give identical figures. The listing grows to 2400 lines and the plot gains
  // another 1201 points, including the starting point's duplicate.
  const ResultTexts second = Execute(kInitialTexts);
  EXPECT_EQ(second, first);
  EXPECT_EQ(results_.shown.size(), 2u);
  EXPECT_EQ(ListedLines(), 2400u);
  EXPECT_EQ(plot_.points.size(), 2402u);
  EXPECT_EQ(ReadBytes("Memo.txt"), listing_.Text()) << "rewritten whole, with both runs";
}

// How far one bad set of texts gets before it fails, and what it leaves behind.
struct EarlyFailureCase {
  const char* why;
  Texts texts;
  const char* message;
  std::size_t parametersStored;  ///< how many texts were read and stored before the error
  // The number of point lines listed before the error.
  std::size_t lines;
  // The number of points plotted, which is one more than the lines once the starting point has
  // been reached.
  std::size_t points;
};

// The cases run from parsing, through the overflow of a derived value, to the operating-point
// search. Only the last case reaches the first listed point.
const EarlyFailureCase kEarlyFailures[] = {
    {"a third text that is not a number: the texts after it are not read",
     {"0.5", "1E-12", "abc", "10", "50000"},
     "'abc' は浮動小数点数ではありません",
     2,
     0,
     0},
    {"an area too large for a double",
     {"1E600", "1E-12", "0.01", "10", "50000"},
     "浮動小数点数のオーバーフロー",
     0,
     0,
     0},
    {"Io = Jo × S beyond a double",
     {"1E200", "1E200", "0.01", "10", "50000"},
     "浮動小数点数のオーバーフロー",
     5,
     0,
     0},
    {"Rsh 0: the starting search's first evaluation divides by zero",
     {"0.5", "1E-12", "0.01", "10", "0"},
     "0 による浮動小数点数除算",
     5,
     0,
     0},
    {"Rs 1000: the starting search steps over its band",
     {"0.5", "1E-12", "0.01", "1000", "50000"},
     "電圧 -0.2 V で動作点が見つかりません",
     5,
     0,
     0},
    {"Jph -0.01: the starting search begins above its band",
     {"0.5", "1E-12", "-0.01", "10", "50000"},
     "電圧 -0.2 V で動作点が見つかりません",
     5,
     0,
     0},
    {"Rsh -50000: the second listed point cannot be reached; the first stays listed",
     {"0.5", "1E-12", "0.01", "10", "-50000"},
     "電圧 -0.199 V で動作点が見つかりません",
     5,
     1,
     2},
};

TEST_F(MeasurementRunTest, AFailureBeforeTheFiguresLeavesResultsAndFileAlone) {
  // Each case builds its own listing, sinks and run, so that nothing carries over between cases.
  // All cases share the fixture's Memo.txt.
  for (const EarlyFailureCase& c : kEarlyFailures) {
    SCOPED_TRACE(c.why);
    MeasurementListing listing;
    RecordingPlot plot;
    RecordingResults results;
    MeasurementRun run(listing, &plot, &results, "Memo.txt");
    EXPECT_THROW_MSG(run.Execute(c.texts[0], c.texts[1], c.texts[2], c.texts[3], c.texts[4]), Error,
                     c.message);
    const double stored[] = {run.Parameters().S, run.Parameters().Jo, run.Parameters().Jph,
                             run.Parameters().Rs, run.Parameters().Rsh};
    for (std::size_t i = 0; i < 5; ++i) {
      // Texts after the failing one stay 0. With "1E600" nothing is stored; with "1E200" ×2 all
      // five are stored, because the overflow only comes when Io = Jo × S is formed.
      EXPECT_EQ(stored[i], i < c.parametersStored ? ParseReal(c.texts[i]) : 0) << i;
    }
    EXPECT_EQ(CountLineBreaks(listing.Text()) - 1, c.lines);
    EXPECT_EQ(plot.points.size(), c.points);
    EXPECT_TRUE(results.shown.empty());
    // The old save stays, because a run that fails before its figures never writes the file.
    EXPECT_EQ(ReadBytes("Memo.txt"), kOldFile);
  }
}

// With Jo 1E-15 the open-circuit voltage lies beyond the default sweep, so the sweep completes but
// the figures fail.
TEST_F(MeasurementRunTest, AFigureErrorKeepsThePointsAndTheNextRunSavesThem) {
  EXPECT_THROW_MSG(Execute({"0.5", "1E-15", "0.01", "10", "50000"}), ECrossingNotFound,
                   "開放電圧が掃引範囲内にありません");
  EXPECT_EQ(ListedLines(), 1200u);
  EXPECT_EQ(plot_.points.size(), 1201u);
  EXPECT_TRUE(results_.shown.empty());
  EXPECT_EQ(ReadBytes("Memo.txt"), kOldFile);

  // The failed run's figures must not leak into the next one, but its lines stay listed.
  ExpectInitialFigures(Execute(kInitialTexts));
  EXPECT_EQ(ListedLines(), 2400u);
  EXPECT_EQ(ReadBytes("Memo.txt"), listing_.Text());
}

// SeparatorScope sets the comma only for this test's scope.
TEST_F(MeasurementRunTest, TheSeparatorOfTheTextsIsTheOneOfTheListingAndTheMessages) {
  // What a user with a decimal comma types and reads; the run must not fall back on the
  // point anywhere.
  const test::SeparatorScope comma(',');
  EXPECT_THROW_MSG(Execute({"0,5", "1E-12", "0,01", "10", "-50000"}), ENoOperatingPoint,
                   "電圧 -0,199 V で動作点が見つかりません");
  // substr(30) skips the header and its CR LF. The listed voltage and current are written with the
  // comma.
  EXPECT_TRUE(listing_.Text().substr(30).starts_with("-0,2     -0,00")) << listing_.Text();
}

struct SaveFailureCase {
  const char* why;
  bool readOnly;
  bool limitFileSize;
  const char* message;
};

const SaveFailureCase kSaveFailures[] = {
    {"a read-only listing file", true, false, "ファイル Memo.txt を作成できません"},
    {"a device that takes only part of the listing", false, true, "ストリームへの書き込みエラー"},
};

TEST_F(MeasurementRunTest, ASaveFailureKeepsTheRunAndTheOldFile) {
  for (const SaveFailureCase& c : kSaveFailures) {
    SCOPED_TRACE(c.why);
    test::ScratchDirectory own;
    WriteBytes("Memo.txt", kOldFile);
    // 0444 makes the file read-only for every user class, so opening it for writing fails.
    if (c.readOnly) fs::permissions("Memo.txt", fs::perms(0444));
    // A snapshot of the whole directory, so the later comparison shows that no file was changed,
    // added or removed.
    const auto before = test::Snapshot(own.Path());
    MeasurementListing listing;
    RecordingPlot plot;
    RecordingResults results;
    MeasurementRun run(listing, &plot, &results, "Memo.txt");
    {
      // The limit stays in effect only inside this block, so the checks after it run without it.
      std::optional<test::FileSizeLimit> limit;
      if (c.limitFileSize) limit.emplace(1000);
      EXPECT_THROW_MSG(run.Execute(kInitialTexts[0], kInitialTexts[1], kInitialTexts[2],
                                   kInitialTexts[3], kInitialTexts[4]),
                       Error, c.message);
    }
    // Here the header's line break is counted too: 1200 points plus the header.
    EXPECT_EQ(CountLineBreaks(listing.Text()), 1201u);
    EXPECT_EQ(plot.points.size(), 1201u);
    // The results are shown before the save, so a failed save still leaves the figures shown once.
    ASSERT_EQ(results.shown.size(), 1u);
    ExpectInitialFigures(results.shown[0]);
    EXPECT_EQ(test::Snapshot(own.Path()), before);
  }
}

TEST(MeasurementRun, RunsWithoutSinks) {
  test::ScratchDirectory scratch;
  MeasurementListing listing;
  // With null sinks the run skips plotting and showing, but still lists and saves.
  MeasurementRun run(listing, nullptr, nullptr, "Memo.txt");
  ExpectInitialFigures(run.Execute("0.5", "1E-12", "0.01", "10", "50000"));
  EXPECT_EQ(ReadBytes("Memo.txt"), listing.Text());
}

TEST(MeasurementRun, ShowsOneOverflowReportPerRunAndCountsThemAll) {
  // Rs 1e4 with a subnormal Io puts the junction at the exponential's overflow limit: the
  // stepping search makes 77 overflowing evaluations before a search that cannot end.
  struct Shown final : MathErrorReport {
    // Shown registers itself as the global report for its lifetime and unregisters in its
    // destructor, so later tests never reach a destroyed object.
    std::vector<std::string> texts;
    Shown() { InstallMathErrorReport(this); }
    ~Shown() override { InstallMathErrorReport(nullptr); }
    void Show(std::string_view text) override { texts.emplace_back(text); }
  } shown;
  test::ScratchDirectory scratch;
  MeasurementListing listing;
  MeasurementRun run(listing, nullptr, nullptr, "Memo.txt");
  for (int press = 1; press <= 2; ++press) {
    EXPECT_THROW(run.Execute("0.5", "5E-313", "0.0056", "10000", "1000000"), ENoOperatingPoint);
    // The count belongs to the run: each press gives 77 again rather than adding up, and the good
    // run after them gives 0.
    EXPECT_EQ(run.MathErrorReports(), 77u);
    // One Show call per run, whatever the count of reports.
    ASSERT_EQ(shown.texts.size(), static_cast<std::size_t>(press)) << "one box per run";
    EXPECT_EQ(shown.texts.back(), "exp: OVERFLOW error");
  }
  run.Execute("0.5", "1E-12", "0.01", "10", "50000");
  EXPECT_EQ(run.MathErrorReports(), 0u);
  EXPECT_EQ(shown.texts.size(), 2u);
}

}  // namespace
}  // namespace solar

namespace solar {
namespace {

// SetSettings checks the whole RunSettings and throws ESettingError without replacing the settings
// already held.
TEST_F(MeasurementRunTest, BadSettingsAreRefusedBeforeAnyRunAndTheOldOnesStay) {
  RunSettings hot;
  hot.constants.T = 320;
  run_.SetSettings(hot);
  RunSettings bad = hot;
  bad.sweep.step = -0.001;
  try {
    run_.SetSettings(bad);
    // Reached only if SetSettings returns normally.
    ADD_FAILURE() << "no error";
  } catch (const ESettingError& e) {
    EXPECT_STREQ(e.what(), "掃引の電圧刻みは 0 より大きくなければなりません");
  }
  EXPECT_EQ(run_.Settings(), hot);
  EXPECT_EQ(ListedLines(), 0u);
  EXPECT_EQ(ReadBytes("Memo.txt"), kOldFile);
}

TEST_F(MeasurementRunTest, ASweepToOnePointTwoVoltsGivesAllSevenFiguresOfJoOneEMinus15) {
  RunSettings wide;
  wide.sweep.end = 1.2;
  run_.SetSettings(wide);
  const ResultTexts texts = Execute({"0.5", "1E-15", "0.01", "10", "50000"});
  for (const std::string* text :
       {&texts.Isc, &texts.Voc, &texts.Pmax, &texts.FF, &texts.Eta, &texts.Roc, &texts.Rsc}) {
    EXPECT_GT(std::strtod(text->c_str(), nullptr), 0) << *text;
  }
  EXPECT_GT(std::strtod(texts.Voc.c_str(), nullptr), 1.0);
  // With the end at 1.2 V the run lists exactly CountSweepPoints(wide.sweep) points.
  EXPECT_EQ(ListedLines(), CountSweepPoints(wide.sweep));
  // Above 1 V the accumulated grid falls behind its nominal voltages (by 2.1e-14 V at 1.2 V),
  // so the nominal 1.2 V is listed, as the 1401st point.
  EXPECT_EQ(ListedLines(), 1401u);
  // Matching on the leading CR LF anchors the text to the start of a point line.
  EXPECT_NE(listing_.Text().find("\r\n1.19999999999998     "), std::string::npos);
  EXPECT_EQ(ReadBytes("Memo.txt"), listing_.Text());
}

}  // namespace
}  // namespace solar
