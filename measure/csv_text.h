#pragma once
// The comma-separated text of tables read and rows written by a study (RFC 4180: fields in
// double quotes where they hold a comma, a quote or a line break, a quote doubled inside).

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "measure/line_limit.h"

namespace solar {

/// Appends one field, quoted where a reader would otherwise split or skip it: a comma, a
/// double quote, CR or LF inside, or a "#" as its first character that is not a blank
/// (which would start a comment line).
void AppendCsvField(std::string& line, std::string_view field);

/// What keeps a text from being read as UTF-8 or ASCII, told by its first bytes (four are
/// enough): "the text is UTF-16 (little-endian), by its byte order mark", or "..., by its
/// zero bytes" for UTF-16 or UTF-32 without a mark. Empty for a text that may be read.
std::string UnsupportedEncoding(std::string_view front);

/// One record of a table: its fields and where it starts.
struct CsvRecord {
  std::vector<std::string> fields;
  std::size_t line = 0;  ///< 1-based line of the file the record starts on
  /// Empty for a well-formed record; otherwise what is wrong, with the line and column
  /// (for example a quote left open), and the fields are not to be used.
  std::string problem;
};

/// Reads records one by one, never holding more than one: a table of any length costs the
/// memory of its longest record. Skips blank lines and lines whose first character that is
/// not a blank is "#"; takes LF, CR LF and CR line ends and a UTF-8 byte order mark in
/// front. A quoted field keeps its bytes exactly, line breaks included.
///
/// A broken record still ends where the text proves it ends: at the first line break that
/// no quote encloses. A record beyond kLongestRecord is scanned to its end without keeping
/// its bytes, so the record after it is read as if nothing had happened; only a quote left
/// open takes the rest of the text with it, since every later byte is inside that field.
///
/// A read error of the stream buffer (std::ios_base::failure of a file buffer, or whatever
/// the buffer raises) passes out of Next unchanged; the records before it were whole.
class CsvReader {
 public:
  /// A record may be at most this long [bytes], its line end included; a longer one is a
  /// problem, not a hang. The limit of every line (kLongestLine): a record of one line
  /// within it is within this one.
  static constexpr std::size_t kLongestRecord = kLongestLine;

  /// `separator` parts the fields: "," for this program's tables, ";" for the CSV that
  /// spreadsheets write where "," is the decimal separator.
  explicit CsvReader(std::istream& in, char separator = ',');

  /// The next record, false at the end of the text. A text in UTF-16 or UTF-32 (told by its
  /// byte order mark or its zero bytes) is one record with that problem, and then the end.
  bool Next(CsvRecord& record);

  /// While set, a record beyond kLongestRecord is that problem and the end of the text, and
  /// nothing beyond the limit is read: for a header, since nothing after it could be read
  /// by its columns, and an endless one (/dev/zero) would never end.
  void EndAtLongRecord(bool end) { endAtLongRecord_ = end; }

  /// Whether the text holds nothing more: a caller whose stream ends at a line limit tells
  /// by it whether the record just read is the one the limit cut.
  bool AtEnd() { return ended_ || Peek() == kEndOfText; }

  /// Bytes read so far, for a progress estimate.
  std::size_t Consumed() const { return consumed_; }

 private:
  static constexpr int kEndOfText = std::char_traits<char>::eof();

  int Peek();
  int Take();
  void TakeLineEnd(int c);
  bool StartOfText(CsvRecord& record);
  bool SkipLinesWithoutRecord();
  void Keep(std::string& field, char c);

  std::streambuf* buffer_;
  char separator_;
  std::string pending_;  ///< bytes looked at before the buffer's, at the start of the text
  std::size_t pendingAt_ = 0;
  bool started_ = false;
  bool ended_ = false;  ///< nothing more is to be read (an unsupported encoding)
  bool endAtLongRecord_ = false;
  std::size_t lineNumber_ = 1;
  std::size_t consumed_ = 0;
  std::size_t recordSize_ = 0;
};

}  // namespace solar
