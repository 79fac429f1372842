// Saving into a directory the program chooses the names in: whatever sits under a name is
// the directory's own entry and is replaced, never followed, and the directory opened is
// the one written to, whatever its path comes to lead to. File errors keep the window's
// fixed message and carry the system's reason beside it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "measure/atomic_file.h"
#include "measure/measure_errors.h"
#include "support/expect_throw_msg.h"
#include "support/scratch_directory.h"

namespace solar {
namespace {

using test::ReadBytes;
using test::WriteBytes;
namespace fs = std::filesystem;

const std::string kOld = "old\n";
const std::string kNew = "new bytes\n";

struct EntryCase {
  const char* why;
  std::function<void()> plant;  ///< puts something under out/x before the save
  std::string outside;          ///< what outside/victim must hold afterwards
};

TEST(FileDirectory, ReplacesWhateverSitsUnderTheNameAndFollowsNothing) {
  const EntryCase cases[] = {
      {"nothing there", [] {}, kOld},
      {"a link to a file outside", [] { fs::create_symlink("../outside/victim", "out/x"); }, kOld},
      {"a link that leads nowhere", [] { fs::create_symlink("../outside/none", "out/x"); }, kOld},
      {"a FIFO, which a write would wait on", [] { mkfifo("out/x", 0644); }, kOld},
      {"a plain file", [] { WriteBytes("out/x", kOld); }, kOld},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.why);
    const test::ScratchDirectory scratch;
    fs::create_directories("out");
    fs::create_directories("outside");
    WriteBytes("outside/victim", kOld);
    c.plant();
    const FileDirectory directory("out");
    directory.Save("x", kNew);
    EXPECT_FALSE(fs::is_symlink("out/x"));
    EXPECT_EQ(ReadBytes("out/x"), kNew);
    EXPECT_EQ(ReadBytes("outside/victim"), c.outside);
    EXPECT_FALSE(fs::exists("outside/none"));
    EXPECT_EQ(test::Snapshot("out").size(), 1u);  // no temporary file is left
  }
}

TEST(FileDirectory, WritesIntoTheDirectoryItOpenedWhenThePathIsSwapped) {
  const test::ScratchDirectory scratch;
  fs::create_directories("out");
  fs::create_directories("elsewhere");
  const FileDirectory directory("out");
  // The path now leads elsewhere; the open directory is still the one under its new name.
  fs::rename("out", "moved");
  fs::create_symlink("elsewhere", "out");
  directory.Save("x", kNew);
  EXPECT_EQ(ReadBytes("moved/x"), kNew);
  EXPECT_TRUE(fs::is_empty("elsewhere"));
}

TEST(FileDirectory, KeepsAReadOnlyFileAndItsBitsAndRefusesADirectory) {
  const test::ScratchDirectory scratch;
  fs::create_directories("out/d");
  WriteBytes("out/ro", kOld);
  fs::permissions("out/ro", fs::perms::owner_read);
  WriteBytes("out/bits", kOld);
  fs::permissions("out/bits",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const FileDirectory directory("out");

  EXPECT_THROW_MSG(directory.Save("ro", kNew), EFCreateError, "ファイル out/ro を作成できません");
  EXPECT_EQ(ReadBytes("out/ro"), kOld);
  EXPECT_THROW_MSG(directory.Save("d", kNew), EFCreateError, "ファイル out/d を作成できません");
  try {
    directory.Save("d", kNew);
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.SystemError(), EISDIR);
    EXPECT_EQ(e.Reason(), "Is a directory");
  }
  directory.Save("bits", kNew);
  EXPECT_EQ(test::PermissionBits("out/bits"), 0640u);
  EXPECT_EQ(ReadBytes("out/bits"), kNew);
}

TEST(SaveFileAtomically, ErrorsKeepTheWindowsTextAndCarryTheReasonBeside) {
  const test::ScratchDirectory scratch;
  WriteBytes("ro.txt", kOld);
  fs::permissions("ro.txt", fs::perms::owner_read);
  struct Case {
    const char* name;
    int error;
  };
  const Case cases[] = {{"missing/x.txt", ENOENT}, {"ro.txt", EACCES}, {"dir/", EISDIR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW_MSG(SaveFileAtomically(c.name, kNew), EFCreateError,
                     std::string("ファイル ") + c.name + " を作成できません");
    try {
      SaveFileAtomically(c.name, kNew);
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.SystemError(), c.error);
    }
  }
  EXPECT_EQ(EWriteError(ENOSPC).Reason(), "No space left on device");
  EXPECT_STREQ(EWriteError(ENOSPC).what(), "ストリームへの書き込みエラー");
}

}  // namespace
}  // namespace solar
