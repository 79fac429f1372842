// The batch command's double-diode model end to end: its usage errors, a run's listing
// against the single-diode exact run, and a study whose Jo2 and n2 are columns.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

// Runs the batch command as a child process and checks its double-diode model through exit status,
// stdout, the first stderr line and the Memo.txt it writes. The fixture's Run helper appends the
// five positional cell values after the caller's flags unless told not to. Tests cover usage
// refusals, listings compared with the single-diode exact run, studies and tables that carry Jo2
// and n2 columns, and fits that report a second diode.
const std::vector<std::string> kInitialTexts = {"0.5", "1E-12", "0.01", "10", "50000"};

class DoubleDiodeCommandTest : public ::testing::Test {
 protected:
  // Flags go first and the positional values S, Jo, Jph, Rs, Rsh are appended after them. Pass
  // false when a table or curve file supplies the input.
  Outcome Run(std::vector<std::string> args, bool initialTexts = true) {
    if (initialTexts) args.insert(args.end(), kInitialTexts.begin(), kInitialTexts.end());
    return test::RunCommand(args, capture_.Path());
  }

  // Given to every run of this test as the capture directory.
  test::ScratchDirectory capture_;
  // Holds the input files the tests write, such as sets.csv and rtc-france.csv.
  test::ScratchDirectory work_;
};

TEST_F(DoubleDiodeCommandTest, UsageErrorsSayWhatTheModelNeeds) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {"the stepping search is the default solver and knows one diode",
       {"--model", "double", "--Jo2", "1e-8"},
       "solar-iv-measure: --model double needs the exact solver: add --solver exact"},
      {"a second diode without its model would be ignored",
       {"--solver", "exact", "--Jo2", "1e-8"},
       "solar-iv-measure: --Jo2 is for --model double"},
      {"likewise its ideality", {"--n2", "1.8"}, "solar-iv-measure: --n2 is for --model double"},
      {"a model of another name",
       {"--model", "triple"},
       "solar-iv-measure: --model: 'triple' is neither single nor double"},
      {"a Jo2 that is not a number",
       {"--solver", "exact", "--model", "double", "--Jo2", "x"},
       "solar-iv-measure: --Jo2: 'x' は浮動小数点数ではありません"},
      {"Jo2 as a column of a single-diode study",
       {"--vary", "Jo2=1e-9:1e-7:3"},
       "solar-iv-measure: --vary 'Jo2=1e-9:1e-7:3': 'Jo2' is for --model double"},
  };
  // SCOPED_TRACE labels any failure with the case's why, because the loop runs six cases in one
  // test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Outcome r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // Only the text before the first newline is compared, so anything printed after the message is
    // not checked. With no newline, find gives npos and the whole of stderr is compared.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
    // A refused run must not write the record file, which is looked up relative to the test's
    // working directory.
    EXPECT_FALSE(std::filesystem::exists("Memo.txt"));
  }
}

// Jo2 = 0 is the single-diode model itself: the listing is the single-diode exact run's,
// byte for byte; a second diode lowers Voc and names the model in the record.
TEST_F(DoubleDiodeCommandTest, WithoutJo2TheListingIsTheSingleDiodeExactRuns) {
  // This first run's Memo.txt is the reference bytes for the next run, which adds only --model
  // double.
  ASSERT_EQ(Run({"--solver", "exact"}).status, 0);
  const std::optional<std::string> single = ReadBytes("Memo.txt");
  const Outcome none = Run({"--solver", "exact", "--model", "double"});
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(ReadBytes("Memo.txt"), single);

  // The JSON form prints Jo2 with a two-digit exponent, so 1e-8 appears as 1e-08.
  const Outcome json = Run({"--solver", "exact", "--model", "double", "--Jo2", "1e-8", "--n2",
                            "1.8", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find(R"("Jo2":1e-08,"n2":1.8,)"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find(R"("solver":"exact","model":"double"})"), std::string::npos);
  // A nonzero Jo2 must change the record written by the single-diode run above.
  EXPECT_NE(ReadBytes("Memo.txt"), single);
}

TEST_F(DoubleDiodeCommandTest, StudiesTakeJo2AndN2AsColumns) {
  // The range 0:1e-8:2 gives two rows, Jo2 = 0 and Jo2 = 1e-08, each with n2 held at 1.9. So the
  // output is one header and two data rows.
  const Outcome vary =
      Run({"--solver", "exact", "--model", "double", "--n2", "1.9", "--vary", "Jo2=0:1e-8:2"});
  ASSERT_EQ(vary.status, 0) << vary.err;
  const std::vector<std::string> lines = Lines(vary.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "name,S,Jo,Jph,Rs,Rsh,n,T,Jo2,n2,k,q,Pin,Vstart,Vend,Vstep,solver,Isc,Voc,Pmax,FF,Eta,"
            "Roc,Rsc,error");
  const std::vector<std::string> none = CsvFields(lines[1]), some = CsvFields(lines[2]);
  // Index 8 is Jo2 and index 9 is n2 in the header above.
  EXPECT_EQ(none[8], "0");
  EXPECT_EQ(some[8], "1e-08");
  EXPECT_EQ(some[9], "1.9");
  // Jo2 = 0 gives the single-diode exact run's Voc; the second diode lowers it.
  const Outcome single = Run({"--solver", "exact", "--format", "csv"});
  ASSERT_EQ(single.status, 0);
  // Index 18 is Voc in the study header. It is compared as text with field 15 of the single run's
  // first data row, so the two must print identically.
  EXPECT_EQ(none[18], CsvFields(Lines(single.out)[1])[15]);
  // Parsed with stod, because the ordering of the text fields would not be numeric.
  EXPECT_LT(std::stod(some[18]), std::stod(none[18]));

  // A table's own Jo2 and n2 per set; without --model double they are carried columns.
  const std::string table = (work_.Path() / "sets.csv").string();
  WriteBytes(table, "S,Jo,Jph,Rs,Rsh,Jo2,n2\n0.5,1E-12,0.01,10,50000,1e-8,1.9\n");
  const Outcome rows = Run({"--solver", "exact", "--model", "double", "--table", table}, false);
  ASSERT_EQ(rows.status, 0) << rows.err;
  EXPECT_EQ(CsvFields(Lines(rows.out)[1]), some);
  const Outcome carried = Run({"--table", table}, false);
  ASSERT_EQ(carried.status, 0) << carried.err;
  // Without the double model, Jo2 and n2 follow error unread, and no n, T or solver columns
  // appear.
  EXPECT_EQ(Lines(carried.out)[0], "name,S,Jo,Jph,Rs,Rsh,Isc,Voc,Pmax,FF,Eta,Roc,Rsc,error,Jo2,n2");
}

// --fit --model double on the RTC France curve (as data/examples/rtc-france.csv ships it):
// the single-diode report as always,
// then the double-diode fit with its comparison; JSON adds a "doubleDiode" object.
TEST_F(DoubleDiodeCommandTest, TheFitReportsTheSecondDiodeAndWhetherItIsJustified) {
  const std::string curve = (work_.Path() / "rtc-france.csv").string();
  WriteBytes(curve,
             "V,I\n-0.2057,0.7640\n-0.1291,0.7620\n-0.0588,0.7605\n0.0057,0.7605\n0.0646,0.7600\n0."
             "1185,0.7590\n0.1678,0.7570\n0.2132,0.7570\n0.2545,0.7555\n0.2924,0.7540\n0.3269,0."
             "7505\n0.3585,0.7465\n0.3873,0.7385\n0.4137,0.7280\n0.4373,0.7065\n0.4590,0.6755\n0."
             "4784,0.6320\n0.4960,0.5730\n0.5119,0.4990\n0.5265,0.4130\n0.5398,0.3165\n0.5521,0."
             "2120\n0.5633,0.1035\n0.5736,-0.0100\n0.5833,-0.1230\n0.5900,-0.2100\n");
  const Outcome single = Run({"--fit", "--T", "306.15", curve}, false);
  ASSERT_EQ(single.status, 0) << single.err;
  const Outcome text = Run({"--fit", "--T", "306.15", "--model", "double", curve}, false);
  ASSERT_EQ(text.status, 0) << text.err;
  // The double-diode text must begin with the single-diode report byte for byte.
  EXPECT_EQ(text.out.substr(0, single.out.size()), single.out);
  EXPECT_NE(text.out.find("double-diode fit (26 points):\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("  n2   2 (held)\n"), std::string::npos);
  // The rounded figures are matched as text, so any change to the fit or its formatting fails
  // this.
  EXPECT_NE(text.out.find("the second diode lowers the RMSE by 5.2 % and is not justified by "
                          "these points (F = 2.26, p = 0.15)"),
            std::string::npos)
      << text.out;
  const Outcome json =
      Run({"--fit", "--T", "306.15", "--model", "double", "--format", "json", curve}, false);
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find(R"(,"doubleDiode":{"Jph":{"value":)"), std::string::npos);
  EXPECT_NE(json.out.find(R"("justified":false)"), std::string::npos);

  // --model auto: both fitted, the model the F-test prefers named as kept.
  const Outcome chosen = Run({"--fit", "--T", "306.15", "--model", "auto", curve}, false);
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_NE(chosen.out.find("  model kept: single (the F-test does not prefer the second diode)\n"),
            std::string::npos)
      << chosen.out;

  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // These are run without the appended cell values, so the first case gives its own. Unlike the
  // first test, this loop checks neither stdout nor Memo.txt.
  const Case refused[] = {
      {{"--model", "auto", "0.5", "1E-12", "0.01", "10", "50000"},
       "solar-iv-measure: --model auto is for --fit"},
      {{"--fit", "--model", "double", "--format", "csv", curve},
       "solar-iv-measure: --fit --model double writes text or json"},
      {{"--fit", "--model", "double", "--Jo2", "1e-8", curve},
       "solar-iv-measure: --Jo2 is not for --fit: Jo2 is fitted"},
  };
  for (const Case& c : refused) {
    const Outcome r = Run(c.args, false);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
  }
}

}  // namespace
}  // namespace solar
