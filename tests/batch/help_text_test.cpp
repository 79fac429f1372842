// The --help text as a user reads it in an 80-column terminal: the usage lines, the options
// in the group of their task, and the examples, which must run as printed.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/command_process.h"
#include "support/scratch_directory.h"
#include "support/text_lines.h"

namespace solar {
namespace {

using test::Outcome;
using test::RunCommand;

/// Columns a UTF-8 line takes: one per character ("cm²" and "Ω" are one each).
std::size_t Columns(const std::string& line) {
  return static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

class HelpTextTest : public ::testing::Test {
 protected:
  Outcome Help(const char* locale = "C.UTF-8") {
    return RunCommand({"--help"}, capture_.Path(), "", locale);
  }
  test::ScratchDirectory capture_;
};

TEST_F(HelpTextTest, EveryLineFitsEightyColumns) {
  const Outcome help = Help();
  ASSERT_EQ(help.status, 0);
  for (const std::string& line : test::Lines(help.out)) {
    EXPECT_LE(Columns(line), 80u) << line;
  }
}

TEST_F(HelpTextTest, KeepsTheFiveUsageLines) {
  const std::vector<std::string> lines = test::Lines(Help().out);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_TRUE(lines[0].starts_with("Usage: solar-iv-measure [OPTIONS] S Jo Jph Rs Rsh"));
  for (std::size_t i = 1; i < 5; ++i) {
    EXPECT_TRUE(lines[i].starts_with("  or:  solar-iv-measure ")) << lines[i];
  }
  EXPECT_NE(lines[4].find("--compare OLD NEW"), std::string::npos);
}

/// Each option sits under the heading of its task, and the headings come in this order.
TEST_F(HelpTextTest, OptionsStandInTheirGroups) {
  struct Case {
    const char* group;
    std::vector<const char*> options;
  };
  const Case cases[] = {
      {"Run:", {"--listing FILE", "--points FILE"}},
      {"Study:",
       {"--vary NAME=FROM:TO:COUNT[:log]", "--table FILE", "--listing-dir DIR", "--points-dir DIR",
        "-j,--jobs N"}},
      {"Model settings:",
       {"--n N", "--T K", "--Pin W/CM2", "--sweep FROM:TO:STEP", "--si-constants",
        "--solver SOLVER"}},
      {"Fit:",
       {"--fit", "--S CM2", "--run K", "--voltage-column NAME", "--current-column NAME", "--mA",
        "--sign SIGN"}},
      {"Compare:", {"--compare"}},
      {"Output:", {"--format FORMAT", "-q,--quiet", "-h,--help", "--version"}},
      {"Examples:", {}},
  };
  const std::vector<std::string> lines = test::Lines(Help().out);
  std::size_t previous = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    const auto heading = std::find(lines.begin(), lines.end(), c.group);
    ASSERT_NE(heading, lines.end());
    const std::size_t at = static_cast<std::size_t>(heading - lines.begin());
    EXPECT_GT(at, previous) << "out of order";
    previous = at;
    // The group runs to the next blank line.
    const auto end = std::find(heading, lines.end(), "");
    for (const char* option : c.options) {
      const bool found = std::any_of(heading, end, [&](const std::string& line) {
        return line.starts_with(std::string("  ") + option + " ") ||
               line == std::string("  ") + option;
      });
      EXPECT_TRUE(found) << option;
    }
  }
}

/// Five to eight lines of examples, one for each mode the usage lines name.
TEST_F(HelpTextTest, ExamplesShowEveryMode) {
  const std::vector<std::string> lines = test::Lines(Help().out);
  const auto heading = std::find(lines.begin(), lines.end(), "Examples:");
  ASSERT_NE(heading, lines.end());
  std::vector<std::string> examples;
  for (auto line = heading + 1; line != lines.end() && !line->empty(); ++line) {
    EXPECT_TRUE(line->starts_with("  solar-iv-measure ")) << *line;
    examples.push_back(*line);
  }
  EXPECT_GE(examples.size(), 5u);
  EXPECT_LE(examples.size(), 8u);
  for (const char* mode : {"--vary ", "--table ", "--fit ", "--compare "}) {
    EXPECT_TRUE(std::any_of(examples.begin(), examples.end(), [&](const std::string& e) {
      return e.find(mode) != e.npos;
    })) << mode;
  }
}

TEST_F(HelpTextTest, TheUnitsReadUnderTheCLocale) {
  const Outcome help = Help("C");
  ASSERT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("cell area [cm²]"), std::string::npos);
  EXPECT_NE(help.out.find("series resistance [Ω]"), std::string::npos);
}

}  // namespace
}  // namespace solar
