#pragma once
// The comma-separated text of tables read and rows written by a study (RFC 4180: fields in
// double quotes where they hold a comma, a quote or a line break, a quote doubled inside).

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace solar {

/// Appends one field, quoted where a reader would otherwise split or skip it: a comma, a
/// double quote, CR or LF inside, or a "#" in front (which would start a comment line).
void AppendCsvField(std::string& line, std::string_view field);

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
/// not a space is "#"; takes LF or CR LF line ends and a UTF-8 byte order mark in front.
class CsvReader {
 public:
  /// A record may be at most this long [bytes]; a longer one is a problem, not a hang.
  static constexpr std::size_t kLongestRecord = 1 << 20;

  explicit CsvReader(std::istream& in) : in_(in) {}

  /// The next record, false at the end of the text.
  bool Next(CsvRecord& record);

  /// Bytes read so far, for a progress estimate.
  std::size_t Consumed() const { return consumed_; }

 private:
  bool ReadLine(std::string& line);

  std::istream& in_;
  std::size_t lineNumber_ = 0;
  std::size_t consumed_ = 0;
  std::string line_;
  bool tooLong_ = false;  ///< a line of the record went beyond kLongestRecord
};

}  // namespace solar
