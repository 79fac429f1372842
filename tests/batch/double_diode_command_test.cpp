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

const std::vector<std::string> kInitialTexts = {"0.5", "1E-12", "0.01", "10", "50000"};

class DoubleDiodeCommandTest : public ::testing::Test {
 protected:
  Outcome Run(std::vector<std::string> args, bool initialTexts = true) {
    if (initialTexts) args.insert(args.end(), kInitialTexts.begin(), kInitialTexts.end());
    return test::RunCommand(args, capture_.Path());
  }

  test::ScratchDirectory capture_;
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Outcome r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
    EXPECT_FALSE(std::filesystem::exists("Memo.txt"));
  }
}

// Jo2 = 0 is the single-diode model itself: the listing is the single-diode exact run's,
// byte for byte; a second diode lowers Voc and names the model in the record.
TEST_F(DoubleDiodeCommandTest, WithoutJo2TheListingIsTheSingleDiodeExactRuns) {
  ASSERT_EQ(Run({"--solver", "exact"}).status, 0);
  const std::optional<std::string> single = ReadBytes("Memo.txt");
  const Outcome none = Run({"--solver", "exact", "--model", "double"});
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(ReadBytes("Memo.txt"), single);

  const Outcome json = Run({"--solver", "exact", "--model", "double", "--Jo2", "1e-8", "--n2",
                            "1.8", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find(R"("Jo2":1e-08,"n2":1.8,)"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find(R"("solver":"exact","model":"double"})"), std::string::npos);
  EXPECT_NE(ReadBytes("Memo.txt"), single);
}

TEST_F(DoubleDiodeCommandTest, StudiesTakeJo2AndN2AsColumns) {
  const Outcome vary =
      Run({"--solver", "exact", "--model", "double", "--n2", "1.9", "--vary", "Jo2=0:1e-8:2"});
  ASSERT_EQ(vary.status, 0) << vary.err;
  const std::vector<std::string> lines = Lines(vary.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "name,S,Jo,Jph,Rs,Rsh,n,T,Jo2,n2,k,q,Pin,Vstart,Vend,Vstep,solver,Isc,Voc,Pmax,FF,Eta,"
            "Roc,Rsc,error");
  const std::vector<std::string> none = CsvFields(lines[1]), some = CsvFields(lines[2]);
  EXPECT_EQ(none[8], "0");
  EXPECT_EQ(some[8], "1e-08");
  EXPECT_EQ(some[9], "1.9");
  // Jo2 = 0 gives the single-diode exact run's Voc; the second diode lowers it.
  const Outcome single = Run({"--solver", "exact", "--format", "csv"});
  ASSERT_EQ(single.status, 0);
  EXPECT_EQ(none[18], CsvFields(Lines(single.out)[1])[15]);
  EXPECT_LT(std::stod(some[18]), std::stod(none[18]));

  // A table's own Jo2 and n2 per set; without --model double they are carried columns.
  const std::string table = (work_.Path() / "sets.csv").string();
  WriteBytes(table, "S,Jo,Jph,Rs,Rsh,Jo2,n2\n0.5,1E-12,0.01,10,50000,1e-8,1.9\n");
  const Outcome rows = Run({"--solver", "exact", "--model", "double", "--table", table}, false);
  ASSERT_EQ(rows.status, 0) << rows.err;
  EXPECT_EQ(CsvFields(Lines(rows.out)[1]), some);
  const Outcome carried = Run({"--table", table}, false);
  ASSERT_EQ(carried.status, 0) << carried.err;
  EXPECT_EQ(Lines(carried.out)[0], "name,S,Jo,Jph,Rs,Rsh,Isc,Voc,Pmax,FF,Eta,Roc,Rsc,error,Jo2,n2");
}

}  // namespace
}  // namespace solar
