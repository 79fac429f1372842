// solar-iv-measure --compare, end to end: two listing files made from the golden listings
// (an independent implementation wrote them) and edited as users edit them, compared by the
// real program; each case checks the whole report and the exit status.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/command_process.h"
#include "support/golden_sets.h"
#include "support/scratch_directory.h"

namespace solar {
namespace {

using test::CommandSetup;
using test::Outcome;
using test::StandardOutput;
using test::WriteBytes;
using Json = nlohmann::json;

constexpr std::size_t kHeaderBytes = 30;  // the 28 header bytes and CR LF

/// A listing of two runs, as the window's file holds them after two presses: the initial
/// cell, then the middle cell.
std::string TwoRuns() {
  return test::Golden("initial").listing + test::Golden("mid").listing.substr(kHeaderBytes);
}

/// The lines of a text without their CR LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

/// Line `number` (1-based, the header is 1) of a listing.
std::string Line(const std::string& listing, std::size_t number) {
  return Lines(listing).at(number - 1);
}

/// The listing with line `number` replaced.
std::string Replaced(const std::string& listing, std::size_t number, const std::string& line) {
  std::vector<std::string> lines = Lines(listing);
  lines.at(number - 1) = line;
  return Joined(lines);
}

/// The current text of a point line.
std::string CurrentText(const std::string& line) {
  return line.substr(line.rfind(' ') + 1);
}

/// A current text with its 15th significant digit raised by one where it has fifteen and
/// that digit is below 9; the text unchanged otherwise. The one-digit edit a different
/// rounding of the same value makes.
std::string LastDigitRaised(std::string text) {
  const std::size_t exponent = std::min(text.find('E'), text.size());
  int significant = 0;
  bool leading = true;
  for (std::size_t i = 0; i < exponent; ++i) {
    if (text[i] < '0' || text[i] > '9') continue;
    if (leading && text[i] == '0') continue;
    leading = false;
    ++significant;
  }
  const std::size_t last = exponent - 1;
  if (significant != 15 || text[last] == '9') return text;
  ++text[last];
  return text;
}

std::string Shown(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", x);
  return text;
}

struct Case {
  const char* name;
  std::vector<std::string> args;                           ///< after --compare
  std::function<std::string(const std::string&)> newFile;  ///< new.txt from old.txt
  int status;
  std::function<std::string()> out;  ///< the whole report
  std::string err = "";
};

const std::string kSame = "form: both as a listing is written\n";
const std::string kNoValue = "only the last printed digit differs: no; no value differs\n";
const std::string kNone = "largest difference in V: none\nlargest difference in I: none\n";

/// The report of line 602 (0.4 V) with its voltage `V`, `difference` [V] from 0.4 V.
std::string VoltageEdited(const std::string& line602, const std::string& V,
                          const std::string& difference, const std::string& relative) {
  return "old.txt and new.txt differ\n"
         "first difference: line 602 of both\n"
         "  old.txt: " +
         line602 + "\n  new.txt: " + V + "     " + CurrentText(line602) +
         "\n"
         "runs: 2 runs in old.txt, 2 in new.txt; 1 differs\n"
         "  run 1: 1 of 1200 lines differs\n"
         "largest difference in V: " +
         difference + " V (line 602 of both, at 0.4 V); relative " + relative +
         " (line 602 of both, at 0.4 V)\n"
         "largest difference in I: none\n"
         "only the last printed digit differs: no\n" +
         kSame;
}

std::vector<Case> Cases() {
  const std::string listing = TwoRuns();
  // Line 602 is run 1's point at 0.4 V; line 1202 the first point of run 2.
  const std::string line602 = Line(listing, 602);
  const std::string edited602 = "0.4     -0.00499094713732612";
  const std::string line1202 = Line(listing, 1202);
  return {
      {"identical files",
       {"old.txt", "new.txt"},
       [](const std::string& old) { return old; },
       0,
       [] { return std::string("old.txt and new.txt are identical: 2401 lines, 2 runs\n"); }},
      {"one digit changed in the middle: its 11th, 1E-13 A",
       {"old.txt", "new.txt"},
       [edited602](const std::string& old) { return Replaced(old, 602, edited602); },
       1,
       [line602, edited602] {
         return "old.txt and new.txt differ\n"
                "first difference: line 602 of both\n"
                "  old.txt: " +
                line602 + "\n  new.txt: " + edited602 +
                "\n"
                "runs: 2 runs in old.txt, 2 in new.txt; 1 differs\n"
                "  run 1: 1 of 1200 lines differs\n"
                "largest difference in V: none\n"
                "largest difference in I: 1e-13 A (line 602 of both, at 0.4 V); relative "
                "2e-11 (line 602 of both, at 0.4 V)\n"
                "only the last printed digit differs: no\n" +
                kSame;
       }},
      // A value without a number is counted apart, as one or as several.
      {"one current NAN: counted, it has no size",
       {"old.txt", "new.txt"},
       [line602](const std::string& old) {
         return Replaced(old, 602, line602.substr(0, line602.find(' ')) + "     NAN");
       },
       1,
       [line602] {
         return "old.txt and new.txt differ\n"
                "first difference: line 602 of both\n"
                "  old.txt: " +
                line602 + "\n  new.txt: " + line602.substr(0, line602.find(' ')) +
                "     NAN\n"
                "runs: 2 runs in old.txt, 2 in new.txt; 1 differs\n"
                "  run 1: 1 of 1200 lines differs\n"
                "largest difference in V: none\n"
                "largest difference in I: 1 value is NAN or infinite and has no size\n"
                "only the last printed digit differs: no\n" +
                kSame;
       }},
      {"a current NAN and one INF: two values, which have no size",
       {"old.txt", "new.txt"},
       [](const std::string& old) {
         std::string edited = old;
         for (const auto& [number, text] : {std::pair{602, "NAN"}, std::pair{603, "INF"}}) {
           const std::string line = Line(edited, static_cast<std::size_t>(number));
           edited = Replaced(edited, static_cast<std::size_t>(number),
                             line.substr(0, line.find(' ')) + "     " + text);
         }
         return edited;
       },
       1,
       [line602] {
         return "old.txt and new.txt differ\n"
                "first difference: line 602 of both\n"
                "  old.txt: " +
                line602 + "\n  new.txt: " + line602.substr(0, line602.find(' ')) +
                "     NAN\n"
                "runs: 2 runs in old.txt, 2 in new.txt; 1 differs\n"
                "  run 1: 2 of 1200 lines differ\n"
                "largest difference in V: none\n"
                "largest difference in I: 2 values are NAN or infinite and have no size\n"
                "only the last printed digit differs: no\n" +
                kSame;
       }},
      {"a run missing at the end",
       {"old.txt", "new.txt"},
       [](const std::string& old) {
         std::vector<std::string> lines = Lines(old);
         lines.resize(1201);
         return Joined(lines);
       },
       1,
       [line1202] {
         return "old.txt and new.txt differ\n"
                "first difference: line 1202 of old.txt is missing from new.txt (after its "
                "line 1201)\n"
                "  old.txt: " +
                line1202 +
                "\n"
                "runs: 2 runs in old.txt, 1 in new.txt; 1 differs\n"
                "  run 2: missing from new.txt (1200 lines)\n" +
                kNone + kNoValue + kSame;
       }},
      {"a line missing in the middle: one missing line, the rest paired with their own",
       {"old.txt", "new.txt"},
       [](const std::string& old) {
         std::vector<std::string> lines = Lines(old);
         lines.erase(lines.begin() + 601);
         return Joined(lines);
       },
       1,
       [line602] {
         return "old.txt and new.txt differ\n"
                "first difference: line 602 of old.txt is missing from new.txt (after its line "
                "601)\n"
                "  old.txt: " +
                line602 +
                "\n"
                "runs: 2 runs in old.txt, 2 in new.txt; 1 differs\n"
                "  run 1: 1 missing from new.txt\n" +
                kNone + kNoValue + kSame;
       }},
      // A voltage edited by hand, above or below its neighbours, neither splits its run nor
      // loses the lines after it.
      {"a voltage edited up in the middle: one differing line",
       {"old.txt", "new.txt"},
       [line602](const std::string& old) {
         return Replaced(old, 602, "0.9     " + CurrentText(line602));
       },
       1,
       [line602] { return VoltageEdited(line602, "0.9", "0.5", "0.556"); }},
      {"a voltage edited down in the middle: one differing line",
       {"old.txt", "new.txt"},
       [line602](const std::string& old) {
         return Replaced(old, 602, "0.1     " + CurrentText(line602));
       },
       1,
       [line602] { return VoltageEdited(line602, "0.1", "0.3", "0.75"); }},
      {"LF line ends: the same lines, another form",
       {"old.txt", "new.txt"},
       [](const std::string& old) {
         std::string lf;
         for (const std::string& line : Lines(old)) lf += line + "\n";
         return lf;
       },
       1,
       [] {
         return "old.txt and new.txt differ in form only\n"
                "runs: 2 runs in old.txt, 2 in new.txt; 0 differ\n" +
                kNone + kNoValue +
                "form: old.txt as a listing is written; new.txt LF line ends on 2401 lines from "
                "line 1\n";
       }},
      {"a changed header: line 1 with both texts, the header's form",
       {"old.txt", "new.txt"},
       [](const std::string& old) { return Replaced(old, 1, "Voltage (V)    Current (A)"); },
       1,
       [] {
         return "old.txt and new.txt differ\n"
                "first difference: line 1 of both\n"
                "  old.txt: \xE9\x9B\xBB\xE5\x9C\xA7\xE5\x80\xA4\xEF\xBC\x88V\xEF\xBC\x89"
                "\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE9\x9B\xBB\xE6\xB5\x81\xEF"
                "\xBC\x88"
                "A\xEF\xBC\x89\n"
                "  new.txt: Voltage (V)    Current (A)\n"
                "runs: 2 runs in old.txt, 2 in new.txt; 0 differ\n" +
                kNone + kNoValue +
                "form: old.txt as a listing is written; new.txt another header 'Voltage (V)    "
                "Current (A)'\n";
       }},
      {"trailing blanks and a point typed with a tab: form, and the values written "
       "differently",
       {"old.txt", "new.txt"},
       [line602](const std::string& old) {
         std::string edited = Replaced(old, 700, Line(old, 700) + "  ");
         return Replaced(edited, 602, "0.4\t" + CurrentText(line602));
       },
       1,
       [line602] {
         return "old.txt and new.txt differ\n"
                "first difference: line 602 of both\n"
                "  old.txt: " +
                line602 + "\n  new.txt: 0.4\\x09" + CurrentText(line602) +
                "\n"
                "runs: 2 runs in old.txt, 2 in new.txt; 1 differs\n"
                "  run 1: 1 written differently\n"
                "1 line holds the same values written differently\n" +
                kNone + kNoValue +
                "form: old.txt as a listing is written; new.txt trailing blanks on 1 line from "
                "line 700; other blanks than five spaces around V on 1 line from line 602\n";
       }},
      {"a listing written with \",\" (a German window's): the same values written "
       "differently",
       {"old.txt", "new.txt"},
       [](const std::string& old) {
         std::string comma = old;
         std::replace(comma.begin() + kHeaderBytes, comma.end(), '.', ',');
         return comma;
       },
       1,
       [listing] {
         std::string comma = Line(listing, 2);
         std::replace(comma.begin(), comma.end(), '.', ',');
         return "old.txt and new.txt differ\n"
                "first difference: line 2 of both\n"
                "  old.txt: " +
                Line(listing, 2) + "\n  new.txt: " + comma +
                "\n"
                "runs: 2 runs in old.txt, 2 in new.txt; 2 differ\n"
                "  run 1: 1200 written differently\n"
                "  run 2: 1200 written differently\n"
                "2400 lines hold the same values written differently\n" +
                kNone + kNoValue + kSame;
       }},
      {"a file that is not a listing, with its line",
       {"old.txt", "new.txt"},
       [](const std::string&) { return std::string("V,I\r\n-0.2,-0.005\r\n"); },
       2,
       [] { return std::string(); },
       "solar-iv-measure: new.txt: line 2: '-0.2,-0.005' is not a point of a listing (a "
       "voltage, blanks and a current)\n"},
      {"an empty file is no listing",
       {"old.txt", "new.txt"},
       [](const std::string&) { return std::string(); },
       2,
       [] { return std::string(); },
       "solar-iv-measure: new.txt: empty; not a listing\n"},
      {"the same file twice",
       {"old.txt", "old.txt"},
       [](const std::string& old) { return old; },
       0,
       [] {
         return std::string(
             "old.txt and old.txt are identical (the same file): 2401 lines, 2 runs\n");
       }},
      {"a file that cannot be read",
       {"old.txt", "none.txt"},
       [](const std::string& old) { return old; },
       2,
       [] { return std::string(); },
       "solar-iv-measure: none.txt: cannot read: No such file or directory\n"},
      {"a directory",
       {".", "new.txt"},
       [](const std::string& old) { return old; },
       2,
       [] { return std::string(); },
       "solar-iv-measure: .: cannot read: Is a directory\n"},
      {"--quiet: the status alone",
       {"--quiet", "old.txt", "new.txt"},
       [](const std::string& old) { return Replaced(old, 602, "0.4     0"); },
       1,
       [] { return std::string(); }},
  };
}

class CompareCommandTest : public ::testing::Test {
 protected:
  Outcome Run(const std::vector<std::string>& args, const std::string& input = "",
              const CommandSetup& setup = {}) {
    std::vector<std::string> all{"--compare"};
    all.insert(all.end(), args.begin(), args.end());
    return test::RunCommand(all, scratch_.Path(), input, "C", setup);
  }

  test::ScratchDirectory scratch_;
};

TEST_F(CompareCommandTest, ReportsAndStatuses) {
  const std::string old = TwoRuns();
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    WriteBytes("old.txt", old);
    WriteBytes("new.txt", c.newFile(old));
    const Outcome r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out());
    EXPECT_EQ(r.err, c.err);
  }
}

// Every current of run 2 one unit higher in its last printed digit, where it has fifteen
// digits: that run alone differs, in as many lines, and only in that digit. The largest
// differences are checked against the texts read by the C library, another reader.
TEST_F(CompareCommandTest, LastDigitThroughoutARun) {
  const std::string old = TwoRuns();
  std::vector<std::string> lines = Lines(old);
  std::size_t changed = 0;
  double largest = 0;
  double largestRelative = 0;
  for (std::size_t i = 1201; i < lines.size(); ++i) {
    const std::string I = CurrentText(lines[i]);
    const std::string raised = LastDigitRaised(I);
    if (raised == I) continue;
    ++changed;
    lines[i] = lines[i].substr(0, lines[i].size() - I.size()) + raised;
    // The texts differ by one unit of their 15th significant digit, exactly.
    const double a = std::fabs(std::strtod(raised.c_str(), nullptr));
    const double unit = std::pow(10.0, std::floor(std::log10(a)) - 14);
    largest = std::max(largest, unit);
    largestRelative = std::max(largestRelative, unit / a);
  }
  ASSERT_GT(changed, 900u);  // most currents have fifteen digits, one in ten ends in 9
  WriteBytes("old.txt", old);
  WriteBytes("new.txt", Joined(lines));

  const Outcome text = Run({"old.txt", "new.txt"});
  EXPECT_EQ(text.status, 1);
  EXPECT_NE(text.out.find("  run 2: " + std::to_string(changed) + " of 1200 lines differ\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("runs: 2 runs in old.txt, 2 in new.txt; 1 differs\n"), std::string::npos);
  EXPECT_NE(text.out.find("largest difference in V: none\n"), std::string::npos);
  EXPECT_NE(text.out.find("only the last printed digit differs: yes, by at most 1 unit of the "
                          "15th significant digit\n"),
            std::string::npos)
      << text.out;

  const Outcome json = Run({"--format", "json", "old.txt", "new.txt"});
  EXPECT_EQ(json.status, 1);
  const Json j = Json::parse(json.out);
  EXPECT_EQ(j["differingLines"], changed);
  EXPECT_EQ(j["lastDigitOnly"], true);
  ASSERT_EQ(j["runDifferences"].size(), 1u);
  EXPECT_EQ(j["runDifferences"][0]["run"], 2);
  EXPECT_EQ(j["runDifferences"][0]["differing"], changed);
  EXPECT_EQ(j["V"]["differing"], 0);
  EXPECT_EQ(j["I"]["differing"], changed);
  // The command's differences are those of the texts, not of the doubles nearest them.
  EXPECT_NEAR(j["I"]["largestAbsolute"]["value"].get<double>(), largest, largest * 1e-4);
  EXPECT_NEAR(j["I"]["largestRelative"]["value"].get<double>(), largestRelative,
              largestRelative * 1e-4);
  const std::size_t at = j["I"]["largestAbsolute"]["oldLine"].get<std::size_t>();
  EXPECT_EQ(j["I"]["largestAbsolute"]["newLine"], at);
  EXPECT_GT(at, 1201u);
}

// The report for scripts: the one-digit case as one JSON object, which the same library a
// script would use reads back.
TEST_F(CompareCommandTest, JsonReport) {
  const std::string old = TwoRuns();
  WriteBytes("old.txt", old);
  const std::string edited = "0.4     -0.00499094713732612";
  WriteBytes("new.txt", Replaced(old, 602, edited));
  const Outcome r = Run({"--format", "json", "old.txt", "new.txt"});
  ASSERT_EQ(r.status, 1) << r.err;
  ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
  const Json j = Json::parse(r.out);
  EXPECT_EQ(j["old"], "old.txt");
  EXPECT_EQ(j["identical"], false);
  EXPECT_EQ(j["lines"]["old"], 2401);
  EXPECT_EQ(j["runs"]["new"], 2);
  EXPECT_EQ(j["firstDifference"]["oldLine"], 602);
  EXPECT_EQ(j["firstDifference"]["newLine"], 602);
  EXPECT_EQ(j["firstDifference"]["old"], Line(old, 602));
  EXPECT_EQ(j["firstDifference"]["new"], edited);
  EXPECT_EQ(j["differingLines"], 1);
  EXPECT_EQ(j["missingLines"], 0);
  // The texts differ by one unit in their 11th digit, 1E-13 A; the doubles nearest them by
  // up to a spacing of doubles there (8.7E-19 A) more or less.
  EXPECT_NEAR(j["I"]["largestAbsolute"]["value"].get<double>(), 1e-13, 1e-13 * 1e-6);
  EXPECT_EQ(Shown(j["I"]["largestAbsolute"]["V"].get<double>()), "0.4");
  EXPECT_TRUE(j["V"]["largestAbsolute"].is_null());
  EXPECT_EQ(j["lastDigitOnly"], false);
  EXPECT_EQ(j["form"]["new"]["asWritten"], true);
  EXPECT_EQ(j["form"]["new"]["lineEnds"]["crlf"], 2401);
}

// Either file may come from standard input.
TEST_F(CompareCommandTest, StandardInput) {
  const std::string old = TwoRuns();
  WriteBytes("old.txt", old);
  Outcome r = Run({"old.txt", "-"}, old);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "old.txt and - are identical: 2401 lines, 2 runs\n");
  r = Run({"-", "old.txt"}, Replaced(old, 602, "0.4     -0.00499094713732612"));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(r.out.starts_with("- and old.txt differ\nfirst difference: line 602 of both\n"))
      << r.out;
}

// A report that cannot be written is trouble, not a difference: status 2, as diff has it.
TEST_F(CompareCommandTest, FailedOutputIsTrouble) {
  WriteBytes("old.txt", TwoRuns());
  const Outcome r = Run({"old.txt", "old.txt"}, "", {StandardOutput::Full});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "solar-iv-measure: cannot write to standard output: No space left on device\n");
}

TEST_F(CompareCommandTest, UsageErrors) {
  WriteBytes("old.txt", TwoRuns());
  struct Usage {
    std::vector<std::string> args;
    const char* problem;
  };
  const Usage usages[] = {
      {{"old.txt"}, "--compare needs two files, OLD and NEW, got 1"},
      {{"old.txt", "old.txt", "old.txt"}, "--compare needs two files, OLD and NEW, got 3"},
      {{"-", "-"}, "--compare reads standard input ('-') once"},
      {{"--format", "csv", "old.txt", "old.txt"}, "--compare writes text or json"},
      {{"--listing", "x.txt", "old.txt", "old.txt"}, "--listing is not for --compare"},
      {{"--fit", "old.txt", "old.txt"}, "--fit is not for --compare"},
      {{"--n", "1.2", "old.txt", "old.txt"}, "--n is not for --compare"},
      // The option parser's rules hold: a value is never taken from an option's word.
      {{"--format", "--quiet", "old.txt", "old.txt"}, "--format needs FORMAT"},
      {{"--compare=old.txt", "old.txt"}, "--compare takes no value"},
  };
  for (const Usage& u : usages) {
    SCOPED_TRACE(u.problem);
    const Outcome r = Run(u.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("solar-iv-measure: " + std::string(u.problem) + "\nUsage: "))
        << r.err;
  }
}

// What makes a file no listing, each named with its line, whichever side it is on; the
// report is not written.
TEST_F(CompareCommandTest, NotAListing) {
  const std::string header = test::HeaderBytes() + "\r\n";
  const struct {
    std::string bytes;
    const char* problem;
  } files[] = {
      {"V,I\n0.1,0.2\n",
       "line 2: '0.1,0.2' is not a point of a listing (a voltage, blanks and "
       "a current)"},
      {header + "a note\r\n-0.2     -0.005\r\n",
       "line 2: 'a note' is not a point of a listing (a voltage, blanks and a current)"},
      {header + "-0.2     -0.005     7\r\n",
       "line 2: '-0.2     -0.005     7' is not a point of a listing (a voltage, blanks and a "
       "current)"},
      {header + "-0.2     1.2.3\r\n",
       "line 2: '-0.2     1.2.3' is not a point of a listing (a voltage, blanks and a current)"},
      {"Voltage Current",
       "line 1: 'Voltage Current' is neither the listing's header nor a point, "
       "and no point follows; not a listing"},
      {"\xEF\xBB\xBF", "holds nothing but a byte order mark; not a listing"},
      {"\r\n\r\n", "holds nothing but blank lines; not a listing"},
      {header + "-0.2     -0.005\r\n0.1" + std::string(1, '\0') + "     0\r\n",
       "line 3: a NUL byte; not a listing"},
      {header + std::string(70000, '1'), "line 2: longer than 65536 bytes; not a listing"},
      {std::string("\xFF\xFE-\0"
                   "0\0.\0"
                   "2\0",
                   10),
       "line 1: the text is UTF-16 (little-endian), by its byte order mark; not a listing"},
      {std::string("-\0\0\0"
                   "0\0\0\0",
                   8),
       "line 1: the text is UTF-32 (little-endian), by its zero bytes; not a listing"},
  };
  WriteBytes("old.txt", TwoRuns());
  for (const auto& f : files) {
    SCOPED_TRACE(f.problem);
    WriteBytes("bad.txt", f.bytes);
    Outcome r = Run({"old.txt", "bad.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "solar-iv-measure: bad.txt: " + std::string(f.problem) + "\n");
    r = Run({"--format", "json", "-", "old.txt"}, f.bytes);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "solar-iv-measure: -: " + std::string(f.problem) + "\n");
  }
}

// Forms an editor leaves are read and named: CR line ends, the header in UTF-8 behind a byte
// order mark, a note typed between the runs, a deleted header.
TEST_F(CompareCommandTest, EditedForms) {
  const std::string old = TwoRuns();
  WriteBytes("old.txt", old);
  const std::vector<std::string> lines = Lines(old);
  std::string cr;
  for (const std::string& line : lines) cr += line + "\r";
  std::vector<std::string> noted = lines;
  noted.insert(noted.begin() + 1201, "run 2: the middle cell");
  std::vector<std::string> headless(lines.begin() + 1, lines.end());
  const struct {
    std::string bytes;
    const char* form;
  } files[] = {
      {cr, "new.txt CR line ends on 2401 lines from line 1"},
      {"\xEF\xBB\xBF" + Replaced(old, 1,
                                 "\xE9\x9B\xBB\xE5\x9C\xA7\xE5\x80\xA4\xEF\xBC\x88V\xEF"
                                 "\xBC\x89\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80"
                                 "\x80\xE9\x9B\xBB\xE6\xB5\x81\xEF\xBC\x88"
                                 "A\xEF\xBC\x89"),
       "new.txt a UTF-8 byte order mark; the header in UTF-8"},
      {Joined(noted), "new.txt text that is no point on 1 line from line 1202"},
      {Joined(headless), "new.txt no header"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.form);
    WriteBytes("new.txt", f.bytes);
    const Outcome r = Run({"old.txt", "new.txt"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(
        r.out.ends_with("form: old.txt as a listing is written; " + std::string(f.form) + "\n"))
        << r.out;
    // No point is reported as differing, missing or extra: the runs pair whole.
    EXPECT_NE(r.out.find("\nlargest difference in V: none\nlargest difference in I: none\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("  run 2:"), std::string::npos) << r.out;
  }
}

// A run that one file alone holds in the middle is that run, missing or extra, and the runs
// after it are paired with their own: of four cells, the second left out; or the first
// run again after itself, with one digit changed in the third cell's run after it.
TEST_F(CompareCommandTest, ARunOneFileAloneHolds) {
  std::vector<std::string> runs;
  for (const char* name : {"initial", "mid", "leaky", "low-rs"}) {
    runs.push_back(test::Golden(name).listing.substr(kHeaderBytes));
  }
  const std::string header = test::HeaderBytes() + "\r\n";
  const std::string old = header + runs[0] + runs[1] + runs[2] + runs[3];
  WriteBytes("old.txt", old);

  WriteBytes("new.txt", header + runs[0] + runs[2] + runs[3]);
  Outcome r = Run({"old.txt", "new.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "old.txt and new.txt differ\n"
            "first difference: line 1202 of old.txt is missing from new.txt (after its line "
            "1201)\n"
            "  old.txt: " +
                Line(old, 1202) +
                "\n"
                "runs: 4 runs in old.txt, 3 in new.txt; 1 differs\n"
                "  run 2: missing from new.txt (1200 lines)\n" +
                kNone + kNoValue + kSame);

  // Line 3002 is the third cell's point at 0.4 V, "-0.0469611400441659".
  const std::string leaky = "0.4     -0.0469611400441759";
  const std::string extra = header + runs[0] + runs[0] + runs[1] + runs[2] + runs[3];
  WriteBytes("new.txt", Replaced(extra, 3002 + 1200, leaky));
  r = Run({"old.txt", "new.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "old.txt and new.txt differ\n"
            "first difference: line 1202 of new.txt is not in old.txt (after its line 1201)\n"
            "  new.txt: " +
                Line(old, 2) +
                "\n"
                "runs: 4 runs in old.txt, 5 in new.txt; 2 differ\n"
                "  run 2: only in new.txt (1200 lines)\n"
                "  run 3 (run 4 of new.txt): 1 of 1200 lines differs\n"
                "largest difference in V: none\n"
                "largest difference in I: 1e-14 A (old line 3002, new line 4202, at 0.4 V); "
                "relative 2.13e-13 (old line 3002, new line 4202, at 0.4 V)\n"
                "only the last printed digit differs: no\n" +
                kSame);
}

// A pipe named twice would give each reader part of one stream.
TEST_F(CompareCommandTest, OnePipeTwice) {
  const Outcome r = Run({"-", "/dev/stdin"}, TwoRuns());
  EXPECT_EQ(r.status, 0) << r.err;  // standard input here is a plain file, read from its start
  const Outcome pipe = Run({"/dev/null", "/dev/null"});
  EXPECT_EQ(pipe.status, 2);
  EXPECT_TRUE(
      pipe.err.starts_with("solar-iv-measure: --compare: '/dev/null' and '/dev/null' "
                           "are the same pipe or device, which can be read only once\n"))
      << pipe.err;
}

// The program's own listing of each golden cell is the golden listing, byte for byte, and
// the comparison says so.
TEST_F(CompareCommandTest, GoldenListingsAgainstTheProgramsOwn) {
  for (const test::GoldenSet& golden : test::GoldenSets()) {
    SCOPED_TRACE(golden.name);
    WriteBytes("golden.txt", golden.listing);
    std::vector<std::string> args{"--listing", "own.txt"};
    args.insert(args.end(), golden.texts.begin(), golden.texts.end());
    ASSERT_EQ(test::RunCommand(args, scratch_.Path()).status, 0);
    const Outcome r = Run({"golden.txt", "own.txt"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "golden.txt and own.txt are identical: 1201 lines, 1 run\n");
  }
}

}  // namespace
}  // namespace solar
