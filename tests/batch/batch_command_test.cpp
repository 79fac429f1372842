/*
 * Tests the batch command end to end. Each case runs the built command in fresh scratch
 * directories and checks its exit status, standard output, standard error and what Memo.txt holds
 * afterwards. The expected lines and listing come from golden sets: GoldenReference turns a set's
 * result texts into the printed lines with units, and InitialRun caches the "initial" set's
 * reference. One test walks a table of CommandCase entries covering options, bad texts and a
 * read-only file. The other runs each golden set's texts and compares output and listing bytes
 * exactly.
 */
#include "batch/batch_command.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/command_process.h"
#include "support/golden_sets.h"
#include "support/scratch_directory.h"

namespace solar {
namespace {

using test::Outcome;
using test::ReadBytes;
using test::RunCommand;
using test::WriteBytes;
namespace fs = std::filesystem;

/// What the command prints and saves for a golden set: the golden result texts with their
/// units, and the golden listing bytes.
struct Reference {
  // The lines printed on standard output, each "NAME VALUE UNIT".
  std::string results;
  // The exact bytes Memo.txt must hold.
  std::string listing;
};

Reference GoldenReference(const test::GoldenSet& golden) {
  // One unit per result, in kGoldenResultNames' order. The fourth result is printed with no unit
  // and no trailing space, so a text x for it gives its name, a space, x and a line end.
  static constexpr const char* kUnits[] = {" mA", " V", " W", "", " %", " Ω", " Ω"};
  Reference reference{"", golden.listing};
  for (std::size_t i = 0; i < golden.results.size(); ++i) {
    reference.results +=
        std::string(test::kGoldenResultNames[i]) + " " + golden.results[i] + kUnits[i] + "\n";
  }
  return reference;
}

const Reference& InitialRun() {
  // A function-local static, built on first use and then shared by every case and both tests.
  static const Reference reference = GoldenReference(test::Golden("initial"));
  return reference;
}

// Out selects which check standard output gets; File selects what Memo.txt must hold.
enum class Out { Nothing, Results, Help };
enum class File { None, Initial, Old };

struct CommandCase {
  const char* why;
  std::vector<std::string> args;
  // The expected exit status: 0 run, 1 run error, 2 usage error.
  int status;
  Out out;
  std::string err;                  ///< exact, or for a usage error its first line
  File memo;                        ///< what Memo.txt holds afterwards
  const char* elsewhere = nullptr;  ///< another file that must hold the initial listing
  // Runs before the command; the default does nothing.
  std::function<void()> prepare = [] {};
};

// --help output starts with this line, and every usage error's standard error contains it.
const std::string kUsageLine = "Usage: solar-iv-measure [OPTIONS] S Jo Jph Rs Rsh\n";

TEST(BatchCommand, EndToEnd) {
  const CommandCase cases[] = {
      {"the initial texts: the results and the listing of a window's first run",
       {"0.5", "1E-12", "0.01", "10", "50000"},
       0,
       Out::Results,
       "",
       File::Initial},
      {"--listing sends the listing elsewhere; after -- every text is a parameter",
       {"--listing", "other.txt", "--", "0.5", "1E-12", "0.01", "10", "50000"},
       0,
       Out::Results,
       "",
       File::None,
       "other.txt"},
      {"a text starting with '-' is a parameter; the run error leaves no file",
       {"0.5", "1E-12", "0.01", "10", "-50000"},
       1,
       Out::Nothing,
       "電圧 -0.199 V で動作点が見つかりません\n",
       File::None},
      {"a text that is not a number: no file",
       {"0.5", "1E-12", "abc", "10", "50000"},
       1,
       Out::Nothing,
       "'abc' は浮動小数点数ではありません\n",
       File::None},
      {"after --, '--help' is a parameter text",
       {"--", "--help", "1E-12", "0.01", "10", "50000"},
       1,
       Out::Nothing,
       "'--help' は浮動小数点数ではありません\n",
       File::None},
      {"a read-only listing file: the results are shown, the file is kept; the window's fixed "
       "message, then the system's reason",
       {"0.5", "1E-12", "0.01", "10", "50000"},
       1,
       Out::Results,
       "ファイル Memo.txt を作成できません: Permission denied\n",
       File::Old,
       nullptr,
       [] {
         // "old" plus read-only permission makes the listing's save fail: the results still print,
         // the status is 1, and Memo.txt keeps "old".
         WriteBytes("Memo.txt", "old");
         fs::permissions("Memo.txt", fs::perms(0444));
       }},
      {"four texts",
       {"0.5", "1E-12", "0.01", "10"},
       2,
       Out::Nothing,
       "solar-iv-measure: expected the five texts S Jo Jph Rs Rsh, got 4\n",
       File::None},
      {"--listing without its file name",
       {"0.5", "1E-12", "0.01", "10", "50000", "--listing"},
       2,
       Out::Nothing,
       "solar-iv-measure: --listing needs a file name\n",
       File::None},
      {"an unknown option",
       {"--verbose", "0.5", "1E-12", "0.01", "10", "50000"},
       2,
       Out::Nothing,
       "solar-iv-measure: unknown option '--verbose'\n",
       File::None},
      {"--help explains the command and runs nothing",
       {"--help", "0.5", "1E-12", "0.01", "10", "50000"},
       0,
       Out::Help,
       "",
       File::None},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.why);
    // Fresh directories for each case, so no Memo.txt is left over from a previous case to pass a
    // File::None check.
    test::ScratchDirectory capture;
    test::ScratchDirectory work;
    c.prepare();
    const Outcome r = RunCommand(c.args, capture.Path());
    EXPECT_EQ(r.status, c.status);
    switch (c.out) {
      case Out::Nothing:
        EXPECT_EQ(r.out, "");
        break;
      case Out::Results:
        EXPECT_EQ(r.out, InitialRun().results);
        break;
      case Out::Help:
        EXPECT_TRUE(r.out.starts_with(kUsageLine)) << r.out;
        EXPECT_NE(r.out.find("--listing FILE"), std::string::npos) << r.out;
        break;
    }
    // For a usage error only the first line is given exactly; the rest must merely contain the
    // usage line.
    if (c.status == 2) {
      EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
      EXPECT_NE(r.err.find(kUsageLine), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, c.err);
    }
    switch (c.memo) {
      case File::None:
        EXPECT_FALSE(fs::exists("Memo.txt"));
        break;
      case File::Initial:
        EXPECT_EQ(ReadBytes("Memo.txt"), InitialRun().listing);
        break;
      case File::Old:
        EXPECT_EQ(ReadBytes("Memo.txt"), "old");
        break;
    }
    // Only the --listing case sets this; its file must hold the same listing Memo.txt would.
    if (c.elsewhere != nullptr) {
      EXPECT_EQ(ReadBytes(c.elsewhere), InitialRun().listing);
    }
  }
}

TEST(BatchCommand, PrintsAndSavesEveryGoldenSet) {
  for (const test::GoldenSet& golden : test::GoldenSets()) {
    SCOPED_TRACE(golden.name);
    test::ScratchDirectory capture;
    test::ScratchDirectory work;
    // The golden set's texts are passed in their order as the five positional arguments, with no
    // options.
    const std::vector<std::string> args(golden.texts.begin(), golden.texts.end());
    const Outcome r = RunCommand(args, capture.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const Reference expected = GoldenReference(golden);
    EXPECT_EQ(r.out, expected.results);
    // EXPECT_TRUE on == reports only that the comparison failed, not the listing's bytes.
    EXPECT_TRUE(ReadBytes("Memo.txt") == expected.listing);
  }
}

}  // namespace
}  // namespace solar
