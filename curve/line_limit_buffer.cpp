/*
 * Passes the source's bytes on a chunk at a time, counting line breaks and the bytes since the
 * last one across calls; the first byte past kLongestLine on a line cuts the chunk before it, and
 * every later call reports the end.
 */
#include "curve/line_limit_buffer.h"

#include <algorithm>

namespace solar {

LineLimitBuffer::int_type LineLimitBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (tooLong_) return traits_type::eof();
  // What the source holds now and no more, so that a pipe's lines are taken as they come.
  if (traits_type::eq_int_type(source_.sgetc(), traits_type::eof())) return traits_type::eof();
  // in_avail() may say 0 or -1 though sgetc() found a byte, so at least one byte is asked for.
  const std::streamsize available = std::max<std::streamsize>(source_.in_avail(), 1);
  const std::streamsize got =
      source_.sgetn(chunk_, std::min<std::streamsize>(available, sizeof chunk_));
  if (got <= 0) return traits_type::eof();
  std::streamsize kept = got;
  for (std::streamsize i = 0; i < got; ++i) {
    const char c = chunk_[i];
    if (c == '\n' || c == '\r') {
      // An LF right after a CR ends the same line, so CR LF counts one break, even across chunks.
      if (c == '\r' || !afterCr_) ++breaks_;
      afterCr_ = c == '\r';
      run_ = 0;
      continue;
    }
    afterCr_ = false;
    if (run_ == kLongestLine) {
      tooLong_ = true;
      tooLongLine_ = breaks_ + 1;
      kept = i;
      break;
    }
    ++run_;
  }
  // The too-long byte was the chunk's first, so nothing is left to pass on.
  if (kept == 0) return traits_type::eof();
  setg(chunk_, chunk_, chunk_ + kept);
  return traits_type::to_int_type(*gptr());
}

}  // namespace solar
