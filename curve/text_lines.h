#pragma once

#include <cstddef>
#include <streambuf>
#include <string>
#include <string_view>

#include "measure/line_limit.h"

namespace solar {

/// The lines of a text one by one, ended by LF, CR LF or a lone CR (as old Mac programs and
/// some instruments write them), without their line break. The text is read through a
/// LineLimitBuffer, which ends it at a line beyond kLongestLine: a line here is never longer.
class TextLines {
 public:
  static constexpr std::size_t kLongestLine = solar::kLongestLine;  ///< [bytes]

  explicit TextLines(std::streambuf& in) : in_(in) {}

  /// The next line, false at the end of the text. A UTF-8 byte order mark in front of the
  /// first line is dropped.
  bool Next(std::string& line);

  std::size_t Number() const { return number_; }  ///< 1-based number of the last line read

 private:
  std::streambuf& in_;
  std::size_t number_ = 0;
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
