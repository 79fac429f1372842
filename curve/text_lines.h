#pragma once

#include <cstddef>
#include <streambuf>
#include <string>
#include <string_view>

namespace solar {

/// The lines of a text one by one, ended by LF, CR LF or a lone CR (as old Mac programs and
/// some instruments write them), without their line break. A line may be at most
/// kLongestLine bytes; a longer one is returned cut at the limit and marked, and nothing
/// after it is read, so that a file without line breaks costs no more memory or time than
/// that. A reader stops at such a line.
class TextLines {
 public:
  static constexpr std::size_t kLongestLine = 1 << 20;  ///< [bytes]

  explicit TextLines(std::streambuf& in) : in_(in) {}

  /// The next line, false at the end of the text. A UTF-8 byte order mark in front of the
  /// first line is dropped.
  bool Next(std::string& line);

  std::size_t Number() const { return number_; }  ///< 1-based number of the last line read
  bool TooLong() const { return tooLong_; }       ///< the last line went beyond kLongestLine

 private:
  std::streambuf& in_;
  std::size_t number_ = 0;
  bool tooLong_ = false;
};

/// The fields of a line separated by blanks and tabs, as views into it.
template <typename Out>
void SplitBlanks(std::string_view line, Out& fields) {
  fields.clear();
  std::size_t at = 0;
  for (;;) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at >= line.size()) return;
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
}

}  // namespace solar
