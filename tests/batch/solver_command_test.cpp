// The batch command's --solver and a table's solver column, end to end: the usage errors,
// the outputs that name the exact solver, the rows of a table that mixes both, and a study
// that gives the same bytes on any number of jobs.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "batch/fit_record.h"
#include "support/command_process.h"
#include "support/scratch_directory.h"
#include "support/text_lines.h"

namespace solar {
namespace {

using test::CsvFields;
using test::Lines;
using test::Outcome;
using test::ReadBytes;
using test::WriteBytes;

// The five texts of the initial set, in the command's order S Jo Jph Rs Rsh; Run appends them
// after the options, so options always come first on the command line.
const std::vector<std::string> kInitialTexts = {"0.5", "1E-12", "0.01", "10", "50000"};

class SolverCommandTest : public ::testing::Test {
 protected:
  // A table run passes initialTexts false, since texts beside --table are themselves a usage
  // error.
  Outcome Run(std::vector<std::string> args, bool initialTexts = true) {
    if (initialTexts) args.insert(args.end(), kInitialTexts.begin(), kInitialTexts.end());
    return test::RunCommand(args, capture_.Path());
  }

  test::ScratchDirectory capture_;
  test::ScratchDirectory work_;
};

// The solver name is matched case-sensitively ('Exact' fails), an empty value is refused, and a
// second --solver is an error even when both name the same solver.
TEST_F(SolverCommandTest, ABadSolverIsAUsageError) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--solver", "fast"}, "solar-iv-measure: --solver: 'fast' is neither exact nor stepping"},
      {{"--solver", "Exact"}, "solar-iv-measure: --solver: 'Exact' is neither exact nor stepping"},
      {{"--solver="}, "solar-iv-measure: --solver needs SOLVER, not an empty text"},
      {{"--solver", "exact", "--solver", "exact"}, "solar-iv-measure: --solver is given twice"},
  };
  for (const Case& c : cases) {
    const Outcome r = Run(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "");
    // Only the first line of standard error is compared; any usage text after it is left
    // unchecked.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
    // A usage error must come before any run, so no listing may have been written.
    EXPECT_FALSE(std::filesystem::exists("Memo.txt"));
  }
}

TEST_F(SolverCommandTest, OneExactRunNamesItsSolverInEveryOutput) {
  const Outcome csv = Run({"--solver", "exact", "--format", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  const std::vector<std::string> lines = Lines(csv.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(
      lines[0],
      "S,Jo,Jph,Rs,Rsh,n,T,k,q,Pin,Vstart,Vend,Vstep,solver,Isc,Voc,Pmax,FF,Eta,Roc,Rsc,error");
  // Fields 0-4 are the parameters, 5-12 the settings n to Vstep, 13 the solver, 14-20 the seven
  // figures and 21 the error.
  const std::vector<std::string> row = CsvFields(lines[1]);
  ASSERT_EQ(row.size(), 22u);
  EXPECT_EQ(row[13], "exact");
  // An empty error field marks a run that succeeded.
  EXPECT_EQ(row[21], "");

  // The same grid as the stepping search's, other currents: the root, not a band's edge.
  const std::optional<std::string> exactListing = ReadBytes("Memo.txt");
  ASSERT_TRUE(exactListing);
  // This run rewrites Memo.txt, which is why the exact listing was read first.
  const Outcome stepping = Run({"--format", "csv"});
  ASSERT_EQ(stepping.status, 0) << stepping.err;
  const std::optional<std::string> steppingListing = ReadBytes("Memo.txt");
  const std::vector<std::string> exactLines = Lines(*exactListing);
  const std::vector<std::string> steppingLines = Lines(*steppingListing);
  // A header plus 1200 points, the default sweep -0.2:1:0.001 named in the points header below.
  ASSERT_EQ(exactLines.size(), 1201u);
  ASSERT_EQ(steppingLines.size(), 1201u);
  EXPECT_EQ(exactLines[0], steppingLines[0]);
  int differing = 0;
  for (std::size_t j = 1; j < exactLines.size(); ++j) {
    // The voltage is the text before the first space; both solvers must list the same grid, so
    // only the currents may differ.
    const std::string voltage = exactLines[j].substr(0, exactLines[j].find(' '));
    EXPECT_EQ(voltage, steppingLines[j].substr(0, steppingLines[j].find(' '))) << j;
    differing += exactLines[j] != steppingLines[j];
  }
  EXPECT_GT(differing, 1000);
  // With the default solver no setting differs, so the header carries no settings and no solver
  // column.
  EXPECT_EQ(Lines(stepping.out).at(0), "S,Jo,Jph,Rs,Rsh,Isc,Voc,Pmax,FF,Eta,Roc,Rsc,error");

  const Outcome json = Run({"--solver", "exact", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["settings"]["solver"], "exact");
  EXPECT_NEAR(j["Voc"]["value"].get<double>(), 0.8928, 1e-3);

  const Outcome points = Run({"--solver", "exact", "--points", "-"});
  ASSERT_EQ(points.status, 0) << points.err;
  // The default constants appear in five digits here, unlike the exact SI values that
  // --si-constants names.
  EXPECT_EQ(Lines(points.out).at(0),
            "# n=1.5,T=300,k=1.3807e-23,q=1.6022e-19,Pin=0.1,sweep=-0.2:1:0.001,solver=exact");

  // Named as the default, the solver changes nothing.
  const Outcome named = Run({"--solver", "stepping", "--format", "csv"});
  // Byte for byte, header included: naming the default adds no settings columns.
  EXPECT_EQ(named.out, stepping.out);
}

// Row c's solver is one space, row d is in the wrong case, row f is short, and rows e and g have a
// negative Rsh.
TEST_F(SolverCommandTest, ATablesSolverColumnChoosesPerSet) {
  WriteBytes("t.csv",
             "name,S,Jo,Jph,Rs,Rsh,solver\n"
             "a,0.5,1E-12,0.01,10,50000,exact\n"
             "b,0.5,1E-12,0.01,10,50000,stepping\n"
             "c,0.5,1E-12,0.01,10,50000, \n"
             "d,0.5,1E-12,0.01,10,50000,Exact\n"
             "e,0.5,1E-12,0.01,10,-50000,exact\n"
             "f,0.5,1E-12,0.01,10\n"
             "g,0.5,1E-12,0.01,10,-5,exact\n");
  const Outcome r = Run({"--table", "t.csv", "-q"}, false);
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> rows = Lines(r.out);
  ASSERT_EQ(rows.size(), 8u);
  // The leading name column shifts every index by one: solver is 14, the figures 15-21 and the
  // error 22.
  EXPECT_EQ(rows[0],
            "name,S,Jo,Jph,Rs,Rsh,n,T,k,q,Pin,Vstart,Vend,Vstep,solver,Isc,Voc,Pmax,FF,Eta,Roc,Rsc,"
            "error");
  // Parses the row again on each call; cheap enough for these few checks.
  const auto field = [&](std::size_t row, std::size_t column) {
    return CsvFields(rows.at(row)).at(column);
  };
  EXPECT_EQ(field(1, 14), "exact");
  EXPECT_EQ(field(2, 14), "stepping");
  EXPECT_EQ(field(3, 14), "stepping") << "a blank field takes the command's";
  EXPECT_EQ(field(4, 14), "");
  EXPECT_TRUE(
      rows[4].ends_with(",\"line 5, column solver: 'Exact' is neither exact nor stepping\""))
      << rows[4];
  // An unphysical sign with one root: listed by the exact solver, where stepping fails.
  EXPECT_EQ(field(5, 22), "");
  // A row with too few fields is refused before its solver is read, so the solver field is empty.
  EXPECT_EQ(field(6, 14), "");
  EXPECT_EQ(field(6, 22), "line 7: 5 fields where the header has 7");
  // With Rsh -5 even the exact solver finds no operating point, at the sweep's first voltage -0.2
  // V.
  EXPECT_EQ(field(7, 22), "line 8: 電圧 -0.2 V で動作点が見つかりません");

  // Each row's figures are those of one run with the same solver, byte for byte.
  const Outcome exact = Run({"--solver", "exact", "--format", "csv"});
  const Outcome stepping = Run({"--format", "csv"});
  const std::vector<std::string> exactRow = CsvFields(Lines(exact.out).at(1));
  const std::vector<std::string> steppingRow = CsvFields(Lines(stepping.out).at(1));
  // The figures start at 15 in the table row, at 14 in the exact single run (after its settings
  // and solver) and at 5 in the stepping run, which has no settings columns.
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(field(1, 15 + i), exactRow.at(14 + i)) << i;
    EXPECT_EQ(field(2, 15 + i), steppingRow.at(5 + i)) << i;
  }
  EXPECT_NE(field(1, 16), field(2, 16)) << "Voc of the root and of the band's edge";

  // Header errors are usage errors, status 2, and a name in the wrong case gets a suggestion.
  WriteBytes("bad.csv", "S,Jo,Jph,Rs,Rsh,Solver\n0.5,1E-12,0.01,10,50000,exact\n");
  const Outcome bad = Run({"--table", "bad.csv"}, false);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')),
            "solar-iv-measure: --table bad.csv: line 1, column 6: unknown column 'Solver'; did "
            "you mean 'solver'?");
}

TEST_F(SolverCommandTest, AnExactStudyGivesTheSameBytesOnAnyNumberOfJobs) {
  std::string first;
  for (const char* jobs : {"1", "2", "3", "8"}) {
    const Outcome r = Run({"--solver", "exact", "--vary", "Rs=0:20:7", "--vary",
                           "Jph=0.001:0.05:9:log", "--format", "json", "-q", "--jobs", jobs});
    ASSERT_EQ(r.status, 0) << r.err;
    // 7 Rs values times 9 Jph values, one JSON line per set and no header.
    EXPECT_EQ(Lines(r.out).size(), 63u);
    // The first pass sets the reference, so each later job count must match the single-job output.
    if (first.empty()) first = r.out;
    EXPECT_EQ(r.out, first) << jobs << " jobs";
  }
  EXPECT_NE(first.find("\"solver\":\"exact\""), std::string::npos);
}

// A fit's fitted cell runs with the command's solver, and the line that runs it again says so.
TEST(FittedCellCommand, NamesTheExactSolver) {
  // Five parameter texts followed by the n text.
  const FittedCellTexts texts{"0.5", "1E-12", "0.01", "10", "50000", "1.5"};
  RunSettings settings;
  // The n is always named, even at 1.5, while the default stepping solver is left out.
  EXPECT_EQ(FittedCellCommand(texts, settings), "solar-iv-measure --n 1.5 0.5 1E-12 0.01 10 50000");
  // Only the exact solver adds --solver exact, placed after --n and before the texts.
  settings.solver = Solver::Exact;
  EXPECT_EQ(FittedCellCommand(texts, settings),
            "solar-iv-measure --n 1.5 --solver exact 0.5 1E-12 0.01 10 50000");
}

}  // namespace
}  // namespace solar
