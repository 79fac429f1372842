/*
 * Takes bytes one at a time up to LF, CR or the end, and counts each line.
 */
#include "curve/text_lines.h"

namespace solar {

bool TextLines::Next(std::string& line) {
  using Traits = std::streambuf::traits_type;
  line.clear();
  int c = in_.sbumpc();
  // A break at the very end of the text yields no empty last line.
  if (c == Traits::eof()) return false;
  for (; c != Traits::eof() && c != '\n' && c != '\r'; c = in_.sbumpc()) {
    line += static_cast<char>(c);
  }
  // CR LF is one line break.
  if (c == '\r' && in_.sgetc() == '\n') in_.sbumpc();
  ++number_;
  if (number_ == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
  return true;
}

}  // namespace solar
