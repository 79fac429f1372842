// The CSV reader after a broken record: each broken record is one problem record that ends
// where the text proves it ends, and every record after it reads as if it stood alone.

#include "measure/csv_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

namespace solar {
namespace {

using Fields = std::vector<std::string>;

/// What one record read back: its line and either its fields or its problem.
struct Read {
  // The line the record starts on, counted from 1. A record whose quoted field runs over several
  // lines keeps the number of its first line, so the next record's number jumps, as 10003 does
  // below.
  std::size_t line;
  // Left empty for a problem record by ReadAll, so an expectation never depends on what partial
  // fields the reader kept.
  Fields fields;
  std::string problem;

  // The defaulted comparison checks line, fields and problem together, so one EXPECT_EQ on a
  // vector of reads covers all three.
  bool operator==(const Read&) const = default;
};

// gtest uses this printer when an expectation fails. Each field is cut to 40 bytes so that kLong
// does not flood the output.
std::ostream& operator<<(std::ostream& os, const Read& r) {
  os << "{line " << r.line << ", [";
  // A field of a megabyte would bury the failure.
  for (const std::string& f : r.fields) os << '"' << f.substr(0, 40) << "\" ";
  return os << "], \"" << r.problem << "\"}";
}

// Reads every record of the text with one CsvReader until Next returns false. The reads are
// returned in order, with problem records stripped of their fields.
std::vector<Read> ReadAll(const std::string& text) {
  std::istringstream in(text);
  CsvReader reader(in);
  CsvRecord record;
  std::vector<Read> all;
  // The same CsvRecord is refilled on each call, so every read is copied out before the next one.
  while (reader.Next(record)) {
    all.push_back({record.line, record.problem.empty() ? record.fields : Fields{}, record.problem});
  }
  return all;
}

// One byte more than kLongestRecord (1048576, as the messages show), so a line holding only this
// text overflows.
const std::string kLong(CsvReader::kLongestRecord + 1, 'x');

struct RecoveryCase {
  const char* why;
  std::string text;
  std::vector<Read> records;
};

TEST(CsvReader, ABrokenRecordEndsWhereTheTextProvesAndTheNextOneIsWhole) {
  const RecoveryCase cases[] = {
      {"a long unquoted record ends at its line end",
       "a\n" + kLong + "\nb,c\n",
       {{1, {"a"}, ""},
        {2, {}, "line 2: a record longer than 1048576 bytes"},
        {3, {"b", "c"}, ""}}},
      {"a long quoted field over many lines is scanned to its closing quote",
       "a\n\"" +
           [] {
             std::string lines;
             for (int i = 0; i < 10000; ++i) lines += std::string(199, 'n') + "\n";
             return lines;
           }() +
           "\",1\nb,c\n",
       {{1, {"a"}, ""},
        {2, {}, "line 2: a record longer than 1048576 bytes"},
        {10003, {"b", "c"}, ""}}},
      {"a quoted line that looks like a record inside a long field is not one",
       "\"" + kLong + "\nb,c\n\",d\ne\n",
       {{1, {}, "line 1: a record longer than 1048576 bytes"}, {4, {"e"}, ""}}},
      {"many short fields beyond the limit: one problem, not one per field",
       std::string(CsvReader::kLongestRecord + 5, ',') + "\nz\n",
       {{1, {}, "line 1: a record longer than 1048576 bytes"}, {2, {"z"}, ""}}},
      {"a record exactly at the limit, its line end included, is whole",
       std::string(CsvReader::kLongestRecord - 3, 'y') + ",1\n",
       {{1, {std::string(CsvReader::kLongestRecord - 3, 'y'), "1"}, ""}}},
      {"text after a closing quote: the rest of the record is passed, quotes and all",
       "\"a\"b,\"c\nd\",e\nf\n",
       {{1, {}, "line 1, column 1: text after the closing quote"}, {3, {"f"}, ""}}},
      {"a quote left open takes the rest of the text: every byte is inside it",
       "a\n\"b,c\nd\n",
       {{1, {"a"}, ""}, {2, {}, "line 2, column 1: a quote is left open"}}},
      {"a # inside a quoted field over lines starts no comment",
       "\"x\n# not skipped\",1\n",
       {{1, {"x\n# not skipped", "1"}, ""}}},
  };
  // Every case runs even after a failure. SCOPED_TRACE tags each message with the case's reason.
  for (const RecoveryCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ReadAll(c.text), c.records);
  }
}

TEST(CsvReader, ReadsEveryLineEndAndKeepsQuotedBytesExactly) {
  const RecoveryCase cases[] = {
      {"CR only, as old Mac files have",
       "S,Jo\r1,2\r\r3,4",
       {{1, {"S", "Jo"}, ""}, {2, {"1", "2"}, ""}, {4, {"3", "4"}, ""}}},
      {"CR LF, LF and CR mixed",
       "a\r\nb\nc\rd\n",
       {{1, {"a"}, ""}, {2, {"b"}, ""}, {3, {"c"}, ""}, {4, {"d"}, ""}}},
      {"a quoted CR LF stays CR LF, and counts as one line",
       "\"p\r\nq\",r\ns\n",
       {{1, {"p\r\nq", "r"}, ""}, {3, {"s"}, ""}}},
      {"a quoted lone CR stays and counts as a line",
       "\"p\rq\"\rs\r",
       {{1, {"p\rq"}, ""}, {3, {"s"}, ""}}},
      {"a NUL byte is data", std::string("a\0b,c\n", 6), {{1, {std::string("a\0b", 3), "c"}, ""}}},
      {"blanks in front of a record stay the first field's",
       "  \n  a,b\n",
       {{2, {"  a", "b"}, ""}}},
      {"blanks in front of a quote are dropped", "  \"a\"  ,b\n", {{1, {"a", "b"}, ""}}},
  };
  for (const RecoveryCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ReadAll(c.text), c.records);
  }
}

TEST(CsvReader, AByteOrderMarkOfUtf16OrUtf32IsAnUnsupportedEncoding) {
  struct Case {
    std::string text;
    std::string problem;
  };
  const Case cases[] = {
      {std::string("\xFF\xFES\0,\0", 6),
       "line 1: the text is UTF-16 (little-endian), by its byte order mark; a table must be UTF-8"},
      {std::string("\xFE\xFF\0S\0,", 6),
       "line 1: the text is UTF-16 (big-endian), by its byte order mark; a table must be UTF-8"},
      {std::string("\xFF\xFE\0\0S\0\0\0", 8),
       "line 1: the text is UTF-32 (little-endian), by its byte order mark; a table must be UTF-8"},
      {std::string("\0\0\xFE\xFF\0\0\0S", 8),
       "line 1: the text is UTF-32 (big-endian), by its byte order mark; a table must be UTF-8"},
      // Without a mark: ASCII in UTF-16 has a zero byte beside each character, in UTF-32 three.
      {std::string("S\0,\0J\0", 6),
       "line 1: the text is UTF-16 (little-endian), by its zero bytes; a table must be UTF-8"},
      {std::string("\0S\0,\0J", 6),
       "line 1: the text is UTF-16 (big-endian), by its zero bytes; a table must be UTF-8"},
      {std::string("S\0\0\0,\0\0\0", 8),
       "line 1: the text is UTF-32 (little-endian), by its zero bytes; a table must be UTF-8"},
      {std::string("\0\0\0S\0\0\0,", 8),
       "line 1: the text is UTF-32 (big-endian), by its zero bytes; a table must be UTF-8"},
  };
  // Each text must give exactly that single record, not one problem per character.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    EXPECT_EQ(ReadAll(c.text), (std::vector<Read>{{1, {}, c.problem}}));
  }
  // A UTF-8 mark is dropped, and so is nothing else.
  EXPECT_EQ(ReadAll("\xEF\xBB\xBFS\n"), (std::vector<Read>{{1, {"S"}, ""}}));
  // Only the complete three-byte mark is dropped; its first two bytes alone stay part of the first
  // field.
  EXPECT_EQ(ReadAll("\xEF\xBBS\n"), (std::vector<Read>{{1, {"\xEF\xBBS"}, ""}}));
  // One NUL in the second byte is data, not UTF-16: two characters tell.
  EXPECT_EQ(ReadAll(std::string("a\0b,c\n", 6)),
            (std::vector<Read>{{1, {std::string("a\0b", 3), "c"}, ""}}));
}

/// Gives some bytes and then fails, as a socket reset by its peer does.
class FailingBuffer final : public std::streambuf {
 public:
  // setg hands the whole string over as the get area. Reads take these bytes without calling
  // underflow until they are used up.
  explicit FailingBuffer(std::string bytes) : bytes_(std::move(bytes)) {
    setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
  }

 protected:
  // Runs only once the given bytes are exhausted. It throws instead of reporting end of file, so
  // the reader cannot take the cut text for a finished record.
  int_type underflow() override {
    throw std::system_error(ECONNRESET, std::generic_category(), "read");
  }

 private:
  // Owns the storage the get area points into, so it lives as long as the buffer.
  std::string bytes_;
};

// "a,b\n" is whole and must be returned. The read fails inside "c,", and the test expects Next to
// pass the exception out instead of yielding a partial record.
TEST(CsvReader, AReadErrorPassesOutAfterTheWholeRecords) {
  FailingBuffer buffer("a,b\nc,");
  std::istream in(&buffer);
  CsvReader reader(in);
  CsvRecord record;
  ASSERT_TRUE(reader.Next(record));
  EXPECT_EQ(record.fields, (Fields{"a", "b"}));
  EXPECT_THROW(reader.Next(record), std::system_error);
}

// A field whose blanks are followed by '#' is quoted. Read back, the row gives the same two fields
// and is not skipped as a comment.
TEST(CsvField, ABlankThenHashIsQuotedSoThatTheRowIsNoComment) {
  std::string line;
  AppendCsvField(line, " \t# name");
  EXPECT_EQ(line, "\" \t# name\"");
  line += ",1\n";
  EXPECT_EQ(ReadAll(line), (std::vector<Read>{{1, {" \t# name", "1"}, ""}}));
  // A "#" further in starts nothing and needs no quotes.
  line.clear();
  // A '#' that follows other text is written bare.
  AppendCsvField(line, "a # b");
  EXPECT_EQ(line, "a # b");
}

}  // namespace
}  // namespace solar
