// The batch command's model settings, end to end: the options, the table's and --vary's n
// and T, the outputs that name the settings, and the usage errors of bad settings.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "../core/exact_operating_point.h"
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
namespace fs = std::filesystem;

const std::vector<std::string> kInitialTexts = {"0.5", "1E-12", "0.01", "10", "50000"};

class SettingsCommandTest : public ::testing::Test {
 protected:
  Outcome Run(std::vector<std::string> args, bool initialTexts = true) {
    if (initialTexts) args.insert(args.end(), kInitialTexts.begin(), kInitialTexts.end());
    return test::RunCommand(args, capture_.Path());
  }

  test::ScratchDirectory capture_;
  test::ScratchDirectory work_;
};

struct BadSettingCase {
  const char* why;
  std::vector<std::string> args;
  const char* message;
};

TEST_F(SettingsCommandTest, ABadSettingIsAUsageErrorBeforeAnyRun) {
  const BadSettingCase cases[] = {
      {"n zero", {"--n", "0"}, "solar-iv-measure: 理想係数 n は 0 より大きくなければなりません"},
      {"T negative", {"--T", "-300"}, "solar-iv-measure: 温度 T は 0 より大きくなければなりません"},
      {"Pin zero",
       {"--Pin", "0"},
       "solar-iv-measure: 入射光の電力密度 Pin は 0 より大きくなければなりません"},
      {"step zero",
       {"--sweep", "0:1:0"},
       "solar-iv-measure: 掃引の電圧刻みは 0 より大きくなければなりません"},
      {"end below start",
       {"--sweep", "1:0:0.001"},
       "solar-iv-measure: 掃引の終了電圧は開始電圧以上でなければなりません"},
      {"too many points",
       {"--sweep", "0:1:1e-7"},
       "solar-iv-measure: 掃引の点数は 1000000 以下でなければなりません"},
      {"a study checks them too",
       {"--vary", "Rs=1:2:3", "--n", "-1"},
       "solar-iv-measure: 理想係数 n は 0 より大きくなければなりません"},
      {"not a number", {"--n", "abc"}, "solar-iv-measure: --n: 'abc' は浮動小数点数ではありません"},
      {"numbers are read with '.'",
       {"--T", "300,5"},
       "solar-iv-measure: --T: '300,5' は浮動小数点数ではありません"},
      {"a sweep of two parts",
       {"--sweep", "0:1"},
       "solar-iv-measure: --sweep '0:1': expected FROM:TO:STEP"},
      {"a sweep of four parts",
       {"--sweep", "0:1:0.1:2"},
       "solar-iv-measure: --sweep '0:1:0.1:2': expected FROM:TO:STEP"},
  };
  for (const BadSettingCase& c : cases) {
    SCOPED_TRACE(c.why);
    const Outcome r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
    EXPECT_FALSE(fs::exists("Memo.txt"));
  }
}

// A module of 36 cells in series: the cells' ideality factor 1.2 times 36, 156 cm², swept
// up to 25 V in 10 mV steps. Its open-circuit voltage of about 22 V lies far beyond the
// default sweep. The sweep starts a step below 0 V, since Isc and Rsc come from the two
// points around 0 V; from 0 V itself they are not bracketed.
TEST_F(SettingsCommandTest, AThirtySixCellModuleIsMeasuredEndToEnd) {
  const std::vector<std::string> module = {"156", "1E-10", "0.035", "0.5", "1000"};
  std::vector<std::string> args = {"--n", "43.2", "--sweep", "-0.01:25:0.01", "--format", "json"};
  args.insert(args.end(), module.begin(), module.end());
  const Outcome r = Run(args, false);
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["settings"]["n"].get<double>(), 43.2);
  EXPECT_EQ(j["settings"]["Vstart"].get<double>(), -0.01);
  EXPECT_EQ(j["settings"]["Vend"].get<double>(), 25);
  EXPECT_EQ(j["settings"]["Vstep"].get<double>(), 0.01);

  ModelConstants c;
  c.n = 43.2;
  const CellParameters p{156, 1e-10, 0.035, 0.5, 1000};
  // Tolerances: the line through two points 10 mV apart meets I = 0 within 1 mV of the
  // curve; Isc [mA] is the mean of the currents 5 mV either side of 0 V.
  const double Voc = static_cast<double>(test::ExactOpenCircuitVoltage(p, c, 0, 25));
  EXPECT_GT(Voc, 20);
  EXPECT_NEAR(j["Voc"]["value"].get<double>(), Voc, 1e-3);
  const double Isc = -1000 * static_cast<double>(test::ExactOperatingPoint(p, 0, c));
  EXPECT_NEAR(j["Isc"]["value"].get<double>(), Isc, 0.1);
  for (const char* figure : {"Pmax", "FF", "Eta", "Roc", "Rsc"}) {
    EXPECT_GT(j[figure]["value"].get<double>(), 0) << figure;
  }
  EXPECT_LT(j["FF"]["value"].get<double>(), 1);

  // The listing holds the header and the grid's 2501 points: the accumulated grid's last
  // step lands just above 25 V.
  const std::optional<std::string> listing = ReadBytes("Memo.txt");
  ASSERT_TRUE(listing);
  EXPECT_EQ(Lines(*listing).size(), 1u + 2501u);

  // From 0 V the short circuit is not bracketed.
  args[3] = "0:25:0.01";
  const Outcome fromZero = Run(args, false);
  EXPECT_EQ(fromZero.status, 1);
  EXPECT_EQ(fromZero.err, "短絡電流が掃引範囲内にありません\n");
}

TEST_F(SettingsCommandTest, VaryingNOrTGivesTheRowsOfSeparateRunsWithTheOptions) {
  const Outcome study = Run({"--vary", "T=300:320:2", "--vary", "n=1.2:1.5:2", "-q"});
  ASSERT_EQ(study.status, 0) << study.err;
  const std::vector<std::string> rows = Lines(study.out);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0],
            "name,S,Jo,Jph,Rs,Rsh,n,T,k,q,Pin,Vstart,Vend,Vstep,Isc,Voc,Pmax,FF,Eta,Roc,Rsc,error");
  const std::string table =
      "name,S,Jo,Jph,Rs,Rsh,n,T\n"
      "hot,0.5,1E-12,0.01,10,50000,1.2,320\n";
  WriteBytes("t.csv", table);
  const Outcome fromTable = Run({"--table", "t.csv", "-q"}, false);
  ASSERT_EQ(fromTable.status, 0) << fromTable.err;
  const Outcome once = Run({"--format", "csv", "--n", "1.2", "--T", "320"});
  ASSERT_EQ(once.status, 0) << once.err;
  // The figures of the set T 320 K, n 1.2 (the first --vary changes slowest), byte for byte.
  const std::vector<std::string> varied = CsvFields(rows[3]);
  const std::vector<std::string> tabled = CsvFields(Lines(fromTable.out).at(1));
  const std::vector<std::string> single = CsvFields(Lines(once.out).at(1));
  ASSERT_EQ(varied.size(), 22u);
  ASSERT_EQ(single.size(), 21u);
  EXPECT_EQ(varied[6], "1.2");
  EXPECT_EQ(varied[7], "320");
  for (std::size_t i = 0; i < 21; ++i) {
    EXPECT_EQ(varied[i + 1], single[i]) << i;
    EXPECT_EQ(tabled[i + 1], single[i]) << i;
  }
}

TEST_F(SettingsCommandTest, OutputsNameTheSettingsOnlyWhereTheyDiffer) {
  const Outcome plain = Run({"--format", "csv"});
  EXPECT_EQ(Lines(plain.out).at(0), "S,Jo,Jph,Rs,Rsh,Isc,Voc,Pmax,FF,Eta,Roc,Rsc,error");
  const Outcome points = Run({"--points", "-"});
  EXPECT_EQ(Lines(points.out).at(0), "V,I,P");

  const Outcome si = Run({"--points", "-", "--si-constants", "--sweep", "-0.1:0.9:0.001"});
  ASSERT_EQ(si.status, 0) << si.err;
  const std::vector<std::string> lines = Lines(si.out);
  EXPECT_EQ(lines.at(0),
            "# n=1.5,T=300,k=1.380649e-23,q=1.602176634e-19,Pin=0.1,sweep=-0.1:0.9:0.001");
  EXPECT_EQ(lines.at(1), "V,I,P");
  EXPECT_EQ(lines.at(2).substr(0, 5), "-0.1,");

  // With the exact SI values the figures differ from the program's five-digit constants.
  const Outcome siJson = Run({"--format", "json", "--si-constants"});
  const Outcome defaultJson = Run({"--format", "json"});
  const nlohmann::json a = nlohmann::json::parse(siJson.out);
  const nlohmann::json b = nlohmann::json::parse(defaultJson.out);
  EXPECT_EQ(a["settings"]["k"].get<double>(), 1.380649e-23);
  EXPECT_EQ(a["settings"]["q"].get<double>(), 1.602176634e-19);
  EXPECT_FALSE(b.contains("settings"));
  EXPECT_NE(a["Voc"]["value"].get<double>(), b["Voc"]["value"].get<double>());
}

TEST_F(SettingsCommandTest, ASetWhoseOwnNBreaksItsRuleIsAnErrorRow) {
  WriteBytes("t.csv",
             "S,Jo,Jph,Rs,Rsh,n\n0.5,1E-12,0.01,10,50000,0\n0.5,1E-12,0.01,10,50000,1.5\n");
  const Outcome r = Run({"--table", "t.csv", "-q"}, false);
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> rows = Lines(r.out);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[1].ends_with(",line 2: 理想係数 n は 0 より大きくなければなりません"))
      << rows[1];
  EXPECT_TRUE(rows[2].ends_with(",")) << "the next set runs: " << rows[2];
}

}  // namespace
}  // namespace solar
