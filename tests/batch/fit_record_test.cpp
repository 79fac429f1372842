// How a fit's bounds, fixed parameters and missing steps appear in its records, for records
// made by hand: the fit itself decides when they arise.

#include "batch/fit_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

namespace solar {
namespace {

using Json = nlohmann::json;

// A record with S and n given, Rs held at its zero bound, Rsh at its infinite bound and no Voc
// figure, plus a run error. Rs and Rsh get a bound but no value or stdError.
FitRecord Bounded() {
  FitRecord r;
  r.file = "bench.csv";
  r.points = 26;
  r.sign = CurrentSign::Generator;
  CellFit f;
  f.S.value = 2;
  f.S.fixed = true;
  f.Jo.value = 1e-12;
  f.Jo.stdError = 1e-14;
  f.Jph.value = 0.02;
  f.Jph.stdError = 1e-6;
  f.Rs.bound = FitBound::Zero;
  f.Rsh.bound = FitBound::Infinity;
  f.n.value = 1.2;
  f.n.fixed = true;
  f.rmse = 1e-6;
  f.maxResidual = {0.55, -3e-6};
  f.points = 26;
  f.iterations = 7;
  f.evaluations = 40;
  r.fit = f;
  // The texts, in the order S, Jo, Jph, Rs, Rsh, n, are what the command line checked at the end
  // of the JSON test is built from.
  r.texts = FittedCellTexts{"2", "1E-12", "0.02", "0", "1E13", "1.2", true};
  // A UTF-8 error text, which must come back from the JSON unchanged.
  r.error = "the fitted cell's run: 開放電圧が掃引範囲内にありません";
  return r;
}

TEST(FitRecord, JsonStatesBoundsFixedValuesAndMissingFigures) {
  const std::string line = FitJsonLine(Bounded());
  // The record is a single line: its only newline is the last byte.
  ASSERT_TRUE(line.ends_with("}\n"));
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  const Json j = Json::parse(line);
  EXPECT_EQ(j["sign"], "generator");
  const Json& p = j["parameters"];
  // S was given no stdError, and the record writes it as null.
  EXPECT_EQ(p["S"], Json::parse(R"({"value":2,"stdError":null,"text":"2","fixed":true})"));
  // Rs at its zero bound is written with the value 0. Rsh at infinity has a null value but keeps
  // its text 1E13, flagged by standIn.
  EXPECT_EQ(p["Rs"], Json::parse(R"({"value":0,"stdError":null,"text":"0","bound":"zero"})"));
  EXPECT_EQ(p["Rsh"], Json::parse(R"({"value":null,"stdError":null,"text":"1E13",)"
                                  R"("bound":"infinity","standIn":true})"));
  EXPECT_EQ(p["n"], Json::parse(R"({"value":1.2,"stdError":null,"text":"1.2","fixed":true})"));
  EXPECT_EQ(p["Jo"]["stdError"], 1e-14);
  EXPECT_TRUE(j["figures"]["Voc"].is_null());
  EXPECT_EQ(j["error"], "the fitted cell's run: 開放電圧が掃引範囲内にありません");
  // A record with no settings leaves the key out rather than writing null.
  EXPECT_FALSE(j.contains("settings"));
  EXPECT_EQ(j["command"], "solar-iv-measure --n 1.2 2 1E-12 0.02 0 1E13");
}

TEST(FitRecord, TextSaysTheBoundsPlainly) {
  const std::string text = FitReport(Bounded());
  for (const char* line :
       {"  Rs   0 Ω (at its bound 0)\n", "  Rsh  infinite: the curve shows no shunt\n",
        "  n    1.2 (given)\n", "  S    2 cm² (given)\n", "  Rsh 1E13 stands in for infinity"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

TEST(FitRecord, CsvRowKeepsTheHeadersColumns) {
  std::string row;
  AppendFitCsvRow(row, Bounded());
  const std::string header = FitCsvHeader();
  // The error has no comma, so the fields can be counted by commas.
  EXPECT_EQ(std::count(row.begin(), row.end(), ','), std::count(header.begin(), header.end(), ','));
  // Rs is written as value, empty stdError, then its bound; Rsh as empty value, empty stdError,
  // then infinity.
  EXPECT_NE(row.find(",,zero,"), std::string::npos) << row;       // Rs: no stdError, its bound
  EXPECT_NE(row.find(",,,infinity,"), std::string::npos) << row;  // Rsh: no value, no error
}

FitRecord Dark() {
  FitRecord r;
  r.file = "dark.csv";
  r.points = 40;
  r.sign = CurrentSign::Load;
  CellFit f;
  f.dark = true;
  // The braces fill value, stdError, bound and fixed in that order: S and Jph are held, the other
  // four are fitted.
  f.S = {1, std::nullopt, FitBound::None, true};
  f.Jph = {0, std::nullopt, FitBound::None, true};
  f.Jo = {1e-11, 1e-13, FitBound::None, false};
  f.Rs = {3, 0.01, FitBound::None, false};
  f.Rsh = {5000, 10, FitBound::None, false};
  f.n = {1.4, 0.001, FitBound::None, false};
  f.loss = FitLoss::Cauchy;
  f.points = 40;
  f.outliers = {{0.5, 2e-4}};
  r.fit = f;
  r.texts = FittedCellTexts{"1", "1E-11", "0", "3", "5000", "1.4", false};
  // kDarkFigures is the text checked below: "a dark curve: the cell delivers no power".
  r.figuresError = kDarkFigures;
  return r;
}

// A dark curve's record: Jph held at 0, no figures and why, no command; the loss and the
// points far off in the JSON, the loss beside the RMSE in the text.
TEST(FitRecord, ADarkCurveSaysSoAndHasNoFiguresNorCommand) {
  const Json j = Json::parse(FitJsonLine(Dark()));
  EXPECT_EQ(j["dark"], true);
  EXPECT_EQ(j["parameters"]["Jph"], Json::parse(R"({"value":0,"stdError":null,"text":"0",)"
                                                R"("fixed":true})"));
  EXPECT_EQ(j["figuresError"], "a dark curve: the cell delivers no power");
  EXPECT_TRUE(j["figures"]["Isc"].is_null());
  EXPECT_TRUE(j["command"].is_null());
  EXPECT_TRUE(j["error"].is_null());
  EXPECT_EQ(j["loss"], "cauchy");
  EXPECT_EQ(j["outliers"], Json::parse(R"([{"V":0.5,"residual":0.0002}])"));
  const std::string text = FitReport(Dark());
  for (const char* line :
       {"dark.csv: 40 points, counted the load's way (detected), a dark curve\n",
        "  Jph  0 A/cm² (held: a dark curve)\n", " over all 40 points, with the cauchy loss;",
        "  fitted cell: no figures: a dark curve: the cell delivers no power\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  // With no command and no run error, the text has no run line.
  EXPECT_EQ(text.find("  run: "), std::string::npos) << text;
}

}  // namespace
}  // namespace solar
