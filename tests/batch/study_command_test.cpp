// The batch command's machine-readable results and its parameter studies, end to end: the
// built command is started as a script starts it, and its rows are checked against separate
// runs of the same command and against runs made here in the process.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/cell_model.h"
#include "core/extended.h"
#include "core/sweep_sink.h"
#include "core/voltage_sweep.h"
#include "measure/measurement_listing.h"
#include "measure/measurement_run.h"
#include "measure/version.h"
#include "support/command_process.h"
#include "support/scratch_directory.h"
#include "support/text_lines.h"

namespace solar {
namespace {

using test::Lines;

using test::Outcome;
using test::ReadBytes;
using test::RunCommand;
using test::WriteBytes;
namespace fs = std::filesystem;

// The initial set, appended by With after the options.
const std::vector<std::string> kInitialTexts = {"0.5", "1E-12", "0.01", "10", "50000"};

/// The result texts of the initial set as an independent implementation wrote them (the
/// golden "initial.results"), in field order.
const std::vector<std::string> kInitialGoldenTexts = {
    "4.99901017670829", "0.892776322492829", "0.0034537203265621", "0.773856584112629",
    "6.9074406531242",  "17.8073628510801",  "50009.8864763454"};

// Listed in field order, so that the indexes agree with kInitialGoldenTexts and ShownValues.
const char* const kResultNames[] = {"Isc", "Voc", "Pmax", "FF", "Eta", "Roc", "Rsc"};

/// The fields of one CSV line, quotes undone; written here apart from the command's reader.
std::vector<std::string> Fields(const std::string& line) {
  // Starting with one empty field means an empty line gives one field and n unquoted commas give n
  // + 1.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Inside quotes a doubled quote is one literal quote; for example "a,""b""" yields the single
    // field a,"b".
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Comparing bit patterns makes the checks exact: 0.0 and -0.0 differ, and any rounding of one ulp
// fails.
std::uint64_t Bits(double x) {
  return std::bit_cast<std::uint64_t>(x);
}

// The expectation fails when any text follows the number, but the parsed prefix is still returned,
// so the caller goes on.
double Number(const std::string& text) {
  char* end = nullptr;
  const double x = std::strtod(text.c_str(), &end);
  EXPECT_EQ(*end, '\0') << text;
  return x;
}

/// A run of the initial set made here, as a window's first run makes it.
struct InProcessRun {
  CellFigures figures;
  std::string listing;
};

// The static is built on the first call only, so every test shares one in-process run; its
// Memo.txt is written inside the lambda's scratch directory, and the figures and listing text are
// copied out before that directory goes away.
const InProcessRun& InitialRun() {
  static const InProcessRun run = [] {
    test::ScratchDirectory scratch;
    MeasurementListing listing;
    MeasurementRun r(listing, nullptr, nullptr, "Memo.txt");
    r.Execute("0.5", "1E-12", "0.01", "10", "50000");
    return InProcessRun{r.Figures(), listing.Text()};
  }();
  return run;
}

/// The seven result values as the fields show them: Isc in mA and positive, formed here as
/// the result field's text is defined.
std::vector<double> ShownValues(const CellFigures& f) {
  return {static_cast<double>(-static_cast<Extended>(f.Isc) * 1000),
          f.Voc,
          f.Pmax,
          f.FF,
          f.Eta,
          f.Roc,
          f.Rsc};
}

class StudyCommandTest : public ::testing::Test {
 protected:
  // Input is passed as standard input, which --table - reads.
  Outcome Run(std::vector<std::string> args, const std::string& input = "") {
    return RunCommand(args, capture_.Path(), input);
  }
  // Static so that argument lists can be built without a test object.
  static std::vector<std::string> With(std::vector<std::string> args,
                                       const std::vector<std::string>& texts = kInitialTexts) {
    args.insert(args.end(), texts.begin(), texts.end());
    return args;
  }

  test::ScratchDirectory capture_;
  test::ScratchDirectory work_;
};

TEST_F(StudyCommandTest, JsonOfOneRunParsesAndHoldsTheExactFigures) {
  const Outcome r = Run(With({"--format", "json"}));
  ASSERT_EQ(r.status, 0) << r.err;
  // A run that succeeds writes nothing to standard error.
  EXPECT_EQ(r.err, "");
  // One JSON object, ending with a newline.
  ASSERT_TRUE(r.out.ends_with("}\n"));
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["S"].get<double>(), 0.5);
  EXPECT_EQ(j["Jo"].get<double>(), 1e-12);
  EXPECT_EQ(j["Rsh"].get<double>(), 50000);
  EXPECT_TRUE(j["error"].is_null());
  const std::vector<double> shown = ShownValues(InitialRun().figures);
  // Units in kResultNames order; FF carries an empty unit.
  const char* const units[] = {"mA", "V", "W", "", "%", "Ω", "Ω"};
  // Each figure's value must equal the in-process double bit for bit, and its text must equal the
  // independent golden text.
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(kResultNames[i]);
    const nlohmann::json& figure = j[kResultNames[i]];
    EXPECT_EQ(Bits(figure["value"].get<double>()), Bits(shown[i]));
    EXPECT_EQ(figure["text"], kInitialGoldenTexts[i]);
    EXPECT_EQ(figure["unit"], units[i]);
  }
  // One run keeps writing its listing, in json as in text.
  EXPECT_EQ(ReadBytes("Memo.txt"), InitialRun().listing);
}

TEST_F(StudyCommandTest, CsvOfOneRunIsAHeaderAndARowOfShortestNumbers) {
  const Outcome r = Run(With({"--format", "csv"}));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2u);
  // A single run has no name column and, at default settings, no settings columns.
  EXPECT_EQ(lines[0], "S,Jo,Jph,Rs,Rsh,Isc,Voc,Pmax,FF,Eta,Roc,Rsc,error");
  const std::vector<std::string> row = Fields(lines[1]);
  ASSERT_EQ(row.size(), 13u);
  // Parameters are echoed in shortest form, so the text 1E-12 comes back as 1e-12.
  EXPECT_EQ(std::vector<std::string>(row.begin(), row.begin() + 5),
            (std::vector<std::string>{"0.5", "1e-12", "0.01", "10", "50000"}));
  const std::vector<double> shown = ShownValues(InitialRun().figures);
  for (std::size_t i = 0; i < 7; ++i) {
    // The shortest texts must read back to the very doubles of the in-process run.
    EXPECT_EQ(Bits(Number(row[5 + i])), Bits(shown[i])) << kResultNames[i];
  }
  EXPECT_EQ(row[12], "");
}

struct ErrorCase {
  const char* why;
  std::vector<std::string> texts;
  const char* message;
  // Matched as a substring of the output, so only the members that the error decides are checked.
  const char* json;  ///< the members of the object that the error decides
};

TEST_F(StudyCommandTest, ARunErrorIsInTheRecordAndOnStandardError) {
  const ErrorCase cases[] = {
      {"no operating point: the voltage is given as a number too",
       {"0.5", "1E-12", "0.01", "10", "-50000"},
       "電圧 -0.199 V で動作点が見つかりません",
       R"("Rsh":-50000,"Isc":null,"Voc":null,"Pmax":null,"FF":null,"Eta":null,"Roc":null,)"
       R"("Rsc":null,"error":"電圧 -0.199 V で動作点が見つかりません","errorVoltage":-0.199})"},
      {"a text that is not a number: the later texts are not read",
       {"0.5", "1E-12", "abc", "10", "50000"},
       "'abc' は浮動小数点数ではありません",
       R"({"S":0.5,"Jo":1e-12,"Jph":null,"Rs":null,"Rsh":null,"Isc":null,"Voc":null,)"
       R"("Pmax":null,"FF":null,"Eta":null,"Roc":null,"Rsc":null,)"
       R"("error":"'abc' は浮動小数点数ではありません"})"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.why);
    const Outcome json = Run(With({"--format", "json"}, c.texts));
    // A run error gives status 1, not the usage status 2.
    EXPECT_EQ(json.status, 1);
    // Standard error holds just the message and its newline.
    EXPECT_EQ(json.err, std::string(c.message) + "\n");
    EXPECT_NE(json.out.find(c.json), std::string::npos) << json.out;
    // Even a failed run's output must stay valid JSON.
    EXPECT_TRUE(nlohmann::json::accept(json.out));

    const Outcome csv = Run(With({"--format", "csv"}, c.texts));
    EXPECT_EQ(csv.status, 1);
    const std::vector<std::string> lines = Lines(csv.out);
    ASSERT_EQ(lines.size(), 2u);
    // In csv the message is the row's last field.
    EXPECT_EQ(Fields(lines[1]).back(), c.message);
    // A failed run saves no listing.
    EXPECT_FALSE(fs::exists("Memo.txt"));
  }
}

/// The listed points of the initial set, from the sweep itself.
std::vector<IvPoint> SweptPoints() {
  // The starting point is ignored; only listed points are kept, which the default sweep makes 1200
  // of.
  struct Collect final : SweepSink {
    std::vector<IvPoint> points;
    void OnStartingPoint(const IvPoint&) override {}
    void OnListedPoint(const IvPoint& p) override { points.push_back(p); }
  } sink;
  VoltageSweep().Run(CellModel(CellParameters{0.5, 1e-12, 0.01, 10, 50000}), sink);
  return sink.points;
}

TEST_F(StudyCommandTest, PointsReadBackToTheExactDoublesOfTheRun) {
  const std::vector<IvPoint> expected = SweptPoints();
  ASSERT_EQ(expected.size(), 1200u);
  struct Case {
    const char* why;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"to a file, beside the results and the listing", {"--points", "points.csv"}},
      {"to standard output, in place of the results", {"--points", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Outcome r = Run(With(c.args));
    ASSERT_EQ(r.status, 0) << r.err;
    // The second argument decides where the points go: "-" means standard output.
    const bool toOut = c.args[1] == "-";
    // A missing file reads as empty text, so the line count fails rather than an exception.
    const std::string text = toOut ? r.out : ReadBytes("points.csv").value_or("");
    if (!toOut) {
      // With a points file, standard output still carries the text results, Isc first.
      EXPECT_TRUE(r.out.starts_with("Isc 4.99901017670829 mA\n"));
    }
    // The listing is written in both cases, the same as the in-process run's.
    EXPECT_EQ(ReadBytes("Memo.txt"), InitialRun().listing);
    // Lines must end in '\n' alone.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), expected.size() + 1);
    EXPECT_EQ(lines[0], "V,I,P");
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const std::vector<std::string> f = Fields(lines[i + 1]);
      ASSERT_EQ(f.size(), 3u);
      const IvPoint& p = expected[i];
      // ASSERT stops at the first differing point instead of reporting up to 1200.
      ASSERT_EQ(Bits(Number(f[0])), Bits(p.V)) << lines[i + 1];
      ASSERT_EQ(Bits(Number(f[1])), Bits(p.I)) << lines[i + 1];
      // −V·I with a 64-bit significand, rounded once, as Pmax is formed.
      ASSERT_EQ(
          Bits(Number(f[2])),
          Bits(static_cast<double>(-(static_cast<Extended>(p.V) * static_cast<Extended>(p.I)))));
    }
    // The file is removed with an error code, so a missing file throws nothing and no file is left
    // for the next case.
    std::error_code ignored;
    fs::remove("points.csv", ignored);
  }
}

TEST_F(StudyCommandTest, VaryRowsEqualSeparateRunsOfTheSameSets) {
  const Outcome study = Run(With({"--vary", "Rs=0.5:20:4", "--vary", "Rsh=-400:50000:3"}));
  // Every set with Rsh -400 fails, so the study ends with status 1.
  EXPECT_EQ(study.status, 1) << study.err;  // Rsh -400 has no operating point
  // A study writes no Memo.txt.
  EXPECT_FALSE(fs::exists("Memo.txt"));
  const std::vector<std::string> rows = Lines(study.out);
  // A header and 4 × 3 = 12 rows.
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(rows[0], "name,S,Jo,Jph,Rs,Rsh,Isc,Voc,Pmax,FF,Eta,Roc,Rsc,error");
  // The first --vary changes slowest; the ends are FROM and TO exactly.
  const char* const Rs[] = {"0.5", "7", "13.5", "20"};
  const char* const Rsh[] = {"-400", "24800", "50000"};
  std::size_t failed = 0;
  // With the first --vary slowest, i / 3 picks Rs and i % 3 picks Rsh.
  for (std::size_t i = 0; i < 12; ++i) {
    const std::vector<std::string> f = Fields(rows[i + 1]);
    ASSERT_EQ(f.size(), 14u) << rows[i + 1];
    // Rows of a --vary study have an empty name.
    EXPECT_EQ(f[0], "");
    EXPECT_EQ(f[4], Rs[i / 3]);
    EXPECT_EQ(f[5], Rsh[i % 3]);
    // The same set as one run of the command: the same row, byte for byte.
    const Outcome one = Run({"--format", "csv", "--", f[1], f[2], f[3], f[4], f[5]});
    const std::vector<std::string> oneLines = Lines(one.out);
    ASSERT_EQ(oneLines.size(), 2u);
    // The single run's row has no name column; the study row is that row after an empty name.
    EXPECT_EQ("," + oneLines[1], rows[i + 1]);
    failed += f[13].empty() ? 0 : 1;
  }
  // One failing row for each Rs value, the four with Rsh -400.
  EXPECT_EQ(failed, 4u);
}

TEST_F(StudyCommandTest, TableRowsComeOutInOrderWithTheirOtherColumns) {
  // Comments, a blank line, a CRLF line end, a quoted comma, columns in another order and an extra
  // column, all of which must be handled.
  const std::string table =
      "# cells measured on Tuesday\n"
      "name,Rsh,Rs,Jph,Jo,S,operator\n"
      "\n"
      "initial,50000,10,0.01,1E-12,0.5,\"Sato, K.\"\r\n"
      "   # a comment after blanks\n"
      "bad,50000,10,abc,1E-12,0.5,Ito\n"
      "short,3000,0.5\n"
      "low-rs,3000,0.5,0.03,2E-13,0.3,\n";
  WriteBytes("cells.csv", table);
  for (const std::string& source : {std::string("cells.csv"), std::string("-")}) {
    SCOPED_TRACE(source);
    // Two jobs, yet the rows must come out in table order.
    const Outcome r = Run({"--table", source, "--jobs", "2"}, source == "-" ? table : "");
    EXPECT_EQ(r.status, 1);
    // Row errors go into the rows; nothing reaches standard error.
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> rows = Lines(r.out);
    // A header and four sets: comment and blank lines make no rows.
    ASSERT_EQ(rows.size(), 5u) << r.out;
    // The parameters come in the fixed order whatever the table's order, with the extra column
    // after the error.
    EXPECT_EQ(rows[0], "name,S,Jo,Jph,Rs,Rsh,Isc,Voc,Pmax,FF,Eta,Roc,Rsc,error,operator");

    const Outcome initial = Run(With({"--format", "csv"}));
    const Outcome lowRs = Run({"--format", "csv", "0.3", "2E-13", "0.03", "0.5", "3000"});
    // The CRLF does not reach the output, and "Sato, K." is quoted again because of its comma.
    EXPECT_EQ(rows[1], "initial," + Lines(initial.out)[1] + ",\"Sato, K.\"");
    EXPECT_EQ(rows[2],
              "bad,0.5,1e-12,,,,,,,,,,,\"line 6, column Jph: 'abc' は浮動小数点数ではありません\""
              ",Ito");
    // A short row keeps only its name; its other columns, the extra one included, are empty.
    EXPECT_EQ(rows[3], "short,,,,,,,,,,,,,line 7: 3 fields where the header has 7,");
    // The low-rs row's reversed columns map to S 0.3, Jo 2E-13, Jph 0.03, Rs 0.5, Rsh 3000.
    EXPECT_EQ(rows[4], "low-rs," + Lines(lowRs.out)[1] + ",");
  }
}

struct UsageCase {
  const char* why;
  std::vector<std::string> args;
  std::string table;
  const char* message;  ///< the first line of standard error
};

TEST_F(StudyCommandTest, ABadTableHeaderOrVaryIsAUsageError) {
  const UsageCase cases[] = {
      {"a missing parameter",
       {"--table", "t.csv"},
       "S,Jo,Jph,Rs\n0.5,1e-12,0.01,10\n",
       "solar-iv-measure: --table t.csv: line 1: the header has no column 'Rsh'"},
      {"a parameter named twice",
       {"--table", "t.csv"},
       "# cells\nS,Jo,Jph,Rs,Rsh,Rs\n",
       "solar-iv-measure: --table t.csv: line 2, column 6: the column 'Rs' is named twice (also "
       "column 4)"},
      {"a parameter's name in the wrong case",
       {"--table", "t.csv"},
       "S,Jo,jph,Rs,Rsh\n",
       "solar-iv-measure: --table t.csv: line 1, column 3: unknown column 'jph'; did you mean "
       "'Jph'?"},
      {"a column without a name",
       {"--table", "t.csv"},
       "S,Jo,,Jph,Rs,Rsh\n",
       "solar-iv-measure: --table t.csv: line 1, column 3: a column without a name"},
      {"a malformed header",
       {"--table", "t.csv"},
       "S,Jo,\"Jph\"x,Rs,Rsh\n",
       "solar-iv-measure: --table t.csv: line 1, column 3: text after the closing quote"},
      {"no header at all",
       {"--table", "-"},
       "# nothing\n\n",
       "solar-iv-measure: --table -: the table has no header line"},
      {"a table that cannot be read",
       {"--table", "missing.csv"},
       "",
       "solar-iv-measure: --table: cannot read 'missing.csv': No such file or directory"},
      {"texts beside a table", With({"--table", "t.csv"}), "S,Jo,Jph,Rs,Rsh\n",
       "solar-iv-measure: --table takes its parameters from the table, not from 5 texts"},
      {"an unknown parameter to vary", With({"--vary", "Rx=1:2:3"}), "",
       "solar-iv-measure: --vary 'Rx=1:2:3': unknown parameter 'Rx' (S, Jo, Jph, Rs, Rsh, n, T)"},
      {"a count that is no whole number", With({"--vary", "Rs=1:2:2.5"}), "",
       "solar-iv-measure: --vary 'Rs=1:2:2.5': COUNT must be a whole number from 1"},
      {"a comma in FROM: --vary reads numbers with '.'", With({"--vary", "Rs=1,5:2:3"}), "",
       "solar-iv-measure: --vary 'Rs=1,5:2:3': FROM: '1,5' は浮動小数点数ではありません"},
      {"log steps through zero", With({"--vary", "Jo=0:1e-12:3:log"}), "",
       "solar-iv-measure: --vary 'Jo=0:1e-12:3:log': log steps need FROM and TO both above 0 or "
       "both below"},
      {"a missing part", With({"--vary", "Rs=1:2"}), "",
       "solar-iv-measure: --vary 'Rs=1:2': expected NAME=FROM:TO:COUNT[:log]"},
      {"one parameter varied twice", With({"--vary", "Rs=1:2:3", "--vary", "Rs=4:5:6"}), "",
       "solar-iv-measure: --vary: the parameter 'Rs' is varied twice"},
      {"a table and --vary",
       {"--table", "t.csv", "--vary", "Rs=1:2:3"},
       "S,Jo,Jph,Rs,Rsh\n",
       "solar-iv-measure: --table and --vary cannot be combined"},
      {"a study in text", With({"--vary", "Rs=1:2:3", "--format", "text"}), "",
       "solar-iv-measure: a study writes csv or json, not text"},
      {"--points in a study", With({"--vary", "Rs=1:2:3", "--points", "p.csv"}), "",
       "solar-iv-measure: --points is for one run; a study takes --points-dir"},
      {"--jobs for one run", With({"--jobs", "2"}), "",
       "solar-iv-measure: --jobs is for a study (--table or --vary)"},
      {"no jobs", With({"--vary", "Rs=1:2:3", "--jobs", "0"}), "",
       "solar-iv-measure: --jobs: N must be from 1 to 1024"},
      {"an unknown format", With({"--format", "xml"}), "",
       "solar-iv-measure: --format: 'xml' is none of text, csv and json"},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(c.why);
    // The table is written only when it has text; the missing-file case relies on no such file
    // existing.
    if (!c.table.empty()) WriteBytes("t.csv", c.table);
    // The table is also given as standard input, which the --table - case reads.
    const Outcome r = Run(c.args, c.table);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
    // The usage text follows the message line.
    EXPECT_NE(r.err.find("Usage: solar-iv-measure [OPTIONS] S Jo Jph Rs Rsh\n"), std::string::npos);
    EXPECT_FALSE(fs::exists("Memo.txt"));
  }
}

TEST_F(StudyCommandTest, TheRowsAreTheSameForAnyNumberOfJobs) {
  // Sets that fail at different steps and take different times, so that threads finish
  // out of order.
  const std::vector<std::string> study =
      With({"--vary", "Rsh=-300:80000:5", "--vary", "Jo=1e-14:1e-9:4:log", "--vary", "Rs=0:40:3"});
  // The JSON output for 1, 2 and 5 jobs.
  std::string rows[3];
  const char* const jobs[] = {"1", "2", "5"};
  for (int i = 0; i < 3; ++i) {
    std::vector<std::string> args = {"--jobs", jobs[i], "--format", "json"};
    args.insert(args.end(), study.begin(), study.end());
    const Outcome r = Run(args);
    // The sets with Rsh -300 fail, so each run ends with status 1.
    EXPECT_EQ(r.status, 1);
    rows[i] = r.out;
  }
  // 5 Rsh × 4 Jo × 3 Rs = 60 sets, one line each.
  EXPECT_EQ(Lines(rows[0]).size(), 60u);
  // Byte-equal output shows that the rows' order does not depend on when threads finish.
  EXPECT_EQ(rows[0], rows[1]);
  EXPECT_EQ(rows[0], rows[2]);
}

TEST_F(StudyCommandTest, PerSetFilesStayInsideTheirDirectories) {
  WriteBytes("t.csv",
             "name,S,Jo,Jph,Rs,Rsh\n"
             "../../escaped,0.5,1E-12,0.01,10,50000\n"
             "/etc/passwd,0.5,1E-12,0.01,10,-50000\n"
             ",0.5,1E-12,0.01,10,50000\n");
  // A path in the name, an absolute path that also fails, and an empty name, into nested
  // directories.
  const Outcome r = Run({"--table", "t.csv", "--listing-dir", "out/listings", "--points-dir",
                         "out/points", "--quiet"});
  EXPECT_EQ(r.status, 1) << r.err;
  std::vector<std::string> listings;
  for (const auto& e : fs::directory_iterator("out/listings")) {
    listings.push_back(e.path().filename().string());
  }
  std::sort(listings.begin(), listings.end());
  // The failed set saved no listing: a run that fails saves none.
  EXPECT_EQ(listings, (std::vector<std::string>{"000001-.._.._escaped.txt", "000003.txt"}));
  // The saved listing of a set matches the in-process run of the same values.
  EXPECT_EQ(ReadBytes("out/listings/000003.txt"), InitialRun().listing);
  EXPECT_TRUE(fs::exists("out/points/000001-.._.._escaped.csv"));
  // Nothing is written outside the given directories.
  EXPECT_FALSE(fs::exists("escaped.txt"));
  EXPECT_FALSE(fs::exists("Memo.txt"));
}

TEST_F(StudyCommandTest, CtrlCLeavesCompleteRowsOnly) {
  // The study is far too long to end by itself; the signal comes once the first row is out.
  int pipeFds[2];
  // Standard output goes through a pipe, so that rows can be seen while the study runs.
  ASSERT_EQ(pipe(pipeFds), 0);
  const fs::path errPath = capture_.Path() / "stderr";
  const pid_t pid = fork();
  // In the child, standard error goes to a file, standard output to the pipe, and SIGINT gets its
  // default action back before exec, so an ignored SIGINT is not inherited.
  if (pid == 0) {
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit leaves the child without running the test's exit handlers.
    if (err < 0 || dup2(err, 2) < 0) _exit(127);
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    signal(SIGINT, SIG_DFL);
    // A million sets, far more than can finish before the signal.
    execl(SOLAR_IV_MEASURE_COMMAND, SOLAR_IV_MEASURE_COMMAND, "--vary", "Rs=1:100:1000000",
          "--jobs", "2", "--quiet", "0.5", "1E-12", "0.01", "10", "50000",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's write end closed, read returns 0 once the child closes its standard output.
  close(pipeFds[1]);
  std::string out;
  char buffer[4096];
  bool signalled = false;
  for (;;) {
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    // Header and one row seen: the study is running.
    if (!signalled && std::count(out.begin(), out.end(), '\n') >= 2) {
      kill(pid, SIGINT);
      signalled = true;
    }
  }
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit status 130: the command ends by itself after the interrupt rather than being killed by
  // it.
  EXPECT_EQ(WEXITSTATUS(status), 130);
  // The output stops at a line end, never in the middle of a row.
  ASSERT_TRUE(out.ends_with('\n'));
  const std::vector<std::string> rows = Lines(out);
  EXPECT_LT(rows.size(), 1000u);
  // The count in the message leaves out the header line.
  EXPECT_EQ(ReadBytes(errPath), "solar-iv-measure: stopped after " +
                                    std::to_string(rows.size() - 1) + " complete rows\n");
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> f = Fields(rows[i]);
    // Each row that came out is whole, 14 fields, with no error.
    ASSERT_EQ(f.size(), 14u) << rows[i];
    EXPECT_EQ(f[13], "") << rows[i];
  }
}

TEST_F(StudyCommandTest, VersionAndHelp) {
  const Outcome version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  // The version text comes from the same constant the command is built with.
  EXPECT_EQ(version.out, "solar-iv-measure " + std::string(kSolarIvVersion) + "\n");
  const Outcome help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  // Each option's help entry must appear with its argument name.
  for (const char* option :
       {"--format FORMAT", "--points FILE", "--table FILE", "--vary NAME=FROM:TO:COUNT[:log]",
        "--listing-dir DIR", "--points-dir DIR", "-j,--jobs N", "-q,--quiet", "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace solar
