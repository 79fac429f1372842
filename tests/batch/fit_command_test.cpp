// solar-iv-measure --fit, end to end: curves made by the command itself (its points file and
// listing, of cells with known parameters), fitted through the real program; the printed
// command line run again gives the reported figures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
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

using test::Lines;

using test::Outcome;
using test::ReadBytes;
using test::WriteBytes;
using Json = nlohmann::json;
namespace fs = std::filesystem;

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

/// The last CSV field of a line without quotes in it.
std::string LastField(const std::string& line) {
  return line.substr(line.rfind(',') + 1);
}

/// The cell the curves are made of, per 1 cm² as the fit reports it (S 0.5 cm² in the run).
struct TrueCell {
  double Jo = 0.5e-12, Jph = 0.005, Rs = 10, Rsh = 50000, n = 1.5;
};

class FitCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The initial cell's points file and listing, as any user of the command gets them.
    ASSERT_EQ(Run({"--points", "cell.csv", "0.5", "1E-12", "0.01", "10", "50000"}).status, 0);
    ASSERT_TRUE(fs::exists("Memo.txt"));
    // The same curve as a rig writes it: the generator's sign, in mA, other columns.
    std::string rig = "time/s,Ewe/V,<I>/mA\n";
    const std::vector<std::string> rows = Lines(*ReadBytes("cell.csv"));
    for (std::size_t i = 1; i < rows.size(); ++i) {
      double V = 0, I = 0, P = 0;
      ASSERT_EQ(std::sscanf(rows[i].c_str(), "%lf,%lf,%lf", &V, &I, &P), 3);
      char line[128];
      std::snprintf(line, sizeof line, "%zu,%.17g,%.17g\n", i, V, -I * 1000);
      rig += line;
    }
    WriteBytes("rig.csv", rig);
    WriteBytes("bad.csv", "V,I\n0,0.01\n0.1,abc\n");
  }

  Outcome Run(const std::vector<std::string>& args) {
    return test::RunCommand(args, capture_.Path());
  }

  /// One JSON object per line.
  static std::vector<Json> Objects(const std::string& out) {
    std::vector<Json> objects;
    for (const std::string& line : Lines(out)) objects.push_back(Json::parse(line));
    return objects;
  }

  static void ExpectNear(const Json& parameter, double value, double relative) {
    EXPECT_NEAR(parameter["value"].get<double>(), value, relative * value) << parameter;
  }

  /// The fitted cell's run, by the command line the fit printed.
  std::map<std::string, std::string> FiguresOfCommand(const std::string& command,
                                                      const std::string& listing = "") {
    std::vector<std::string> args = Words(command);
    EXPECT_EQ(args.front(), "solar-iv-measure");
    args.erase(args.begin());
    args.insert(args.begin(), {"--format", "json", "--listing",
                               listing.empty() ? std::string("again.txt") : listing});
    const Outcome r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    const Json j = Json::parse(r.out);
    std::map<std::string, std::string> figures;
    for (const char* name : {"Isc", "Voc", "Pmax", "FF", "Eta", "Roc", "Rsc"}) {
      figures[name] = j[name]["text"];
    }
    return figures;
  }

  static std::map<std::string, std::string> FiguresOf(const Json& fit) {
    std::map<std::string, std::string> figures;
    for (const auto& [name, figure] : fit["figures"].items()) figures[name] = figure["text"];
    return figures;
  }

  test::ScratchDirectory capture_;
  test::ScratchDirectory work_;
};

TEST_F(FitCommandTest, JsonOfOneFileRecoversTheCellAndItsCommandReproducesTheFigures) {
  const Outcome r = Run({"--fit", "--format", "json", "cell.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<Json> objects = Objects(r.out);
  ASSERT_EQ(objects.size(), 1u);
  const Json& j = objects[0];
  EXPECT_EQ(j["file"], "cell.csv");
  EXPECT_EQ(j["points"], 1200);
  EXPECT_EQ(j["sign"], "load");
  EXPECT_EQ(j["signDetected"], true);
  EXPECT_TRUE(j["error"].is_null());
  EXPECT_TRUE(j["warnings"].is_array());
  // The listed currents lie up to 1e-7 A from the exact curve (the search's band), so the
  // fit sees a curve with that much quantisation and no more.
  EXPECT_LT(j["rmse"].get<double>(), 1e-7);
  EXPECT_LT(std::fabs(j["maxResidual"]["I"].get<double>()), 2e-7);
  EXPECT_TRUE(j["maxResidual"]["V"].is_number());
  const Json& p = j["parameters"];
  EXPECT_EQ(p["S"]["value"], 1);
  EXPECT_EQ(p["S"]["fixed"], true);
  EXPECT_EQ(p["S"]["text"], "1");
  const TrueCell cell;
  ExpectNear(p["Jo"], cell.Jo, 1e-3);
  ExpectNear(p["Jph"], cell.Jph, 1e-6);
  ExpectNear(p["Rs"], cell.Rs, 1e-4);
  ExpectNear(p["Rsh"], cell.Rsh, 1e-3);
  ExpectNear(p["n"], cell.n, 1e-4);
  for (const char* name : {"Jo", "Jph", "Rs", "Rsh", "n"}) {
    SCOPED_TRACE(name);
    EXPECT_GT(p[name]["stdError"].get<double>(), 0);
    EXPECT_FALSE(p[name].contains("fixed"));
    EXPECT_FALSE(p[name].contains("bound"));
    EXPECT_TRUE(p[name]["text"].is_string());
  }
  EXPECT_GT(j["iterations"].get<int>(), 0);
  EXPECT_GE(j["evaluations"].get<int>(), j["iterations"].get<int>());
  // The default grid covers the curve, T and the constants are the defaults: no settings.
  EXPECT_FALSE(j.contains("settings"));
  for (const char* name : {"Isc", "Voc", "Pmax", "FF", "Eta", "Roc", "Rsc"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(j["figures"][name]["value"].is_number());
  }
  EXPECT_EQ(j["figures"]["Isc"]["unit"], "mA");
  // The figures of a normal run of the printed texts, through the command itself.
  const std::string command = j["command"];
  EXPECT_TRUE(command.starts_with("solar-iv-measure --n " + p["n"]["text"].get<std::string>() +
                                  " 1 " + p["Jo"]["text"].get<std::string>()))
      << command;
  EXPECT_EQ(FiguresOfCommand(command), FiguresOf(j));
}

TEST_F(FitCommandTest, SeveralFilesInOrderABadOneInItsRow) {
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    const Outcome r = Run({"--fit", "--format", "csv", "--jobs", jobs, "cell.csv", "bad.csv",
                           "Memo.txt", "missing.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0] + "\n", FitCsvHeader());
    EXPECT_TRUE(lines[1].starts_with("cell.csv,1200,load,1,,")) << lines[1];
    // Every column empty but the file's and the error's, quoted for its commas.
    const auto commas = static_cast<std::size_t>(std::count(lines[0].begin(), lines[0].end(), ','));
    EXPECT_EQ(lines[2], "bad.csv" + std::string(commas, ',') +
                            "\"bad.csv: line 3, column 2: 'abc' is not a number\"");
    EXPECT_TRUE(lines[3].starts_with("Memo.txt,1200,load,1,,")) << lines[3];
    EXPECT_EQ(LastField(lines[3]), "");
    EXPECT_EQ(LastField(lines[4]), "missing.csv: cannot read: No such file or directory");
  }
  // The bytes do not depend on the number of threads.
  const std::vector<std::string> args = {"--fit",   "--format", "json",   "cell.csv",
                                         "rig.csv", "Memo.txt", "bad.csv"};
  std::vector<std::string> one = args, two = args;
  one.insert(one.begin() + 1, {"--jobs", "1"});
  two.insert(two.begin() + 1, {"--jobs", "2"});
  EXPECT_EQ(Run(one).out, Run(two).out);
}

TEST_F(FitCommandTest, ReaderOptionsReadARigsFile) {
  const Outcome plain = Run({"--fit", "--format", "json", "cell.csv"});
  const Outcome rig = Run({"--fit", "--format", "json", "--voltage-column", "Ewe/V",
                           "--current-column", "<I>/mA", "rig.csv"});
  ASSERT_EQ(rig.status, 0) << rig.out;
  const Json a = Json::parse(plain.out);
  const Json b = Json::parse(rig.out);
  EXPECT_EQ(b["sign"], "generator");
  EXPECT_EQ(b["signDetected"], true);
  // mA × 1000 / 1000 is not always the same double: the fits agree closely, not bit for bit.
  for (const char* name : {"Jo", "Jph", "Rs", "Rsh", "n"}) {
    SCOPED_TRACE(name);
    ExpectNear(b["parameters"][name], a["parameters"][name]["value"].get<double>(), 1e-6);
  }
  const Outcome forced =
      Run({"--fit", "--format", "json", "--sign", "generator", "--voltage-column", "Ewe/V",
           "--current-column", "<I>/mA", "rig.csv"});
  EXPECT_EQ(Json::parse(forced.out)["signDetected"], false);
  const Outcome wrong = Run({"--fit", "--format", "json", "--sign", "load", "--voltage-column",
                             "Ewe/V", "--current-column", "<I>/mA", "rig.csv"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(Json::parse(wrong.out)["error"],
            "rig.csv: the current crosses 0 A the wrong way for the load sign: the file counts "
            "it the generator's way");
}

TEST_F(FitCommandTest, FixedNAreaAndTemperature) {
  const Outcome r =
      Run({"--fit", "--format", "json", "--n", "1.5", "--S", "0.5", "--T", "300", "cell.csv"});
  ASSERT_EQ(r.status, 0) << r.out;
  const Json j = Json::parse(r.out);
  const Json& p = j["parameters"];
  EXPECT_EQ(p["n"]["value"], 1.5);
  EXPECT_EQ(p["n"]["fixed"], true);
  EXPECT_EQ(p["n"]["text"], "1.5");
  EXPECT_TRUE(p["n"]["stdError"].is_null());
  EXPECT_EQ(p["S"]["value"], 0.5);
  EXPECT_EQ(p["S"]["text"], "0.5");
  // Per 0.5 cm², as the run that made the curve took them.
  ExpectNear(p["Jph"], 0.01, 1e-6);
  ExpectNear(p["Jo"], 1e-12, 1e-3);
  EXPECT_EQ(FiguresOfCommand(j["command"]), FiguresOf(j));

  const Outcome hot = Run({"--fit", "--format", "json", "--T", "320", "cell.csv"});
  ASSERT_EQ(hot.status, 0);
  const Json h = Json::parse(hot.out);
  ASSERT_TRUE(h.contains("settings"));
  EXPECT_EQ(h["settings"]["T"], 320);
  const std::string command = h["command"];
  EXPECT_NE(command.find(" --T 320 "), std::string::npos) << command;
  EXPECT_EQ(FiguresOfCommand(command), FiguresOf(h));

  // Jo = Io / S below the normal doubles has lost digits: the record says so.
  const Outcome huge = Run({"--fit", "--format", "json", "--S", "1e308", "cell.csv"});
  const Json g = Json::parse(huge.out);
  bool told = false;
  for (const Json& w : g["warnings"]) {
    told = told || w.get<std::string>().starts_with(
                       "the area S 1e+308 cm² is so large that Jo = Io / S = ");
  }
  EXPECT_TRUE(told) << g["warnings"];
}

TEST_F(FitCommandTest, ListingRunsOfEveryFittedCellOneAfterAnother) {
  const Outcome r =
      Run({"--fit", "--format", "json", "--listing", "fitted.txt", "cell.csv", "bad.csv", "rig.csv",
           "--voltage-column", "Ewe/V", "--current-column", "<I>/mA"});
  EXPECT_EQ(r.status, 1);
  const std::vector<Json> objects = Objects(r.out);
  ASSERT_EQ(objects.size(), 3u);
  // cell.csv has no Ewe/V column: with those options only rig.csv is fitted.
  EXPECT_EQ(objects[0]["error"],
            "cell.csv: line 1: no column named 'Ewe/V' among the columns 'V', 'I', 'P'");
  // The listing is the fitted cell's run as the printed command writes it.
  FiguresOfCommand(objects[2]["command"], "alone.txt");
  EXPECT_EQ(ReadBytes("fitted.txt"), ReadBytes("alone.txt"));

  const Outcome two = Run({"--fit", "--listing", "both.txt", "cell.csv", "Memo.txt"});
  ASSERT_EQ(two.status, 0);
  std::vector<std::string> commands;
  for (const std::string& line : Lines(two.out)) {
    if (line.starts_with("  run: ")) commands.push_back(line.substr(7));
  }
  ASSERT_EQ(commands.size(), 2u);
  FiguresOfCommand(commands[0], "first.txt");
  FiguresOfCommand(commands[1], "second.txt");
  const std::string first = *ReadBytes("first.txt");
  const std::string second = *ReadBytes("second.txt");
  const std::size_t header = first.find("\r\n") + 2;
  EXPECT_EQ(ReadBytes("both.txt"), first + second.substr(header));

  // A listing that cannot be saved: the records are written all the same, the status is 1.
  const Outcome unsaved =
      Run({"--fit", "--format", "json", "--listing", "nodir/x.txt", "cell.csv"});
  EXPECT_EQ(unsaved.status, 1);
  EXPECT_TRUE(unsaved.err.starts_with("ファイル nodir/x.txt を作成できません")) << unsaved.err;
  EXPECT_TRUE(Json::parse(unsaved.out)["error"].is_null());

  // The listing of two runs read back: --run picks either.
  const Outcome back = Run({"--fit", "--format", "json", "--run", "2", "both.txt"});
  EXPECT_EQ(back.status, 0);
  const Outcome none = Run({"--fit", "--format", "json", "--run", "3", "both.txt"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(Json::parse(none.out)["error"], "both.txt: no run 3; the file holds 2 runs");
}

TEST_F(FitCommandTest, TextReport) {
  const Outcome r = Run({"--fit", "cell.csv", "bad.csv"});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[0], "cell.csv: 1200 points, counted the load's way (detected)");
  EXPECT_EQ(lines[1], "  S    1 cm² (given)");
  for (std::size_t i = 2; i <= 6; ++i) {
    EXPECT_NE(lines[i].find(" ± "), std::string::npos) << lines[i];
  }
  EXPECT_TRUE(lines[7].starts_with("  RMSE ")) << lines[7];
  EXPECT_TRUE(lines[9].starts_with("  fitted cell: Isc ")) << lines[9];
  EXPECT_TRUE(lines[10].starts_with("  texts: S 1  Jo ")) << lines[10];
  EXPECT_TRUE(lines[11].starts_with("  run: solar-iv-measure --n ")) << lines[11];
  // The stepping search's currents lie up to 1e-7 A off the exact curve, by its band: far
  // beyond 5 σ of a fit wherever the curve is steep, on more than a tenth of the points,
  // which is no Gaussian noise.
  ASSERT_GE(lines.size(), 16u);
  EXPECT_TRUE(lines[12].starts_with("  warning: ")) << lines[12];
  EXPECT_TRUE(
      lines[12].ends_with("more than a tenth of the points, so the noise may not be "
                          "Gaussian"))
      << lines[12];
  EXPECT_EQ(lines[13], "");
  EXPECT_EQ(lines[14], "bad.csv:");
  EXPECT_EQ(lines[15], "  error: bad.csv: line 3, column 2: 'abc' is not a number");
}

TEST_F(FitCommandTest, AModuleGetsASweepOfItsOwn) {
  // 36 cells in series: n 36 × 1.2, to 25 V, 10 A.
  ASSERT_EQ(Run({"--points", "module.csv", "--n", "43.2", "--sweep", "-0.5:25:0.05", "156", "1E-10",
                 "0.035", "0.5", "1000"})
                .status,
            0);
  const Outcome r = Run({"--fit", "--format", "json", "--S", "156", "module.csv"});
  ASSERT_EQ(r.status, 0) << r.out;
  const Json j = Json::parse(r.out);
  ExpectNear(j["parameters"]["n"], 43.2, 1e-3);
  ExpectNear(j["parameters"]["Rs"], 0.5, 1e-3);
  ASSERT_TRUE(j.contains("settings"));
  EXPECT_LT(j["settings"]["Vstart"].get<double>(), -0.5);
  EXPECT_GT(j["settings"]["Vend"].get<double>(), 25);
  EXPECT_EQ(FiguresOfCommand(j["command"]), FiguresOf(j));
}

struct UsageCase {
  const char* why;
  std::vector<std::string> args;
  const char* message;  ///< the first line of standard error
};

TEST_F(FitCommandTest, UsageErrors) {
  const UsageCase cases[] = {
      {"no file", {"--fit"}, "solar-iv-measure: --fit needs at least one FILE"},
      {"with a table",
       {"--fit", "--table", "t.csv", "cell.csv"},
       "solar-iv-measure: --fit cannot be combined with --table or --vary"},
      {"with --points",
       {"--fit", "--points", "p.csv", "cell.csv"},
       "solar-iv-measure: --points is not for --fit"},
      {"standard input twice",
       {"--fit", "-", "-"},
       "solar-iv-measure: --fit reads standard input ('-') once"},
      {"an area of 0",
       {"--fit", "--S", "0", "cell.csv"},
       "solar-iv-measure: --S: the area must be above 0 cm²"},
      {"an area that is no number",
       {"--fit", "--S", "big", "cell.csv"},
       "solar-iv-measure: --S: 'big' は浮動小数点数ではありません"},
      {"run 0",
       {"--fit", "--run", "0", "cell.csv"},
       "solar-iv-measure: --run: K must be a whole number from 1"},
      {"run 1.5",
       {"--fit", "--run", "1.5", "cell.csv"},
       "solar-iv-measure: --run: K must be a whole number from 1"},
      {"an unknown sign",
       {"--fit", "--sign", "up", "cell.csv"},
       "solar-iv-measure: --sign: 'up' is neither generator nor load"},
      {"a fit's option without --fit",
       {"--S", "1", "0.5", "1E-12", "0.01", "10", "50000"},
       "solar-iv-measure: --S is for --fit"},
      {"--mA without --fit",
       {"--mA", "0.5", "1E-12", "0.01", "10", "50000"},
       "solar-iv-measure: --mA is for --fit"},
      {"an n of 0", {"--fit", "--n", "0", "cell.csv"}, nullptr},
      {"--wait, which is a study's, with --fit",
       {"--fit", "--wait", "cell.csv"},
       "solar-iv-measure: --wait is not for --fit"},
      {"one column named for both roles",
       {"--fit", "--voltage-column", "X", "--current-column", " x", "cell.csv"},
       "solar-iv-measure: --voltage-column and --current-column both name 'X': the voltage and "
       "the current need a column each"},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(c.why);
    const Outcome r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    if (c.message != nullptr) {
      EXPECT_EQ(Lines(r.err).at(0), c.message);
    }
  }
}

TEST_F(FitCommandTest, StandardInput) {
  const Outcome r =
      test::RunCommand({"--fit", "--format", "json", "-"}, capture_.Path(), *ReadBytes("cell.csv"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Json::parse(r.out)["file"], "-");
  EXPECT_EQ(Json::parse(r.out)["points"], 1200);
}

}  // namespace
}  // namespace solar
