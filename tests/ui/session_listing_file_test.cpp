/*
 * Tests how saving a session's listing to Memo.txt keeps a listing found there from an earlier
 * session as Memo.txt.1, byte for byte, and replaces any older Memo.txt.1. A file the object
 * itself wrote is not kept again, but one put in its place by another program is. The tests also
 * cover links at either name and a listing on another file system. They cover failures too, which
 * must leave the directory exactly as it was, with no temporary file.
 */
#include "ui/session_listing_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "measure/measure_errors.h"
#include "support/expect_throw_msg.h"
#include "support/scratch_directory.h"

namespace solar {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::Snapshot;
using test::WriteBytes;

// A previous session's listing as a user leaves it: an edited last line without its line
// break, and a byte that is no character of code page 932.
const std::string kPrevious = "header\r\n-0.2\t-5.0E-3\r\nmemo \xFF";
// An older kept listing that a newly found one must replace.
const std::string kOlder = "two sessions ago\r\n";

// scratch_ is declared before file_, so it is constructed first and destroyed last; the tests name
// every file relative to the current directory.
class SessionListing : public testing::Test {
 protected:
  test::ScratchDirectory scratch_;
  SessionListingFile file_{"Memo.txt"};
};

TEST_F(SessionListing, AFoundListingIsKeptAsMemoTxt1ByteForByteReplacingAnOlderOne) {
  WriteBytes("Memo.txt", kPrevious);
  WriteBytes("Memo.txt.1", kOlder);
  file_.Save("run 1\r\n");
  EXPECT_EQ(ReadBytes("Memo.txt.1"), kPrevious);
  EXPECT_EQ(ReadBytes("Memo.txt"), "run 1\r\n");

  file_.Save("run 1\r\nrun 2\r\n");
  EXPECT_EQ(ReadBytes("Memo.txt.1"), kPrevious) << "the session's own file is no previous one";
  EXPECT_EQ(ReadBytes("Memo.txt"), "run 1\r\nrun 2\r\n");
  const std::map<std::string, std::string> expected = {{"Memo.txt", "run 1\r\nrun 2\r\n"},
                                                       {"Memo.txt.1", kPrevious}};
  // Comparing against exactly these two entries shows that no other file is left behind.
  EXPECT_EQ(Snapshot("."), expected) << "no temporary file stays";
}

TEST_F(SessionListing, WithoutAFoundListingNothingIsKept) {
  file_.Save("run 1\r\n");
  file_.Save("run 1\r\nrun 2\r\n");
  EXPECT_FALSE(fs::exists("Memo.txt.1"));
  EXPECT_EQ(ReadBytes("Memo.txt"), "run 1\r\nrun 2\r\n");
}

TEST_F(SessionListing, AListingAnotherProgramPutThereMeanwhileIsKeptInTurn) {
  file_.Save("run 1\r\n");
  WriteBytes("other.txt", kPrevious);
  fs::rename("other.txt", "Memo.txt");
  file_.Save("run 1\r\nrun 2\r\n");
  EXPECT_EQ(ReadBytes("Memo.txt.1"), kPrevious);
}

// The save must replace the link itself with a plain file, so the link's target keeps its bytes.
TEST_F(SessionListing, ALinkPlantedUnderTheKeptNameIsReplacedNotFollowed) {
  fs::create_directory("elsewhere");
  WriteBytes("elsewhere/victim", "untouched");
  fs::create_symlink("elsewhere/victim", "Memo.txt.1");
  WriteBytes("Memo.txt", kPrevious);
  file_.Save("run 1\r\n");
  EXPECT_FALSE(fs::is_symlink("Memo.txt.1"));
  EXPECT_EQ(ReadBytes("Memo.txt.1"), kPrevious);
  EXPECT_EQ(ReadBytes("elsewhere/victim"), "untouched");
}

// A link at Memo.txt is written through: the new bytes land in its target, and the link stays.
TEST_F(SessionListing, TheListingALinkLeadsToIsKeptAndTheLinkStays) {
  fs::create_directory("data");
  WriteBytes("data/listing.txt", kPrevious);
  fs::create_symlink("data/listing.txt", "Memo.txt");
  file_.Save("run 1\r\n");
  EXPECT_TRUE(fs::is_symlink("Memo.txt"));
  EXPECT_EQ(ReadBytes("data/listing.txt"), "run 1\r\n");
  EXPECT_EQ(ReadBytes("Memo.txt.1"), kPrevious);
}

TEST_F(SessionListing, AListingOnAnotherFileSystemIsKeptAsACopy) {
  // No hard link reaches across file systems: the kept file is a copy of the bytes.
  std::string pattern = "/dev/shm/solar-iv-test-XXXXXX";
  // mkdtemp replaces the X's in pattern in place, so pattern then holds the new directory's path.
  if (!fs::is_directory("/dev/shm") || mkdtemp(pattern.data()) == nullptr) {
    GTEST_SKIP() << "no /dev/shm";
  }
  const fs::path other(pattern);
  struct stat here {
  }, there{};
  stat(".", &here);
  stat(other.c_str(), &there);
  // On the same device a hard link would reach, and the copy path would not be exercised.
  if (here.st_dev == there.st_dev) {
    fs::remove_all(other);
    GTEST_SKIP() << "/dev/shm is on the scratch directory's file system";
  }
  WriteBytes(other / "listing.txt", kPrevious);
  fs::create_symlink(other / "listing.txt", "Memo.txt");
  file_.Save("run 1\r\n");
  EXPECT_EQ(ReadBytes("Memo.txt.1"), kPrevious);
  EXPECT_FALSE(fs::is_symlink("Memo.txt.1"));
  EXPECT_EQ(ReadBytes(other / "listing.txt"), "run 1\r\n");
  fs::remove_all(other);
}

// A directory under the kept name makes keeping fail, so Save throws before Memo.txt is touched.
TEST_F(SessionListing, AListingThatCannotBeKeptIsNotReplaced) {
  WriteBytes("Memo.txt", kPrevious);
  fs::create_directory("Memo.txt.1");
  const auto before = Snapshot(".");
  EXPECT_THROW_MSG(file_.Save("run 1\r\n"), EFCreateError, "ファイル Memo.txt.1 を作成できません");
  EXPECT_EQ(Snapshot("."), before) << "the found listing stays, and no temporary file";
}

TEST_F(SessionListing, AProtectedListingIsRefusedByTheSaveAndTheOlderOneStays) {
  WriteBytes("Memo.txt", kPrevious);
  WriteBytes("Memo.txt.1", kOlder);
  // With only read permission Memo.txt cannot be written, so Save throws before Memo.txt.1 is
  // replaced.
  fs::permissions("Memo.txt", fs::perms::owner_read);
  const auto before = Snapshot(".");
  EXPECT_THROW_MSG(file_.Save("run 1\r\n"), EFCreateError, "ファイル Memo.txt を作成できません");
  EXPECT_EQ(Snapshot("."), before);
}

}  // namespace
}  // namespace solar
