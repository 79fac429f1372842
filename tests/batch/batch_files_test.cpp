// The batch command's files under bad input and faults, end to end through the built
// command in a scratch directory: planted links, broken and strange tables, read errors,
// file errors with their reasons, and real signals while a temporary file exists. Each case
// names the exit status, the message and what the directory holds afterwards.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "batch/study_runner.h"
#include "support/command_process.h"
#include "support/golden_sets.h"
#include "support/scratch_directory.h"
#include "support/signalled_command.h"

namespace solar {
namespace {

using test::Outcome;
using test::ReadBytes;
using test::RunCommand;
using test::WriteBytes;
namespace fs = std::filesystem;

const std::vector<std::string> kInitialTexts = {"0.5", "1E-12", "0.01", "10", "50000"};
const std::string kHeader = "name,S,Jo,Jph,Rs,Rsh\n";
const std::string kRow = "0.5,1E-12,0.01,10,50000\n";
/// The study's output header, with the defaults' columns.
const std::string kOutputHeader = "name,S,Jo,Jph,Rs,Rsh,Isc,Voc,Pmax,FF,Eta,Roc,Rsc,error\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each pass takes the text from start up to the next newline, without the newline, then moves
  // start past it. An empty text gives no lines, and a text ending in a newline gives no empty
  // last line: "a\nb\n" and "a\nb" both give {"a", "b"}.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // A last piece with no newline after it still counts as a line, so a row still being written
  // shows up in the count.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

/// What a path is after the run, told without following a link.
std::string KindOf(const fs::path& path) {
  // lstat reads the path itself and not what a link points to, so a planted link is reported as a
  // link rather than as its target.
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "none";
  // read_symlink returns the target text exactly as it was stored, so "link to real.txt" matches
  // the text given to create_symlink, not a resolved path.
  if (S_ISLNK(st.st_mode)) return "link to " + fs::read_symlink(path).string();
  if (S_ISDIR(st.st_mode)) return "directory";
  return "file";
}

// Each name is put before kRow. For example, CsvTable({"a"}) gives kHeader followed by
// "a,0.5,1E-12,0.01,10,50000\n", and its set is set 1.
std::string CsvTable(const std::vector<std::string>& names) {
  std::string table = kHeader;
  for (const std::string& n : names) table += n + "," + kRow;
  return table;
}

// One end-to-end case, run in a fresh scratch directory: it prepares files, runs the command and
// checks the exit status, standard error's first line, the output rows and the files left behind.
struct FileCase {
  const char* why;
  std::function<void()> setUp;  ///< prepares the scratch directory
  std::vector<std::string> args;
  std::string input;  ///< standard input
  int status;
  std::string err;  ///< standard error's first line, exactly
  /// Rows of standard output (after the header) that must be there, each checked by its
  /// start; empty to check none.
  std::vector<std::string> rowStarts;
  /// Paths and what they must be afterwards: "none", "file", "directory", "link to X", or
  /// "= BYTES" for a file with exactly these bytes, or "~ TEXT" for a file that holds TEXT.
  std::map<std::string, std::string> files;
  // Has a default, so cases that need no output text can leave off this last member in their
  // braces.
  std::string outHolds = {};  ///< a text that standard output must hold, where given
};

// The paths are relative to the current directory, which is the same one the case's setUp wrote
// into.
void CheckFiles(const std::map<std::string, std::string>& files) {
  for (const auto& [path, expected] : files) {
    SCOPED_TRACE(path);
    if (expected.starts_with("= ")) {
      EXPECT_EQ(KindOf(path), "file");
      EXPECT_EQ(ReadBytes(path).value_or("<none>"), expected.substr(2));
    } else if (expected.starts_with("~ ")) {
      EXPECT_EQ(KindOf(path), "file");
      // A "~ " entry only needs to contain the text. A missing file reads as empty, so the search
      // fails for any non-empty text.
      EXPECT_NE(ReadBytes(path).value_or("").find(expected.substr(2)), std::string::npos);
    } else {
      EXPECT_EQ(KindOf(path), expected);
    }
  }
}

/// A 10 MB quoted name over 10,000 lines.
std::string LongQuotedName() {
  // 10,000 lines of 1,000 'n's plus a newline each is 10,010,000 bytes inside the quotes, far past
  // the 1048576-byte record limit named in the expected error row.
  std::string name = "\"";
  for (int i = 0; i < 10000; ++i) name += std::string(1000, 'n') + "\n";
  return name + "\"";
}

TEST(BatchFiles, BadInputAndFileFaults) {
  // The bytes a planted target holds before the run. Comparing them afterwards shows that nothing
  // was written through a link.
  const std::string old = "old bytes\n";
  const FileCase cases[] = {
      {"a link planted where a set's listing goes is replaced, not followed",
       [&] {
         // The link is stored relative to out/, so "../outside/victim.txt" reaches
         // outside/victim.txt from where the link sits.
         fs::create_directories("out");
         fs::create_directories("outside");
         WriteBytes("outside/victim.txt", old);
         fs::create_symlink("../outside/victim.txt", "out/000001-a.txt");
         WriteBytes("t.csv", CsvTable({"a"}));
       },
       {"--table", "t.csv", "--listing-dir", "out"},
       "",
       0,
       "",
       {"a,0.5,1e-12,0.01,10,50000,4.99901017670828"},
       {{"outside/victim.txt", "= " + old},
        {"out/000001-a.txt", "~ " + test::HeaderBytes()},
        {"out", "directory"}}},
      {"the same for a set's points file",
       [&] {
         // Same setup as the listing case, but the link sits in the points directory and its name
         // carries the points file's .csv extension.
         fs::create_directories("pts");
         WriteBytes("victim.csv", old);
         fs::create_symlink("../victim.csv", "pts/000001-a.csv");
         WriteBytes("t.csv", CsvTable({"a"}));
       },
       {"--table", "t.csv", "--points-dir", "pts"},
       "",
       0,
       "",
       {"a,"},
       {{"victim.csv", "= " + old}, {"pts/000001-a.csv", "~ V,I,P\n-0.2,"}}},
      {"one run's --listing still follows the user's own link: the file is replaced, the link "
       "stays",
       [&] {
         // Here the user names the link as --listing, so the expected result is the opposite of
         // the planted-link cases: real.txt gets the new listing and mine.txt stays a link.
         WriteBytes("real.txt", old);
         fs::create_symlink("real.txt", "mine.txt");
       },
       {"--listing", "mine.txt", "0.5", "1E-12", "0.01", "10", "50000"},
       "",
       0,
       "",
       {},
       {{"mine.txt", "link to real.txt"}, {"real.txt", "~ " + test::HeaderBytes()}}},
      {"a 10 MB quoted name over 10,000 lines: one error row, and the row after it is measured",
       [] { WriteBytes("t.csv", kHeader + LongQuotedName() + "," + kRow + "after," + kRow); },
       {"--table", "t.csv"},
       "",
       1,
       "",
       {",,,,,,,,,,,,,line 2: a record longer than 1048576 bytes",
        "after,0.5,1e-12,0.01,10,50000,4.99901017670828"},
       {}},
      {"a read error of standard input is an error after the rows read so far",
       [] { fs::create_directories("d"); },
       {"--table", "-"},
       "<d",
       1,
       "solar-iv-measure: --table -: the table could not be read: Is a directory",
       {},
       {}},
      {"a directory given as a table is a usage error with the program's name",
       [] { fs::create_directories("cells"); },
       {"--table", "cells"},
       "",
       2,
       "solar-iv-measure: --table: 'cells' is a directory, not a table",
       {},
       {}},
      {"a table that cannot be opened says why",
       [] {},
       {"--table", "missing.csv"},
       "",
       2,
       "solar-iv-measure: --table: cannot read 'missing.csv': No such file or directory",
       {},
       {}},
      {"a name of blanks and then '#' is quoted, so that the row is no comment when read back",
       [] { WriteBytes("t.csv", CsvTable({"\"  # seven\""})); },
       {"--table", "t.csv"},
       "",
       0,
       "",
       {"\"  # seven\",0.5,"},
       {}},
      {"a UTF-16 table is an unsupported encoding, by its byte order mark",
       [] { WriteBytes("t.csv", std::string("\xFF\xFES\0,\0J\0o\0", 10)); },
       {"--table", "t.csv"},
       "",
       2,
       "solar-iv-measure: --table t.csv: line 1: the text is UTF-16 (little-endian), by its byte "
       "order mark; a table must be UTF-8",
       {},
       {}},
      {"a UTF-32 table likewise",
       [] { WriteBytes("t.csv", std::string("\0\0\xFE\xFF\0\0\0S", 8)); },
       {"--table", "t.csv"},
       "",
       2,
       "solar-iv-measure: --table t.csv: line 1: the text is UTF-32 (big-endian), by its byte "
       "order mark; a table must be UTF-8",
       {},
       {}},
      {"a UTF-16 table without a byte order mark, by its zero bytes",
       [] { WriteBytes("t.csv", std::string("S\0,\0J\0o\0", 8)); },
       {"--table", "t.csv"},
       "",
       2,
       "solar-iv-measure: --table t.csv: line 1: the text is UTF-16 (little-endian), by its zero "
       "bytes; a table must be UTF-8",
       {},
       {}},
      {"big-endian UTF-16 likewise",
       [] { WriteBytes("t.csv", std::string("\0S\0,\0J\0o", 8)); },
       {"--table", "t.csv"},
       "",
       2,
       "solar-iv-measure: --table t.csv: line 1: the text is UTF-16 (big-endian), by its zero "
       "bytes; a table must be UTF-8",
       {},
       {}},
      {"UTF-32 without a byte order mark likewise",
       [] { WriteBytes("t.csv", std::string("\0\0\0S\0\0\0,", 8)); },
       {"--table", "t.csv"},
       "",
       2,
       "solar-iv-measure: --table t.csv: line 1: the text is UTF-32 (big-endian), by its zero "
       "bytes; a table must be UTF-8",
       {},
       {}},
      {"a NUL in the header is named with its line and column, not taken for a missing column",
       [] { WriteBytes("t.csv", std::string("S,J\0o,Jph,Rs,Rsh\n0.5,1E-12,0.01,10,50000\n", 40)); },
       {"--table", "t.csv"},
       "",
       2,
       "solar-iv-measure: --table t.csv: line 1, column 2: a NUL byte in the column's name "
       "'J\\0o'",
       {},
       {}},
      {"--table /dev/zero ends: its endless header is refused at the limit",
       [] {},
       {"--table", "/dev/zero"},
       "",
       2,
       "solar-iv-measure: --table /dev/zero: line 1: a line longer than 1048576 bytes",
       {},
       {}},
      {"a header beyond the limit, with rows after it",
       [] { WriteBytes("t.csv", "S," + std::string(2 << 20, 'x') + "\n" + kRow); },
       {"--table", "t.csv"},
       "",
       2,
       "solar-iv-measure: --table t.csv: line 1: a line longer than 1048576 bytes",
       {},
       {}},
      {"--fit /dev/zero ends: its first NUL byte is named",
       [] {},
       {"--fit", "/dev/zero"},
       "",
       1,
       "",
       {},
       {},
       "/dev/zero: line 1, column 1: a NUL byte; a curve is text"},
      {"a curve line beyond the limit is refused there",
       [] { WriteBytes("c.txt", "0 -1\n" + std::string(3 << 20, '7')); },
       {"--fit", "c.txt"},
       "",
       1,
       "",
       {},
       {},
       "c.txt: line 2: a line longer than 1048576 bytes"},
      {"a NUL in a CSV curve's cell, with its line and column",
       [] { WriteBytes("c.csv", std::string("V,I\n0,-1\n0.1,\0\n", 15)); },
       {"--fit", "c.csv"},
       "",
       1,
       "",
       {},
       {},
       "c.csv: line 3, column 2: a NUL byte; a curve is text"},
      {"a NUL in a curve in columns, with its line and byte",
       [] { WriteBytes("c.txt", std::string("0 -1\n0.1 -0\0.5\n", 15)); },
       {"--fit", "c.txt"},
       "",
       1,
       "",
       {},
       {},
       "c.txt: line 2, column 7: a NUL byte; a curve is text"},
      {"a UTF-16 curve without a byte order mark",
       [] { WriteBytes("c.csv", std::string("V\0,\0I\0\n\0", 8)); },
       {"--fit", "c.csv"},
       "",
       1,
       "",
       {},
       {},
       "c.csv: line 1: the text is UTF-16 (little-endian), by its zero bytes; a curve must be "
       "UTF-8"},
      {"--S so small that Jph = Iph / S overflows is an error naming the division",
       [] { WriteBytes("Memo.txt", test::Golden("initial").listing); },
       {"--fit", "Memo.txt", "--S", "1e-320"},
       "",
       1,
       "",
       {},
       {},
       "the area S 1e-320 cm² is too small: Jph = Iph / S overflows"},
      {"--fit --listing /dev/full says the system's reason",
       [] { WriteBytes("Memo.txt", test::Golden("initial").listing); },
       {"--fit", "Memo.txt", "--listing", "/dev/full"},
       "",
       1,
       "ストリームへの書き込みエラー: No space left on device",
       {},
       {{"Memo.txt", "= " + test::Golden("initial").listing}}},
      {"CR-only line ends are read",
       [] {
         WriteBytes("t.csv",
                    "name,S,Jo,Jph,Rs,Rsh\rp,0.5,1E-12,0.01,10,50000\rq,1,1E-12,0.01,10,50000\r");
       },
       {"--table", "t.csv"},
       "",
       0,
       "",
       {"p,0.5,1e-12,", "q,1,1e-12,"},
       {}},
      {"a NUL byte in a number is shown escaped in its error row",
       [] { WriteBytes("t.csv", kHeader + "z,0.5" + '\0' + "9,1E-12,0.01,10,50000\n"); },
       {"--table", "t.csv"},
       "",
       1,
       "",
       {"z,,,,,,,,,,,,,\"line 2, column S: '0.5\\09' は浮動小数点数ではありません\""},
       {}},
      {"a set's file where a directory stands: the error row says why",
       [] {
         // A directory stands where set a's listing would go. Set b's file is still expected to be
         // written, so one set's failure does not stop the next.
         fs::create_directories("out/000001-a.txt");
         WriteBytes("t.csv", CsvTable({"a", "b"}));
       },
       {"--table", "t.csv", "--listing-dir", "out"},
       "",
       1,
       "",
       {"a,0.5,1e-12,0.01,10,50000,4.99901017670828", "b,0.5,1e-12,"},
       {{"out/000001-a.txt", "directory"}, {"out/000002-b.txt", "file"}}},
      {"a read-only file an earlier study left under a set's name is moved aside whole, and "
       "the set writes its own",
       [&] {
         fs::create_directories("out");
         WriteBytes("out/000001-a.txt", old);
         // Leaves only the owner's read bit, so the old file cannot be opened for writing in
         // place. The expected content shows the set's own listing now has that name.
         fs::permissions("out/000001-a.txt", fs::perms::owner_read);
         WriteBytes("t.csv", CsvTable({"a"}));
       },
       {"--table", "t.csv", "--listing-dir", "out"},
       "",
       0,
       "",
       {"a,0.5,1e-12,0.01,10,50000,4.99901017670828"},
       {{"out/000001-a.txt", "~ -0.2     -0.00500299942048955\r\n"}}},
  };
  // Each case gets its own scratch directory, which is destroyed at the end of the pass, so no
  // case sees another case's files.
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.why);
    const test::ScratchDirectory scratch;
    // setUp runs after the scratch directory exists, so its relative paths land inside it.
    c.setUp();
    // The command's standard output and standard error are read back from files named "stdout" and
    // "stderr" in this directory, away from the files the case checks.
    const fs::path capture = scratch.Path() / ".capture";
    fs::create_directories(capture);
    Outcome r;
    // An input starting with "<" means standard input must be a descriptor opened on that path,
    // not bytes fed in.
    if (c.input.starts_with("<")) {
      // Standard input opened on a path; RunCommand gives bytes only.
      const int in = open(c.input.substr(1).c_str(), O_RDONLY | O_DIRECTORY);
      ASSERT_GE(in, 0);
      const pid_t pid = test::StartCommand(c.args, capture, in);
      // The child holds its own copy of the descriptor, so the test closes its copy right after
      // the start.
      close(in);
      const int status = test::WaitForEnd(pid);
      // A command killed by a signal fails the case here, before WEXITSTATUS could read a
      // meaningless value.
      ASSERT_TRUE(WIFEXITED(status));
      r.status = WEXITSTATUS(status);
      r.out = ReadBytes(capture / "stdout").value_or("");
      r.err = ReadBytes(capture / "stderr").value_or("");
    } else {
      r = RunCommand(c.args, capture, c.input);
    }
    EXPECT_EQ(r.status, c.status);
    // Only the first line of standard error is compared. An empty standard error compares as "",
    // which is what cases expecting no message give.
    EXPECT_EQ(Lines(r.err).empty() ? "" : Lines(r.err).front(), c.err);
    const std::vector<std::string> rows = Lines(r.out);
    if (!c.rowStarts.empty()) {
      // The output must be the header plus exactly one row per expected start. The message shows
      // the first 400 bytes so that huge outputs stay readable.
      ASSERT_EQ(rows.size(), c.rowStarts.size() + 1) << r.out.substr(0, 400);
      // Lines dropped the newline, so it is put back to compare with kOutputHeader, which keeps
      // its own.
      EXPECT_EQ(rows[0] + "\n", kOutputHeader);
      for (std::size_t i = 0; i < c.rowStarts.size(); ++i) {
        // Compares prefixes. A row shorter than its expected start gives a shorter substr, so the
        // comparison fails instead of reading past the row.
        EXPECT_EQ(rows[i + 1].substr(0, c.rowStarts[i].size()), c.rowStarts[i]);
      }
    }
    if (!c.outHolds.empty()) {
      EXPECT_NE(r.out.find(c.outHolds), std::string::npos) << r.out.substr(0, 2000);
    }
    CheckFiles(c.files);
    // After every case, no name that test::TemporaryNames reports may remain in the scratch
    // directory, whether the command succeeded or failed.
    EXPECT_TRUE(test::TemporaryNames(".").empty());
  }
}

TEST(BatchFiles, FileErrorRowsCarryTheSystemsReason) {
  const test::ScratchDirectory scratch;
  // A directory takes the place of set 1's listing. Opening it as a file fails with EISDIR, and
  // that reason must appear in the set's error column.
  fs::create_directories("out/000001-a.txt");
  fs::create_directories("out2");
  // An earlier study's points file under set 1's name, made read-only. It must be moved aside with
  // its bytes intact, not reported as an error.
  WriteBytes("out2/000001-a.csv", "kept\n");
  fs::permissions("out2/000001-a.csv", fs::perms::owner_read);
  WriteBytes("t.csv", CsvTable({"a"}));
  const Outcome isDir = RunCommand({"--table", "t.csv", "--listing-dir", "out"}, scratch.Path());
  // The message sits after the row's last comma, in the error column, and ends the row.
  EXPECT_NE(isDir.out.find(",line 2: ファイル out/000001-a.txt を作成できません: Is a directory\n"),
            std::string::npos)
      << isDir.out;
  // A read-only file of an earlier study is no set's error: it is moved aside, whole.
  const Outcome readOnly = RunCommand({"--table", "t.csv", "--points-dir", "out2"}, scratch.Path());
  EXPECT_EQ(readOnly.status, 0) << readOnly.out;
  std::vector<std::string> earlier;
  // The walk is recursive, so the old file moved into an "earlier-..." subdirectory is counted
  // next to the new one.
  for (const auto& entry : fs::recursive_directory_iterator("out2")) {
    if (entry.is_regular_file()) earlier.push_back(entry.path().string());
  }
  // Sorting fixes the order: "out2/000001-a.csv" comes before "out2/earlier-..." because '0' sorts
  // before 'e'.
  std::sort(earlier.begin(), earlier.end());
  // Exactly two files: the set's new points file and the moved old one. A third would mean a copy
  // was left behind.
  ASSERT_EQ(earlier.size(), 2u);
  EXPECT_EQ(earlier[0], "out2/000001-a.csv");
  EXPECT_TRUE(earlier[1].starts_with("out2/earlier-")) << earlier[1];
  EXPECT_EQ(ReadBytes(earlier[1]), "kept\n");
}

/// A TCP connection on the loopback whose far end the test resets (SO_LINGER 0): the
/// command's standard input then fails with ECONNRESET.
struct ResetConnection {
  // The address keeps port 0, so bind picks a free loopback port. getsockname reads that port
  // back, and the connect uses it.
  ResetConnection() {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(listen(listener, 1), 0);
    EXPECT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // near is the test's end. CLOEXEC keeps both ends from being inherited across exec, so the
    // command gets far only through StartCommand's input argument.
    near = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(connect(near, reinterpret_cast<sockaddr*>(&address), length), 0);
    // The listener queues this one connection, and accept4 takes it as the far end.
    far = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    // The listener is not needed once the single connection is accepted.
    close(listener);
  }
  void Send(const std::string& bytes) const {
    // A blocking write. For a large block it returns only after the command has read enough to
    // make room, and a short write fails the test.
    ASSERT_EQ(write(near, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Reset() {
    // A linger of on with zero time makes close send a reset instead of a normal end. The peer's
    // next read then fails with ECONNRESET rather than seeing end of file.
    const linger abort{1, 0};
    setsockopt(near, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(near);
  }
  int near = -1;
  int far = -1;  ///< the command's standard input
};

TEST(BatchFiles, AReadErrorInsideTheStudysThreadsEndsItAfterTheRowsReadSoFar) {
  const test::ScratchDirectory scratch;
  ResetConnection connection;
  // --jobs 2 puts the reading of the table inside the study's worker threads, which is where this
  // read error must be caught.
  const pid_t pid =
      test::StartCommand({"--table", "-", "--jobs", "2"}, scratch.Path(), connection.far);
  // After the start only the command holds far, so the reset below reaches its read and not an
  // open copy held by the test.
  close(connection.far);
  connection.Send(kHeader + "r1," + kRow + "r2," + kRow);
  // Once both rows are out, a worker thread is waiting in its read for the third.
  for (std::string out; Lines(out).size() < 3;) {
    out = ReadBytes(scratch.Path() / "stdout").value_or("");
    usleep(1000);
  }
  // The reset arrives while the read is waiting, so that read fails rather than the command seeing
  // end of input.
  connection.Reset();
  const int status = test::WaitForEnd(pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The exact text: one line naming the table, the failed read and the system's reason, and
  // nothing more.
  EXPECT_EQ(ReadBytes(scratch.Path() / "stderr"),
            "solar-iv-measure: --table -: the table could not be read: Connection reset by peer\n");
  const std::vector<std::string> rows = Lines(ReadBytes(scratch.Path() / "stdout").value_or(""));
  // Header plus the two rows read before the reset. No error row is added for the failed read.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[1].starts_with("r1,0.5,"));
  EXPECT_TRUE(rows[2].starts_with("r2,0.5,"));
}

/// A curve of `lines` points in columns, after its header line.
std::string CurveLines(int lines) {
  // Each point's voltage is -0.2 + 1.2 * i / lines and its current -0.03 + 1e-7 * i, both printed
  // by to_string with six decimals. With 120,000 points, point 1 is "-0.199990 -0.030000", and the
  // current's printed value changes only every ten points.
  std::string text = "V I\n";
  for (int i = 0; i < lines; ++i) {
    text += std::to_string(-0.2 + 1.2 * i / lines) + " " + std::to_string(-0.03 + 1e-7 * i) + "\n";
  }
  return text;
}

/// How standard input is given and what happens to it.
enum class FitInput { ResetAfterPart, Closed, PipeNamedTwice };

// One way of giving the command a broken or shared standard input, with the expected status and
// message.
struct FitInputCase {
  const char* why;
  FitInput input;
  std::vector<std::string> args;
  int status;
  // Checked only when it is non-empty. The --fit cases report here, while the --compare cases
  // leave it empty and use err instead.
  std::string outHolds;  ///< in standard output
  std::string err;       ///< standard error's first line
};

TEST(BatchFiles, StandardInputTellsItsReadErrors) {
  const FitInputCase cases[] = {
      {"a reset socket after 115,000 of 120,001 lines: an error with the reason, no fit of "
       "the part",
       FitInput::ResetAfterPart,
       {"--fit", "-"},
       1,
       "-: cannot read: Connection reset by peer",
       ""},
      {"a closed standard input is no empty curve",
       FitInput::Closed,
       {"--fit", "-"},
       1,
       "-: cannot read: Bad file descriptor",
       ""},
      {"--compare reads standard input through the same buffer: a reset is its trouble",
       FitInput::ResetAfterPart,
       {"--compare", "-", "Memo.txt"},
       2,
       "",
       "solar-iv-measure: -: cannot read: Connection reset by peer"},
      {"--compare likewise on a closed standard input",
       FitInput::Closed,
       {"--compare", "Memo.txt", "-"},
       2,
       "",
       "solar-iv-measure: -: cannot read: Bad file descriptor"},
      {"- and /dev/stdin on one pipe: a usage error before anything is read",
       FitInput::PipeNamedTwice,
       {"--fit", "-", "/dev/stdin"},
       2,
       "",
       "solar-iv-measure: --fit: '-' and '/dev/stdin' are the same standard input, which can be "
       "read only once"},
  };
  // Built once and shared by every case: the header plus 120,000 points, 120,001 lines in all.
  const std::string curve = CurveLines(120000);
  for (const FitInputCase& c : cases) {
    SCOPED_TRACE(c.why);
    const test::ScratchDirectory scratch;
    WriteBytes("Memo.txt", test::Golden("initial").listing);
    pid_t pid = -1;
    if (c.input == FitInput::ResetAfterPart) {
      // The connection lives only in this branch. far is closed right after the start and near is
      // closed by Reset, so nothing of it outlives the case.
      ResetConnection connection;
      pid = test::StartCommand(c.args, scratch.Path(), connection.far);
      close(connection.far);
      std::size_t cut = 0;
      // Each pass moves cut just past the next newline. After 115,000 passes the prefix is the
      // header plus 114,999 points, cut at a line end.
      for (int line = 0; line < 115000; ++line) cut = curve.find('\n', cut) + 1;
      // Send blocks until the command has taken most of the prefix, so the reset below comes while
      // the command is still reading, not before it starts.
      connection.Send(curve.substr(0, cut));
      connection.Reset();
    } else if (c.input == FitInput::Closed) {
      // The hook runs in the new process before the command starts and closes descriptor 0. The
      // command's reads then fail with EBADF instead of seeing an empty input.
      pid = test::StartCommand(c.args, scratch.Path(), -1, [] { close(STDIN_FILENO); });
    } else {
      int ends[2];
      // Both names, "-" and /dev/stdin, are meant to refer to this one pipe.
      ASSERT_EQ(pipe(ends), 0);
      pid = test::StartCommand(c.args, scratch.Path(), ends[0]);
      close(ends[0]);
      // The command may be gone before it reads: its end of the pipe is not this test's.
      signal(SIGPIPE, SIG_IGN);
      // Whether this write completes or fails does not matter. The case checks only that the
      // command refuses before reading anything.
      [[maybe_unused]] const ssize_t written = write(ends[1], curve.data(), 65536);
      // Closing the write end gives the command end of file after whatever was written.
      close(ends[1]);
    }
    const int status = test::WaitForEnd(pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    const std::string out = ReadBytes(scratch.Path() / "stdout").value_or("");
    const std::string err = ReadBytes(scratch.Path() / "stderr").value_or("");
    if (!c.outHolds.empty()) {
      EXPECT_NE(out.find(c.outHolds), std::string::npos) << out;
    }
    // Every case checks standard error's first line, and an empty standard error must match "".
    EXPECT_EQ(Lines(err).empty() ? "" : Lines(err).front(), c.err);
  }
}

// args and status have defaults, so most cases list only the text before the endless line, the
// filler byte and the expected text.
struct EndlessCase {
  const char* why;
  std::string front;     ///< the lines before the one that never ends
  char filler;           ///< the endless line's byte
  // Status-2 cases are usage errors with nothing on standard output, so their text is searched in
  // standard error.
  std::string outHolds;  ///< in standard output, or for status 2 in standard error
  std::vector<std::string> args = {"--fit", "-"};
  int status = 1;
};

TEST(BatchFiles, AnEndlessLineIsRefusedAtTheLimitInEveryForm) {
  const EndlessCase cases[] = {
      {"an endless point line after a CSV header and a point", "V,I\n0.1,0.2\n", '5',
       "-: line 3: a line longer than 1048576 bytes"},
      {"an endless CSV header", "V,", 'x', "-: line 1: a line longer than 1048576 bytes"},
      {"an endless ';' line", "V;I\n0,1;0,2\n0,2;", '1',
       "-: line 3: a line longer than 1048576 bytes"},
      {"an endless comment after a CSV header", "V,I\n0.1,0.2\n#", 'c',
       "-: line 3: a line longer than 1048576 bytes"},
      {"an endless comment before any header", "# instrument ", 'c',
       "-: line 1: a line longer than 1048576 bytes"},
      {"an endless line in blank-separated columns", "V I\n0.1 0.2\n", '7',
       "-: line 3: a line longer than 1048576 bytes"},
      {"an endless run of line breaks inside a quoted field", "V,I\n0.1,\"", '\n',
       "-: line 2: a record longer than 1048576 bytes"},
      {"an endless table row after a measured one: one error row, and the study ends",
       "S,Jo,Jph,Rs,Rsh\n" + kRow,
       '5',
       ",,,,,line 3: a line longer than 1048576 bytes",
       {"--table", "-"}},
      {"an endless comment after a table's header",
       "S,Jo,Jph,Rs,Rsh\n#",
       'c',
       ",,,,,line 2: a line longer than 1048576 bytes",
       {"--table", "-"}},
      {"an endless comment before a table's header",
       "# cells ",
       'c',
       "solar-iv-measure: --table -: line 1: a line longer than 1048576 bytes",
       {"--table", "-"},
       2},
  };
  // The command's end of the pipe closes when it ends; the writer then stops.
  signal(SIGPIPE, SIG_IGN);
  // Each case runs in its own scratch directory with a new pipe whose read end becomes the
  // command's standard input.
  for (const EndlessCase& c : cases) {
    SCOPED_TRACE(c.why);
    const test::ScratchDirectory scratch;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t pid = test::StartCommand(c.args, scratch.Path(), ends[0]);
    // Closing the test's read end means the pipe has no reader once the command ends, so the
    // writer's next write fails.
    close(ends[0]);
    // The thread writes the front text, then 64 KiB blocks of the filler byte without end. It
    // stops when a write fails, which happens with EPIPE once the command has ended, because
    // SIGPIPE is ignored.
    std::thread writer([&c, in = ends[1]] {
      if (write(in, c.front.data(), c.front.size()) < 0) return;
      const std::string chunk(1 << 16, c.filler);
      while (write(in, chunk.data(), chunk.size()) > 0) {
      }
    });
    // The command is waited for first, because the writer stops only after the command has gone.
    // Joining first would never return.
    const int status = test::WaitForEnd(pid);
    writer.join();
    // The write end is closed only after the join, so the thread never writes to a closed
    // descriptor whose number could be reused.
    close(ends[1]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    const std::string out =
        ReadBytes(scratch.Path() / (c.status == 2 ? "stderr" : "stdout")).value_or("");
    EXPECT_NE(out.find(c.outHolds), std::string::npos) << out.substr(0, 400);
  }
}

/// A sweep of 101,001 points: a listing of 4 MB, whose save lasts long enough to be caught.
const std::vector<std::string> kLongSweep = {"--sweep", "-0.01:1:0.00001"};

// Takes front by value, appends back and returns the result. For example, With({"--table",
// "second.csv"}, {"--listing-dir", "out"}) gives four arguments.
std::vector<std::string> With(std::vector<std::string> front,
                              const std::vector<std::string>& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

// One signal case: the command, an optional table, and the signals to send, each only while a
// temporary file exists in the watched directory.
struct SignalCase {
  const char* why;
  std::vector<std::string> args;
  std::string table;         ///< t.csv, where given
  std::vector<int> signals;  ///< sent one by one, each while a temporary file exists
  // "." is used for one run's listing in the scratch directory; "out" is used for a study's set
  // files.
  const char* watched;       ///< the directory the temporary files appear in
};

TEST(BatchFiles, ASignalRemovesTheTemporaryFilesAndEndsTheCommandByIt) {
  // The old Memo.txt bytes. For one run they must still be there after the signal, since the save
  // never got to its rename.
  const std::string old = "old listing\r\n";
  const SignalCase cases[] = {
      {"SIGTERM during one run's listing save",
       With(kLongSweep, kInitialTexts),
       "",
       {SIGTERM},
       "."},
      {"SIGQUIT likewise", With(kLongSweep, kInitialTexts), "", {SIGQUIT}, "."},
      {"SIGHUP likewise", With(kLongSweep, kInitialTexts), "", {SIGHUP}, "."},
      {"SIGPIPE likewise", With(kLongSweep, kInitialTexts), "", {SIGPIPE}, "."},
      {"the first Ctrl+C of one run: no study to stop",
       With(kLongSweep, kInitialTexts),
       "",
       {SIGINT},
       "."},
      {"a study's second Ctrl+C, during a set's points save",
       With(kLongSweep,
            {"--table", "t.csv", "--jobs", "1", "--listing-dir", "out", "--points-dir", "out"}),
       CsvTable({"a", "b", "c"}),
       {SIGINT, SIGINT},
       "out"},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.why);
    // A save may slip past the watch between the moment its file appears and the stop; the
    // run is then made again. Each attempt is counted, not timed.
    bool caught = false;
    // Up to 20 attempts. caught ends the loop at the first attempt in which every signal was sent
    // while a temporary file existed.
    for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
      const test::ScratchDirectory scratch;
      fs::create_directories("out");
      fs::create_directories(".capture");
      WriteBytes("Memo.txt", old);
      if (!c.table.empty()) WriteBytes("t.csv", c.table);
      // The watch is made before the command starts, so it is in place when the first temporary
      // name appears.
      test::TemporaryFileWatch watch(c.watched);
      // standard output and standard error go to .capture, a separate directory inside the scratch
      // directory.
      const pid_t pid = test::StartCommand(c.args, scratch.Path() / ".capture");
      int status = 0;
      std::size_t sent = 0;
      for (; sent < c.signals.size(); ++sent) {
        // A false result means no temporary file was caught before the command moved on or ended,
        // and status then holds what was seen of the process.
        if (!watch.StopWhileTemporaryFileExists(pid, status)) break;
        // A catchable signal sent to a stopped process stays pending. SIGCONT resumes the process,
        // and the pending signal is handled while the temporary file still exists.
        kill(pid, c.signals[sent]);
        kill(pid, SIGCONT);
      }
      // Not every signal was sent. The process is either still stopped or already done, and it is
      // ended and reaped before the next attempt.
      if (sent < c.signals.size()) {
        // A process left stopped would never end by itself, so SIGKILL ends it before the wait.
        if (WIFSTOPPED(status)) kill(pid, SIGKILL);
        test::WaitForEnd(pid);
        continue;
      }
      caught = true;
      status = test::WaitForEnd(pid);
      // The command must end by the signal itself, not with an exit status, after it has removed
      // its temporary files.
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      // With two SIGINTs the second one is the one expected to end the study.
      EXPECT_EQ(WTERMSIG(status), c.signals.back());
      // Both places a save may put temporary files are checked, "." for one run's listing and
      // "out" for a set's files.
      EXPECT_EQ(test::TemporaryNames(".").size() + test::TemporaryNames("out").size(), 0u);
      // A one run's old listing is whole: the save never got to its rename.
      if (c.table.empty()) {
        EXPECT_EQ(ReadBytes("Memo.txt"), old);
      }
    }
    EXPECT_TRUE(caught) << "no attempt caught a temporary file";
  }
}

// The second study's options and its expected status and exact standard error, while a first study
// holds the directory.
struct LockCase {
  const char* why;
  std::vector<std::string> second;  ///< the second study's options after its table
  int status;
  std::string err;  ///< its standard error, exactly
};

TEST(BatchFiles, TwoStudiesNeverMixTheirFilesInOneDirectory) {
  const LockCase cases[] = {
      {"a second study into the held --listing-dir is refused at once, having written nothing",
       {"--listing-dir", "out"},
       1,
       "solar-iv-measure: --listing-dir 'out': another study is writing into it; --wait waits "
       "for it to end\n"},
      {"the same directory named by --points-dir, through another name",
       {"--points-dir", "./out/"},
       1,
       "solar-iv-measure: --points-dir './out/': another study is writing into it; --wait waits "
       "for it to end\n"},
      {"--wait waits until the first study has ended, then writes its own files",
       {"--listing-dir", "out", "--wait"},
       0,
       ""},
      {"a refused study makes none of the directories it names",
       {"--listing-dir", "out", "--points-dir", "new/points"},
       1,
       "solar-iv-measure: --listing-dir 'out': another study is writing into it; --wait waits "
       "for it to end\n"},
  };
  // 2,000 sets with --jobs 1 keep the first study writing long enough for the second study to
  // start against it.
  std::string first = kHeader;
  for (int i = 0; i < 2000; ++i) first += "f" + std::to_string(i) + "," + kRow;
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.why);
    const test::ScratchDirectory scratch;
    fs::create_directories("out");
    // "1" and "2" each hold one process's standard output and standard error, so the two studies'
    // outputs stay apart.
    fs::create_directories("1");
    fs::create_directories("2");
    WriteBytes("first.csv", first);
    WriteBytes("second.csv", CsvTable({"s"}));
    const pid_t holder = test::StartCommand(
        {"--table", "first.csv", "--listing-dir", "out", "--jobs", "1"}, scratch.Path() / "1");
    // Once a set's file is there, the first study holds the directory.
    while (!fs::exists("out/000001-f0.txt")) usleep(1000);
    // SIGSTOP freezes the first study while it holds the directory, so the second always finds it
    // held, whatever the timing.
    kill(holder, SIGSTOP);
    const pid_t second =
        test::StartCommand(With({"--table", "second.csv"}, c.second), scratch.Path() / "2");
    int status = 0;
    // With --wait the second blocks until the first ends, so the first must be ended before
    // waiting for the second; waiting for the second first would never return.
    if (c.status == 0) {
      // It waits: the first study ends, and then the second goes on.
      kill(holder, SIGTERM);
      kill(holder, SIGCONT);
      test::WaitForEnd(holder);
      status = test::WaitForEnd(second);
    } else {
      // A refused second study ends on its own, so it is waited for first and the frozen holder is
      // ended afterwards.
      status = test::WaitForEnd(second);
      kill(holder, SIGTERM);
      kill(holder, SIGCONT);
      test::WaitForEnd(holder);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(ReadBytes("2/stderr"), c.err);
    // The second study's set file, with either extension, must exist exactly when the study was
    // allowed to write.
    EXPECT_EQ(fs::exists("out/000001-s.txt") || fs::exists("out/000001-s.csv"), c.status == 0);
    EXPECT_TRUE(test::TemporaryNames("out").empty());
    // A refused study must not create "new" either, which shows the refusal happens before any
    // directory is made.
    EXPECT_FALSE(fs::exists("new"));
  }
}

/// The plain files directly in `directory`, by name, and how many files its subdirectories
/// named "earlier-..." hold.
struct DirectoryContents {
  // Names of the regular files directly in the directory, sorted.
  std::vector<std::string> files;
  // Regular files one level inside each "earlier-..." subdirectory. Deeper entries are not
  // counted.
  std::size_t earlierFiles = 0;
  std::size_t earlierDirectories = 0;
};

// Lists the directory one level deep. An "earlier-..." directory adds to both counts, a regular
// file is added to files, and any other entry is ignored.
DirectoryContents ContentsOf(const fs::path& directory) {
  DirectoryContents contents;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && name.starts_with("earlier-")) {
      ++contents.earlierDirectories;
      for (const auto& moved : fs::directory_iterator(entry.path())) {
        contents.earlierFiles += moved.is_regular_file() ? 1 : 0;
      }
    } else if (entry.is_regular_file()) {
      contents.files.push_back(name);
    }
  }
  // Sorted, so the result can be compared with the cases' lists whatever order the directory
  // gives.
  std::sort(contents.files.begin(), contents.files.end());
  return contents;
}

struct OwnerCase {
  const char* why;
  bool whileFirstRuns;  ///< the second starts with --wait while the first still writes
  std::vector<std::string> secondRows;  ///< the second table's rows, after its header
  std::vector<std::string> secondOptions;
  int status;                      ///< the second's
  std::vector<std::string> files;  ///< in the directory afterwards, its own
  std::size_t earlierFiles;        ///< the first study's, moved aside
};

TEST(BatchFiles, AStudyOwnsItsDirectoryForItsWholeRun) {
  // Joined after a name, as in "s0,0.5,abc,0.01,10,50000", this puts "abc" in the Jo column, so
  // the set fails on its number.
  const std::string bad = ",0.5,abc,0.01,10,50000";
  std::vector<std::string> failing;
  // 230 failing sets, fewer than the first study's 400, so names the second never writes would
  // still show up if the first's files stayed in place.
  for (int i = 0; i < 230; ++i) failing.push_back("s" + std::to_string(i) + bad);
  const OwnerCase cases[] = {
      {"a second study after the first, every set of it failing: none of the first's files "
       "stays under its names",
       false,
       failing,
       {"--listing-dir", "out"},
       1,
       {},
       400},
      {"the same with --wait while the first still writes",
       true,
       failing,
       {"--listing-dir", "out", "--wait"},
       1,
       {},
       400},
      {"a second study whose middle set fails: exactly the files of the sets that worked",
       true,
       {"g1," + kRow.substr(0, kRow.size() - 1), "b2" + bad,
        "g3," + kRow.substr(0, kRow.size() - 1)},
       {"--listing-dir", "out", "--wait"},
       1,
       {"000001-g1.txt", "000003-g3.txt"},
       400},
      {"points and listings in one directory, each kind by its own extension",
       false,
       {"g1," + kRow.substr(0, kRow.size() - 1)},
       {"--listing-dir", "out", "--points-dir", "out"},
       0,
       {"000001-g1.csv", "000001-g1.txt"},
       400},
  };
  std::string first = kHeader;
  // 400 rows named f0 to f399, so the first study leaves 400 listings, the count each case expects
  // moved aside.
  for (int i = 0; i < 400; ++i) first += "f" + std::to_string(i) + "," + kRow;
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(c.why);
    const test::ScratchDirectory scratch;
    fs::create_directories("1");
    fs::create_directories("2");
    WriteBytes("first.csv", first);
    std::string second = kHeader;
    for (const std::string& row : c.secondRows) second += row + "\n";
    WriteBytes("second.csv", second);
    const pid_t holder = test::StartCommand(
        {"--table", "first.csv", "--listing-dir", "out", "--jobs", "1"}, scratch.Path() / "1");
    // Without whileFirstRuns the first study has fully ended before the second starts.
    if (!c.whileFirstRuns) {
      test::WaitForEnd(holder);
    } else {
      // The second starts while the first holds the directory, and waits for its end.
      while (!fs::exists("out/000001-f0.txt")) usleep(1000);
      // The first is frozen once it holds the directory, so the second starts against a held
      // directory and has to wait.
      kill(holder, SIGSTOP);
    }
    const pid_t next =
        test::StartCommand(With({"--table", "second.csv"}, c.secondOptions), scratch.Path() / "2");
    if (c.whileFirstRuns) {
      // Resuming the first lets it finish normally with status 0; only then may the waiting second
      // go on.
      kill(holder, SIGCONT);
      const int held = test::WaitForEnd(holder);
      ASSERT_TRUE(WIFEXITED(held));
      EXPECT_EQ(WEXITSTATUS(held), 0);
    }
    const int status = test::WaitForEnd(next);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    const DirectoryContents contents = ContentsOf("out");
    EXPECT_EQ(contents.files, c.files);
    EXPECT_EQ(contents.earlierFiles, c.earlierFiles);
    // The first study's files end up in exactly one "earlier-..." directory, never spread over
    // several.
    EXPECT_EQ(contents.earlierDirectories, 1u);
    // The rows say which sets have their files: those without an error.
    const std::vector<std::string> rows = Lines(ReadBytes("2/stdout").value_or(""));
    ASSERT_EQ(rows.size(), c.secondRows.size() + 1);
    for (std::size_t i = 1; i < rows.size(); ++i) {
      // A row that worked has an empty error column, its last column, so it ends with the comma
      // before that column.
      const bool worked = rows[i].ends_with(",");
      // The name is the row's text up to its first comma, and the set index is zero-based.
      const std::string entry = SetFileEntry(i - 1, rows[i].substr(0, rows[i].find(',')), ".txt");
      EXPECT_EQ(fs::exists("out/" + entry), worked) << rows[i];
    }
  }
}

TEST(BatchFiles, TemporaryNamesLeftByAKilledProcessNeverBlockASave) {
  const test::ScratchDirectory scratch;
  fs::create_directories(".capture");
  WriteBytes("Memo.txt", "old\r\n");
  // Made in the new process, before the command starts in it: the names it would choose.
  const pid_t pid = test::StartCommand(kInitialTexts, scratch.Path() / ".capture", -1, [] {
    // Fifty names, ".Memo.txt.<pid>.0.tmp" to ".Memo.txt.<pid>.49.tmp"; with a process ID of 4321
    // the first is ".Memo.txt.4321.0.tmp".
    for (int n = 0; n < 50; ++n) {
      const std::string name =
          ".Memo.txt." + std::to_string(getpid()) + "." + std::to_string(n) + ".tmp";
      // O_EXCL creates each name new. The files are left empty with mode 0600, and the descriptor
      // is closed at once.
      close(open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    }
  });
  const int status = test::WaitForEnd(pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The save went through despite the 50 taken names: Memo.txt now holds the listing header.
  EXPECT_NE(ReadBytes("Memo.txt").value_or("").find(test::HeaderBytes()), std::string::npos);
  // The leftovers are not this process's to remove.
  EXPECT_EQ(test::TemporaryNames(".").size(), 50u);
}

}  // namespace
}  // namespace solar
