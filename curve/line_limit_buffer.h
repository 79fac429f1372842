#pragma once

#include <cstddef>
#include <streambuf>

#include "measure/line_limit.h"

namespace solar {

/// The bytes of another stream buffer, ended at the first line that goes beyond
/// kLongestLine: the text appears to end there, after that line's first kLongestLine bytes,
/// and nothing more is read from the source. Every curve reader reads through one, so that
/// one rule, in one place, ends every endless line, whatever the reader, the separator, or
/// whether the line is a comment. LF, CR LF and a lone CR each end a line.
class LineLimitBuffer final : public std::streambuf {
 public:
  explicit LineLimitBuffer(std::streambuf& source) : source_(source) {}

  /// Whether a line went beyond the limit, so that the text was cut there.
  bool TooLong() const { return tooLong_; }
  /// The 1-based number of that line; 0 while none has.
  std::size_t TooLongLine() const { return tooLongLine_; }

 protected:
  int_type underflow() override;

 private:
  std::streambuf& source_;
  std::size_t run_ = 0;     ///< bytes since the last line break
  std::size_t breaks_ = 0;  ///< line breaks passed
  bool afterCr_ = false;    ///< the byte before was a CR: an LF now ends no second line
  bool tooLong_ = false;
  std::size_t tooLongLine_ = 0;
  char chunk_[1 << 16];
};

}  // namespace solar
