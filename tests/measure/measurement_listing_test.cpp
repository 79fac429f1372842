/*
 * Tests MeasurementListing: the text of a new listing, and how AppendLine joins lines to whatever
 * text the user left, with an observer that must be told exactly the appended bytes. Save is
 * tested under relative names in a scratch directory. It must write the text byte for byte and
 * replace the file whole, keeping the old file's permission bits and keeping a link a link. A
 * failed create or a write fault must leave the directory exactly as it was.
 */
#include "measure/measurement_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "measure/listing_observer.h"
#include "measure/measure_errors.h"
#include "support/expect_throw_msg.h"
#include "support/file_size_limit.h"
#include "support/scratch_directory.h"

namespace solar {
namespace {

using test::HeaderBytes;
using test::ReadBytes;
using test::WriteBytes;
namespace fs = std::filesystem;

// Keeps every piece passed to OnTextAppended, in order, so a test can count one piece per appended
// line and join them.
struct RecordingObserver final : ListingObserver {
  std::vector<std::string> pieces;
  void OnTextAppended(std::string_view bytes) override { pieces.emplace_back(bytes); }
};

TEST(MeasurementListing, ANewListingIsTheHeaderAndOneLineBreak) {
  EXPECT_EQ(MeasurementListing().Text(), HeaderBytes() + "\r\n");
}

struct AppendCase {
  const char* why;
  std::optional<std::string> start;  ///< the text the user left; nothing for a new listing
  std::vector<std::string> lines;
  std::string expected;
};

// Worked from the cases: a text that is empty or ends in CR LF takes the line followed by CR LF.
// Any other ending takes CR LF followed by the line, with no line break after it. So "H\r\nnote"
// becomes "H\r\nnote\r\nL", and "H\n" becomes "H\n\r\nL" because only CR LF counts.
const AppendCase kAppendCases[] = {
    {"a new listing takes the line after its header",
     std::nullopt,
     {"-0.2     -0.005"},
     HeaderBytes() + "\r\n-0.2     -0.005\r\n"},
    {"an emptied memo: the line becomes the first line, without header, ended by CR LF",
     "",
     {"-0.2     -0.005", "-0.199     -0.004"},
     "-0.2     -0.005\r\n-0.199     -0.004\r\n"},
    {"the final line break deleted: each line goes after a new CR LF and the text keeps "
     "ending without one",
     HeaderBytes(),
     {"-0.2     -0.005", "-0.199     -0.004"},
     HeaderBytes() + "\r\n-0.2     -0.005\r\n-0.199     -0.004"},
    {"text typed after the last line break is a line of its own",
     "H\r\nnote",
     {"L"},
     "H\r\nnote\r\nL"},
    {"a lone LF is not the listing's line break", "H\n", {"L"}, "H\n\r\nL"},
    {"a lone CR is not the listing's line break either", "H\r", {"L"}, "H\r\r\nL"},
};

TEST(MeasurementListing, AppendLineEndsTheTextAsTheUserLeftIt) {
  for (const AppendCase& c : kAppendCases) {
    SCOPED_TRACE(c.why);
    MeasurementListing listing;
    if (c.start) listing.SetText(*c.start);
    // The length before appending, so that expected.substr(before) is exactly the bytes the
    // appends added.
    const std::size_t before = listing.Text().size();
    RecordingObserver observer;
    // Attached after SetText, so pieces holds only what AppendLine adds.
    listing.SetObserver(&observer);
    for (const std::string& line : c.lines) listing.AppendLine(line);
    EXPECT_EQ(listing.Text(), c.expected);
    // The memo shows what it is told, so the pieces must add up to exactly what was added.
    ASSERT_EQ(observer.pieces.size(), c.lines.size());
    std::string told;
    for (const std::string& piece : observer.pieces) told += piece;
    EXPECT_EQ(told, c.expected.substr(before));
  }
}

/// A listing saved in a scratch directory, as the program saves it: under a relative name.
class ListingFile : public ::testing::Test {
 protected:
  // Relative names such as "Memo.txt" are expected to land in scratch_.Path(), which the cleanup
  // loop below walks.
  test::ScratchDirectory scratch_;
  // Shared by every case of a test; each SetText replaces its text.
  MeasurementListing listing_;
};

struct SaveCase {
  const char* why;
  std::function<void()> prepare;
  std::string text;
  const char* written;  ///< the file that must hold the text afterwards
  // Gives the mode the written file must have.
  std::function<unsigned()> bits;
};

TEST_F(ListingFile, SaveWritesTheTextByteForByte) {
  const std::string lines = HeaderBytes() + "\r\n-0.2     -0.005\r\n";
  const SaveCase cases[] = {
      {"a new file gets the text and the usual bits of a new file", [] {}, lines, "Memo.txt",
       test::NewFileBits},
      {"a longer old file is replaced whole, not overwritten at its start",
       [] { WriteBytes("Memo.txt", std::string(5000, 'x')); }, lines, "Memo.txt",
       test::NewFileBits},
      {"bytes pass unchanged: a NUL, a lone LF, code page 932 and no final line break", [] {},
       std::string("a\0b\n\x93\x64", 6), "Memo.txt", test::NewFileBits},
      {"an emptied listing gives an empty file", [] { WriteBytes("Memo.txt", "old"); }, "",
       "Memo.txt", test::NewFileBits},
      {"the old file's permission bits stay",
       [] {
         WriteBytes("Memo.txt", "old");
         fs::permissions("Memo.txt", fs::perms(0640));
       },
       lines, "Memo.txt", [] { return 0640u; }},
      {"a link to the listing stays a link, and the file it leads to gets the text",
       [] {
         fs::create_directory("kept");
         WriteBytes("kept/real.txt", "old");
         fs::create_symlink("kept/real.txt", "Memo.txt");
       },
       lines, "kept/real.txt", test::NewFileBits},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.why);
    // The cases share one scratch directory, so each starts with neither name present. remove_all
    // deletes a link itself, not the file it leads to.
    fs::remove_all("Memo.txt");
    fs::remove_all("kept");
    c.prepare();
    // Taken before the save, so the test can check that a link stayed a link and a plain file
    // stayed plain.
    const bool wasLink = fs::is_symlink("Memo.txt");
    listing_.SetText(c.text);
    listing_.Save("Memo.txt");
    EXPECT_EQ(ReadBytes(c.written), c.text);
    // Checked on the file the text went to, which is the link's target in the link case.
    EXPECT_EQ(test::PermissionBits(c.written), c.bits());
    EXPECT_EQ(fs::is_symlink("Memo.txt"), wasLink);
    // Nothing but what the case made: no temporary file stays behind.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(scratch_.Path())) {
      // Any other name, such as a leftover temporary file, fails here.
      EXPECT_TRUE(e.path().filename() == "Memo.txt" || e.path().filename() == "kept" ||
                  e.path().filename() == "real.txt")
          << e.path();
    }
  }
}

struct SaveFailureCase {
  const char* why;
  std::function<void()> prepare;
  const char* name;
  // Such a case is skipped when the effective user is root, since root could still write into a
  // 0555 directory.
  bool needsPermissionChecks;  ///< the case relies on permissions that root bypasses
};

// Each failure must leave the directory exactly as it was: the old listing byte for byte,
// nothing created, no temporary file.
TEST_F(ListingFile, ASaveThatCannotCreateTheFileLeavesEverythingAsItWas) {
  const SaveFailureCase cases[] = {
      {"a read-only file, which even root must not replace",
       [] {
         WriteBytes("Memo.txt", "old listing\r\n");
         fs::permissions("Memo.txt", fs::perms(0444));
       },
       "Memo.txt", false},
      {"a directory of that name", [] { fs::create_directory("Memo.txt"); }, "Memo.txt", false},
      {"a FIFO of that name, which a rename would replace and an open would wait on",
       [] { ASSERT_EQ(mkfifo("Memo.txt", 0666), 0); }, "Memo.txt", false},
      {"a missing directory", [] {}, "missing/Memo.txt", false},
      {"a directory in which nobody may create a file", [] {}, "/proc/Memo.txt", false},
      {"a directory without write permission",
       [] {
         fs::create_directory("locked");
         WriteBytes("locked/Memo.txt", "old listing\r\n");
         fs::permissions("locked", fs::perms(0555));
       },
       "locked/Memo.txt", true},
      {"a link to a read-only file",
       [] {
         WriteBytes("real.txt", "old listing\r\n");
         fs::permissions("real.txt", fs::perms(0444));
         fs::create_symlink("real.txt", "Memo.txt");
       },
       "Memo.txt", false},
      {"a link that leads nowhere", [] { fs::create_symlink("missing.txt", "Memo.txt"); },
       "Memo.txt", false},
      {"an empty name", [] {}, "", false},
      {"a name that ends in a slash", [] {}, "Memo.txt/", false},
  };
  const std::string text = HeaderBytes() + "\r\n-0.2     -0.005\r\n";
  listing_.SetText(text);
  for (const SaveFailureCase& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.needsPermissionChecks && geteuid() == 0) continue;
    // A fresh scratch directory per case, so the snapshot covers only what this case made.
    test::ScratchDirectory own;
    c.prepare();
    const auto before = test::Snapshot(own.Path());
    // Every failure must carry the window's fixed text naming the file as given, including the
    // empty name.
    EXPECT_THROW_MSG(listing_.Save(c.name), EFCreateError,
                     "ファイル " + std::string(c.name) + " を作成できません");
    EXPECT_EQ(test::Snapshot(own.Path()), before);
    // A failed save must not change the listing's own text either.
    EXPECT_EQ(listing_.Text(), text);
  }
}

TEST_F(ListingFile, AWriteFaultLeavesTheOldFileAndNoTemporaryFile) {
  WriteBytes("Memo.txt", "old listing\r\n");
  const auto before = test::Snapshot(scratch_.Path());
  // Far more than the limit lets through, so the fault hits after a partial write.
  listing_.SetText(std::string(100000, 'x'));
  {
    // Scoped so the limit ends before the second save below. At 4096 bytes the 100000-byte text
    // fails partway through its write.
    const test::FileSizeLimit limit(4096);
    EXPECT_THROW_MSG(listing_.Save("Memo.txt"), EWriteError, "ストリームへの書き込みエラー");
  }
  // The old listing is unchanged and no temporary file is left behind.
  EXPECT_EQ(test::Snapshot(scratch_.Path()), before);

  // Once the fault is gone the same listing is saved whole.
  listing_.Save("Memo.txt");
  // The same listing object is saved whole once the limit is gone, so the failed save left it
  // usable.
  EXPECT_EQ(ReadBytes("Memo.txt"), listing_.Text());
}

}  // namespace
}  // namespace solar
