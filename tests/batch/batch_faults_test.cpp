// The batch command under bad input and faults, end to end: each case starts the built
// command in a fresh directory and checks its exit status, its bytes on standard output and
// error, and every file the directory holds afterwards.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/command_process.h"
#include "support/golden_sets.h"
#include "support/scratch_directory.h"

namespace solar {
namespace {

using test::CommandSetup;
using test::Outcome;
using test::RunCommand;
using test::StandardOutput;
using test::WriteBytes;
namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

const std::vector<std::string> kInitialTexts = {"0.5", "1E-12", "0.01", "10", "50000"};

std::vector<std::string> With(std::vector<std::string> args,
                              const std::vector<std::string>& texts = kInitialTexts) {
  args.insert(args.end(), texts.begin(), texts.end());
  return args;
}

/// How the usage lines after a usage error's first line begin and end; the lines between
/// are the --help text's, checked with it.
const std::string kUsageStart = "Usage: solar-iv-measure [OPTIONS] S Jo Jph Rs Rsh\n";
const std::string kUsageEnd = "Try 'solar-iv-measure --help' for more information.\n";

/// The golden listing of the initial set (an independent implementation wrote it).
const std::string& Listing() {
  static const std::string listing = test::Golden("initial").listing;
  return listing;
}

/// The golden result lines of the initial set, as one run prints them.
const std::string& Results() {
  static const std::string results = [] {
    static constexpr const char* kUnits[] = {" mA", " V", " W", "", " %", " Ω", " Ω"};
    const test::GoldenSet& golden = test::Golden("initial");
    std::string text;
    for (std::size_t i = 0; i < golden.results.size(); ++i) {
      text += std::string(test::kGoldenResultNames[i]) + " " + golden.results[i] + kUnits[i] + "\n";
    }
    return text;
  }();
  return results;
}

/// The initial set's points as `--points -` writes them in a run of its own, in a directory
/// of its own (their numbers are checked against the sweep in study_command_test.cpp).
const std::string& Points() {
  static const std::string points = [] {
    test::ScratchDirectory capture;
    test::ScratchDirectory work;
    const Outcome r = RunCommand(With({"--points", "-"}), capture.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("V,I,P\n")) << r.out;
    return r.out;
  }();
  return points;
}

/// The initial set's csv row as one run of its own writes it, without the header.
const std::string& CsvRow() {
  static const std::string row = [] {
    test::ScratchDirectory capture;
    test::ScratchDirectory work;
    const Outcome r = RunCommand(With({"--format", "csv"}), capture.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::size_t header = r.out.find('\n');
    EXPECT_TRUE(r.out.ends_with('\n')) << r.out;
    return r.out.substr(header + 1, r.out.size() - header - 2);
  }();
  return row;
}

/// The initial set's json object as one run of its own writes it, with its line end.
const std::string& JsonRun() {
  static const std::string line = [] {
    test::ScratchDirectory capture;
    test::ScratchDirectory work;
    const Outcome r = RunCommand(With({"--format", "json"}), capture.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("{\"S\":0.5,") && r.out.ends_with("}\n")) << r.out;
    return r.out;
  }();
  return line;
}

/// A study's rows of two nameless sets of the initial texts.
const std::string& TwoRows() {
  static const std::string rows = "name,S,Jo,Jph,Rs,Rsh,Isc,Voc,Pmax,FF,Eta,Roc,Rsc,error\n," +
                                  CsvRow() + "\n," + CsvRow() + "\n";
  return rows;
}

struct FaultCase {
  const char* why;
  std::vector<std::string> args;
  int status;       ///< the exit status, or -1 for a command ended by `setup`'s signal
  std::string out;  ///< standard output, exact
  /// Standard error, exact; for a usage error (status 2) its first line, before the usage.
  std::string err;
  Files files;  ///< every entry of the work directory afterwards, with its bytes
  std::function<void()> prepare = [] {};
  CommandSetup setup = {};
  int signal = 0;                       ///< the signal that ends the command, for status -1
  std::function<void()> after = [] {};  ///< once the command has ended, before the files are seen
};

/// Long texts (a listing, 1200 points) are compared without printing them whole.
void ExpectText(const std::string& actual, const std::string& expected, const char* what) {
  if (actual.size() < 2000 && expected.size() < 2000) {
    EXPECT_EQ(actual, expected) << what;
  } else {
    EXPECT_TRUE(actual == expected)
        << what << ": " << actual.size() << " bytes where " << expected.size()
        << " were expected, beginning " << actual.substr(0, 200);
  }
}

void ExpectFiles(const Files& actual, const Files& expected) {
  std::vector<std::string> actualNames, expectedNames;
  for (const auto& [name, bytes] : actual) actualNames.push_back(name);
  for (const auto& [name, bytes] : expected) expectedNames.push_back(name);
  EXPECT_EQ(actualNames, expectedNames);
  for (const auto& [name, bytes] : expected) {
    if (const auto found = actual.find(name); found != actual.end()) {
      ExpectText(found->second, bytes, name.c_str());
    }
  }
}

void Check(const FaultCase& c) {
  SCOPED_TRACE(c.why);
  test::ScratchDirectory capture;
  test::ScratchDirectory work;
  c.prepare();
  const Outcome r = RunCommand(c.args, capture.Path(), "", "C", c.setup);
  c.after();
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.signal, c.signal);
  ExpectText(r.out, c.out, "standard output");
  if (c.status == 2) {
    const std::string usage = r.err.substr(std::min(r.err.size(), c.err.size() + 1));
    EXPECT_EQ(r.err.substr(0, c.err.size() + 1), c.err + "\n");
    EXPECT_TRUE(usage.starts_with(kUsageStart) && usage.ends_with(kUsageEnd)) << r.err;
  } else {
    EXPECT_EQ(r.err, c.err);
  }
  ExpectFiles(test::Snapshot(work.Path()), c.files);
}

// An option's value is its own word or follows "=", and is never empty; otherwise the next
// word would become the value, and the word meant as a value a file's name.
TEST(BatchFaults, AnOptionsValueIsNeverTakenFromTheNextWord) {
  const FaultCase cases[] = {
      {"an empty --points before --listing: no file named '--listing=mine.txt', no Memo.txt",
       With({"--points", "", "--listing", "mine.txt"}),
       2,
       "",
       "solar-iv-measure: --points needs a file name, not an empty text",
       {{"Memo.txt", "old"}},
       [] { WriteBytes("Memo.txt", "old"); }},
      {"--listing= with nothing after it: no file named '--'",
       With({"--listing="}),
       2,
       "",
       "solar-iv-measure: --listing needs a file name, not an empty text",
       {}},
      {"--listing= before a word: the word is a parameter text, not the file",
       With({"--listing=", "x.txt"}),
       2,
       "",
       "solar-iv-measure: --listing needs a file name, not an empty text",
       {}},
      {"an empty --table",
       {"--table", ""},
       2,
       "",
       "solar-iv-measure: --table needs a file name, not an empty text",
       {}},
      {"an empty --n names the option, not '--'",
       With({"--n", ""}),
       2,
       "",
       "solar-iv-measure: --n needs N, not an empty text",
       {}},
      {"an empty --sweep",
       With({"--sweep="}),
       2,
       "",
       "solar-iv-measure: --sweep needs FROM:TO:STEP, not an empty text",
       {}},
      {"an empty -j is named as given",
       With({"-j", "", "--vary", "Rs=1:2:2"}),
       2,
       "",
       "solar-iv-measure: -j needs N, not an empty text",
       {}},
      {"an empty --vary=",
       With({"--vary="}),
       2,
       "",
       "solar-iv-measure: --vary needs NAME=FROM:TO:COUNT[:log], not an empty text",
       {}},
      {"an empty --listing-dir",
       With({"--vary", "Rs=1:2:2", "--listing-dir", ""}),
       2,
       "",
       "solar-iv-measure: --listing-dir needs a directory name, not an empty text",
       {}},
      {"a left-out value before the next option: '--listing' is no file name",
       With({"--points", "--listing", "mine.txt"}),
       2,
       "",
       "solar-iv-measure: --points needs a file name",
       {}},
      {"any separate word that begins with '--' is no value",
       With({"--table", "--odd"}),
       2,
       "",
       "solar-iv-measure: --table needs a file name",
       {}},
      {"a short option is no value either",
       With({"-j", "-q", "--vary", "Rs=1:2:2"}),
       2,
       "",
       "solar-iv-measure: -j needs N",
       {}},
      {"a value missing at the end",
       With({"--format"}, {}),
       2,
       "",
       "solar-iv-measure: --format needs FORMAT",
       {}},
      {"an option given twice: neither file is written",
       With({"--listing", "a.txt", "--listing", "b.txt"}),
       2,
       "",
       "solar-iv-measure: --listing is given twice",
       {}},
      {"a flag takes no value",
       With({"--quiet=yes", "--vary", "Rs=1:2:2"}),
       2,
       "",
       "solar-iv-measure: --quiet takes no value",
       {}},
      {"--jobs is a whole number",
       With({"--jobs", "2.5", "--vary", "Rs=1:2:2"}),
       2,
       "",
       "solar-iv-measure: --jobs: N must be from 1 to 1024",
       {}},
      {"a value joined by '=' may begin with '--'",
       With({"--listing=--odd.txt"}),
       0,
       Results(),
       "",
       {{"--odd.txt", Listing()}}},
      {"a separate value may begin with '-': a sweep from below 0 V, '-' for standard output",
       With({"--sweep", "-0.2:1:0.001", "--points", "-"}),
       0,
       Points(),
       "",
       {{"Memo.txt", Listing()}}},
      {"after '--' a word that looks like an option is a parameter text, never an option",
       {"--listing", "a.txt", "--", "0.5", "1E-12", "0.01", "10", "--vary"},
       1,
       "",
       "'--vary' は浮動小数点数ではありません\n",
       {}},
  };
  for (const FaultCase& c : cases) Check(c);
}

// Standard output is written as a file is: a write that fails is an error with the
// system's reason, and a reader that has gone ends the command as SIGPIPE ends it.
TEST(BatchFaults, WritingStandardOutputIsChecked) {
  struct Output {
    const char* why;
    std::vector<std::string> args;
    bool oneRun;   ///< saves Memo.txt whatever becomes of standard output
    bool listing;  ///< saves it before the first write to standard output
  };
  const Output outputs[] = {
      {"one run in text: the results are written before the listing is saved", With({}), true,
       false},
      {"one run in csv", With({"--format", "csv"}), true, true},
      {"one run in json", With({"--format", "json"}), true, true},
      {"one run's points to standard output", With({"--points", "-"}), true, true},
      {"a study's rows", With({"--vary", "Rs=1:20:3", "--jobs", "2"}), false, false},
      {"the help text", {"--help"}, false, false},
  };
  const Files none;
  const Files memo = {{"Memo.txt", Listing()}};
  for (const Output& o : outputs) {
    SCOPED_TRACE(o.why);
    const Files& saved = o.oneRun ? memo : none;
    const FaultCase cases[] = {
        {"standard output on /dev/full",
         o.args,
         1,
         "",
         "solar-iv-measure: cannot write to standard output: No space left on device\n",
         saved,
         [] {},
         {StandardOutput::Full}},
        {"standard output closed: no file takes its descriptor",
         o.args,
         1,
         "",
         "solar-iv-measure: cannot write to standard output: Bad file descriptor\n",
         saved,
         [] {},
         {StandardOutput::Closed}},
        {"a pipe whose reader has gone: ended by SIGPIPE, without a word",
         o.args,
         -1,
         "",
         "",
         o.listing ? memo : none,
         [] {},
         {StandardOutput::BrokenPipe, false, true},
         SIGPIPE},
        {"the same with SIGPIPE ignored: status 141, without a word",
         o.args,
         141,
         "",
         "",
         saved,
         [] {},
         {StandardOutput::BrokenPipe, true}},
    };
    for (const FaultCase& c : cases) Check(c);
  }
}

// A row that fails before its run names the settings it was to run with, as a complete row
// does: the command's k, q, Pin and sweep, and its n and T where the row has none of its own.
TEST(BatchFaults, ErrorRowsCarryTheCommandsSettings) {
  const std::string table =
      "name,S,Jo,Jph,Rs,Rsh\n"
      "bad,0.5,1E-12,abc,10,50000\n"
      "short,0.5,1\n";
  const std::string tableWithN =
      "name,S,Jo,Jph,Rs,Rsh,n\n"
      "bad,0.5,1E-12,abc,10,50000,1.2\n"
      "short,0.5,1\n";
  const std::vector<std::string> settings = {"--si-constants", "--Pin", "0.2", "--sweep",
                                             "-0.2:1:0.002",   "--T",   "310"};
  const auto args = [&settings](std::vector<std::string> more) {
    more.insert(more.begin(), settings.begin(), settings.end());
    return more;
  };
  const std::string header =
      "name,S,Jo,Jph,Rs,Rsh,n,T,k,q,Pin,Vstart,Vend,Vstep,Isc,Voc,Pmax,FF,Eta,Roc,Rsc,error\n";
  const std::string bad = "\"line 2, column Jph: 'abc' は浮動小数点数ではありません\"";
  const std::string settingsCsv = "310,1.380649e-23,1.602176634e-19,0.2,-0.2,1,0.002";
  const std::string settingsJson =
      "\"T\":310,\"k\":1.380649e-23,\"q\":1.602176634e-19,\"Pin\":0.2,\"Vstart\":-0.2,"
      "\"Vend\":1,\"Vstep\":0.002}";
  const std::string nulls =
      "\"Isc\":null,\"Voc\":null,\"Pmax\":null,\"FF\":null,\"Eta\":null,\"Roc\":null,"
      "\"Rsc\":null,";
  const FaultCase cases[] = {
      {"a bad number and a short row, in csv: the command's n as well",
       args({"--table", "t.csv"}),
       1,
       header + "bad,0.5,1e-12,,,,1.5," + settingsCsv + ",,,,,,,," + bad + "\n" +
           "short,,,,,,1.5," + settingsCsv + ",,,,,,,,line 3: 3 fields where the header has 6\n",
       "",
       {{"t.csv", table}},
       [&table] { WriteBytes("t.csv", table); }},
      {"the same in json",
       args({"--table", "t.csv", "--format", "json"}),
       1,
       "{\"name\":\"bad\",\"S\":0.5,\"Jo\":1e-12,\"Jph\":null,\"Rs\":null,\"Rsh\":null,"
       "\"settings\":{\"n\":1.5," +
           settingsJson + "," + nulls + "\"error\":" + bad + ",\"columns\":{}}\n" +
           "{\"name\":\"short\",\"S\":null,\"Jo\":null,\"Jph\":null,\"Rs\":null,\"Rsh\":null,"
           "\"settings\":{\"n\":1.5," +
           settingsJson + "," + nulls +
           "\"error\":\"line 3: 3 fields where the header has 6\",\"columns\":{}}\n",
       "",
       {{"t.csv", table}},
       [&table] { WriteBytes("t.csv", table); }},
      {"a table with its own n: unread there, so empty; T is still the command's",
       args({"--table", "t.csv"}),
       1,
       header + "bad,0.5,1e-12,,,,," + settingsCsv + ",,,,,,,," + bad + "\n" + "short,,,,,,," +
           settingsCsv + ",,,,,,,,line 3: 3 fields where the header has 7\n",
       "",
       {{"t.csv", tableWithN}},
       [&tableWithN] { WriteBytes("t.csv", tableWithN); }},
      {"one run with a bad text",
       args({"--format", "csv", "0.5", "1E-12", "abc", "10", "50000"}),
       1,
       "S,Jo,Jph,Rs,Rsh,n,T,k,q,Pin,Vstart,Vend,Vstep,Isc,Voc,Pmax,FF,Eta,Roc,Rsc,error\n"
       "0.5,1e-12,,,,1.5," +
           settingsCsv + ",,,,,,,,'abc' は浮動小数点数ではありません\n",
       "'abc' は浮動小数点数ではありません\n",
       {}},
  };
  for (const FaultCase& c : cases) Check(c);
}

/// Reads a FIFO to its end on a thread of its own, as the program at its other end would, and
/// keeps what it read in the file "read from fifo".
class FifoReader {
 public:
  void Start() {
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    const fs::path kept = fs::current_path() / "read from fifo";
    thread_ = std::thread([kept] {
      std::ifstream in("fifo", std::ios::binary);
      WriteBytes(kept, std::string(std::istreambuf_iterator<char>(in), {}));
    });
  }
  /// Where the command never opened the FIFO, a writer that opens and closes it lets the
  /// reader see the end, so that the test fails instead of waiting for ever.
  void Join() {
    if (!thread_.joinable()) return;
    const int fd = open("fifo", O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    thread_.join();
  }

 private:
  std::thread thread_;
};

// Each output has a place of its own, and a file that is no plain file is written where it
// is: replaced by a rename, it would lose what it holds or stop being what it was.
TEST(BatchFaults, OneOutputOnePlace) {
  static FifoReader fifo;
  const std::string table = "name,S,Jo,Jph,Rs,Rsh\na,0.5,1E-12,0.01,10,50000\n";
  static const std::string kTwoSets =
      "S,Jo,Jph,Rs,Rsh\n0.5,1E-12,0.01,10,50000\n0.5,1E-12,0.01,10,50000\n";
  const FaultCase cases[] = {
      {"--listing and --points naming one file: nothing is written",
       With({"--listing", "x", "--points", "x"}),
       2,
       "",
       "solar-iv-measure: --listing 'x' and --points 'x' are the same file",
       {}},
      {"--points naming the listing file that goes without --listing",
       With({"--points", "Memo.txt"}),
       2,
       "",
       "solar-iv-measure: the listing file 'Memo.txt' and --points 'Memo.txt' are the same file",
       {{"Memo.txt", "old"}},
       [] { WriteBytes("Memo.txt", "old"); }},
      {"names that do not exist yet, by their place",
       With({"--listing", "d/../p.csv", "--points", "p.csv"}),
       2,
       "",
       "solar-iv-measure: --listing 'd/../p.csv' and --points 'p.csv' are the same file",
       {{"d", "<directory>"}},
       [] { fs::create_directory("d"); }},
      {"a link and the file it leads to",
       With({"--listing", "link", "--points", "x.txt"}),
       2,
       "",
       "solar-iv-measure: --listing 'link' and --points 'x.txt' are the same file",
       {{"link", "<link to x.txt>"}, {"x.txt", "old"}},
       [] {
         WriteBytes("x.txt", "old");
         fs::create_symlink("x.txt", "link");
       }},
      {"a link to a file not made yet: the listing's save would make it, the points' follow "
       "it and replace the listing",
       With({"--listing", "a.txt", "--points", "la.txt"}),
       2,
       "",
       "solar-iv-measure: --listing 'a.txt' and --points 'la.txt' are the same file",
       {{"la.txt", "<link to a.txt>"}},
       [] { fs::create_symlink("a.txt", "la.txt"); }},
      {"the same through a chain of links, one of them a directory's",
       With({"--listing", "d/a.txt", "--points", "l2"}),
       2,
       "",
       "solar-iv-measure: --listing 'd/a.txt' and --points 'l2' are the same file",
       {{"d", "<directory>"},
        {"ld", "<link to d>"},
        {"l1", "<link to ld/a.txt>"},
        {"l2", "<link to l1>"}},
       [] {
         fs::create_directory("d");
         fs::create_directory_symlink("d", "ld");
         fs::create_symlink("ld/a.txt", "l1");
         fs::create_symlink("l1", "l2");
       }},
      {"two hard links of one file: by device and inode, not by their names",
       With({"--listing", "one.txt", "--points", "two.txt"}),
       2,
       "",
       "solar-iv-measure: --listing 'one.txt' and --points 'two.txt' are the same file",
       {{"one.txt", "old"}, {"two.txt", "old"}},
       [] {
         WriteBytes("one.txt", "old");
         fs::create_hard_link("one.txt", "two.txt");
       }},
      {"one device named twice",
       With({"--listing", "/dev/null", "--points", "/dev/null"}),
       2,
       "",
       "solar-iv-measure: --listing '/dev/null' and --points '/dev/null' are the same file",
       {}},
      {"--points /dev/stdout > f: the results stay in f, the points follow them",
       With({"--points", "/dev/stdout"}),
       0,
       Results() + Points(),
       "",
       {{"Memo.txt", Listing()}}},
      {"the listing to standard output, and the points after it",
       With({"--listing", "/dev/stdout", "--points", "-"}),
       0,
       Listing() + Points(),
       "",
       {}},
      {"--points /dev/stdout on /dev/full: standard output's error",
       With({"--points", "/dev/stdout"}),
       1,
       "",
       "solar-iv-measure: cannot write to standard output: No space left on device\n",
       {{"Memo.txt", Listing()}},
       [] {},
       {StandardOutput::Full}},
      {"a device is written, not replaced",
       With({"--points", "/dev/null"}),
       0,
       Results(),
       "",
       {{"Memo.txt", Listing()}}},
      {"a FIFO is written in place, whole, for the program that reads it",
       With({"--points", "fifo", "--listing", "/dev/null"}),
       0,
       Results(),
       "",
       {{"fifo", "<special file>"}, {"read from fifo", Points()}},
       [] { fifo.Start(); },
       {},
       0,
       [] { fifo.Join(); }},
      {"a fit's listing over one of the curves it reads",
       {"--fit", "c.csv", "--listing", "./c.csv"},
       2,
       "",
       "solar-iv-measure: --listing './c.csv' would replace the curve 'c.csv'",
       {{"c.csv", "V,I\n0,-1\n"}},
       [] { WriteBytes("c.csv", "V,I\n0,-1\n"); }},
      {"a table under a set's file name in --points-dir: it would be replaced",
       {"--table", "000001-a.csv", "--points-dir", "."},
       2,
       "",
       "solar-iv-measure: --table 000001-a.csv: the table has the name of a set's file in "
       "--points-dir '.', which would replace it",
       {{"000001-a.csv", table}},
       [&table] { WriteBytes("000001-a.csv", table); }},
      {"the same through a link to it",
       {"--table", "cells.csv", "--listing-dir", "."},
       2,
       "",
       "solar-iv-measure: --table cells.csv: the table has the name of a set's file in "
       "--listing-dir '.', which would replace it",
       {{"000007.txt", table}, {"cells.csv", "<link to 000007.txt>"}},
       [&table] {
         WriteBytes("000007.txt", table);
         fs::create_symlink("000007.txt", "cells.csv");
       }},
      {"standard output redirected into a set's file (> 000002.txt): the rows would go "
       "into the file the set replaces; refused before any set runs",
       {"--table", "t.csv", "--listing-dir", "."},
       2,
       "",
       "solar-iv-measure: standard output is '000002.txt' in --listing-dir '.', which a set's "
       "file would replace, and the rows would be lost",
       {{"000002.txt", ""}, {"t.csv", kTwoSets}},
       [] { WriteBytes("t.csv", kTwoSets); },
       {.outFile = "000002.txt"}},
      {"the same for --points-dir, by its own extension",
       {"--table", "t.csv", "--points-dir", "."},
       2,
       "",
       "solar-iv-measure: standard output is '000001.csv' in --points-dir '.', which a set's "
       "file would replace, and the rows would be lost",
       {{"000001.csv", ""}, {"t.csv", kTwoSets}},
       [] { WriteBytes("t.csv", kTwoSets); },
       {.outFile = "000001.csv"}},
      {"standard output in a file of the set directory that no set writes: the study runs",
       {"--table", "t.csv", "--points-dir", "."},
       0,
       TwoRows(),
       "",
       {{"rows.csv", TwoRows()},
        {"000001.csv", Points()},
        {"000002.csv", Points()},
        {"t.csv", kTwoSets}},
       [] { WriteBytes("t.csv", kTwoSets); },
       {.outFile = "rows.csv"}},
      {"standard output in a set file's name that no set of this study writes (> 000099.csv "
       "in a study of two sets): the study runs and leaves it where it is",
       {"--table", "t.csv", "--points-dir", "."},
       0,
       TwoRows(),
       "",
       {{"000099.csv", TwoRows()},
        {"000001.csv", Points()},
        {"000002.csv", Points()},
        {"t.csv", kTwoSets}},
       [] { WriteBytes("t.csv", kTwoSets); },
       {.outFile = "000099.csv"}},
      {"--fit - with /dev/stdin: one stream split between two readers",
       {"--fit", "-", "/dev/stdin"},
       2,
       "",
       "solar-iv-measure: --fit: '-' and '/dev/stdin' are the same standard input, which can be "
       "read only once",
       {}},
      {"--fit with /proc/self/fd/0 and - likewise, in either order",
       {"--fit", "/proc/self/fd/0", "-"},
       2,
       "",
       "solar-iv-measure: --fit: '/proc/self/fd/0' and '-' are the same standard input, which "
       "can be read only once",
       {}},
      {"--fit - twice",
       {"--fit", "-", "c.csv", "-"},
       2,
       "",
       "solar-iv-measure: --fit reads standard input ('-') once",
       {{"c.csv", "V,I\n0,-1\n"}},
       [] { WriteBytes("c.csv", "V,I\n0,-1\n"); }},
      {"--fit naming one FIFO twice",
       {"--fit", "fifo", "./fifo"},
       2,
       "",
       "solar-iv-measure: --fit: 'fifo' and './fifo' are the same pipe or device, which can be "
       "read only once",
       {{"fifo", "<special file>"}},
       [] { mkfifo("fifo", 0600); }},
      {"--fit naming one plain file twice reads it twice: no usage error",
       {"--fit", "--format", "csv", "c.csv", "./c.csv", "--listing", "/dev/null"},
       1,
       "",
       "",
       {{"c.csv", "V,I\n0,-1\n"}},
       [] { WriteBytes("c.csv", "V,I\n0,-1\n"); },
       {.outFile = "/dev/null"}},
      {"a table of another name beside the set's files",
       {"--table", "cells.csv", "--points-dir", "."},
       0,
       "name,S,Jo,Jph,Rs,Rsh,Isc,Voc,Pmax,FF,Eta,Roc,Rsc,error\na," + CsvRow() + "\n",
       "",
       {{"000001-a.csv", Points()}, {"cells.csv", table}},
       [&table] { WriteBytes("cells.csv", table); }},
  };
  for (const FaultCase& c : cases) Check(c);
}

// A carried column named like one of the output's own takes the first free "NAME.N", so that
// no header names a column twice and the command reads its own output back as a table, as
// often as it is fed back.
TEST(BatchFaults, CarriedColumnsNeverClashWithTheOutputsOwn) {
  const std::string table =
      "name,S,Jo,Jph,Rs,Rsh,Isc, error ,Isc.1,k\n"
      "a,0.5,1E-12,0.01,10,50000,1,2,3,4\n";
  const std::string own = "name,S,Jo,Jph,Rs,Rsh,Isc,Voc,Pmax,FF,Eta,Roc,Rsc,error";
  const std::string once = own + ",Isc.2,error.1,Isc.1,k\na," + CsvRow() + ",1,2,3,4\n";
  // The results and the empty error of the first output, carried through the second.
  std::string results = CsvRow();
  for (int field = 0; field < 5; ++field) results.erase(0, results.find(',') + 1);
  const std::string twice = own +
                            ",Isc.3,Voc.1,Pmax.1,FF.1,Eta.1,Roc.1,Rsc.1,error.2,Isc.2,error.1,"
                            "Isc.1,k\na," +
                            CsvRow() + "," + results + ",1,2,3,4\n";
  const FaultCase cases[] = {
      {"Isc, a blank-padded error and an Isc.1 already there; k is no column of this output",
       {"--table", "t.csv"},
       0,
       once,
       "",
       {{"t.csv", table}},
       [&table] { WriteBytes("t.csv", table); }},
      {"the output read back: every result column is carried once more",
       {"--table", "o.csv"},
       0,
       twice,
       "",
       {{"o.csv", once}},
       [&once] { WriteBytes("o.csv", once); }},
      {"with the settings written, k is an output column too",
       {"--table", "t.csv", "--si-constants", "--quiet"},
       0,
       "name,S,Jo,Jph,Rs,Rsh,n,T,k,q,Pin,Vstart,Vend,Vstep,Isc,Voc,Pmax,FF,Eta,Roc,Rsc,error,"
       "Isc.2,error.1,Isc.1,k.1\n",
       "",
       {{"t.csv", table.substr(0, table.find('\n') + 1)}},
       [&table] { WriteBytes("t.csv", table.substr(0, table.find('\n') + 1)); }},
      {"json keeps the table's names, under \"columns\"",
       {"--table", "t.csv", "--format", "json"},
       0,
       "{\"name\":\"a\"," + JsonRun().substr(1, JsonRun().size() - 3) +
           ",\"columns\":{\"Isc\":\"1\",\" error \":\"2\",\"Isc.1\":\"3\",\"k\":\"4\"}}\n",
       "",
       {{"t.csv", table}},
       [&table] { WriteBytes("t.csv", table); }},
  };
  for (const FaultCase& c : cases) Check(c);
}

}  // namespace
}  // namespace solar
