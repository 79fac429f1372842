/*
 * Serves the descriptor through a 64 KiB buffer, refilled by one read(2) per underflow; a zero
 * read is the end of the text.
 */
#include "batch/descriptor_input.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace solar {

DescriptorInput::int_type DescriptorInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  for (;;) {
    const ssize_t got = read(fd_, buffer_.data(), buffer_.size());
    if (got > 0) {
      setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
      // Returns the first new byte without consuming it, as underflow must.
      return traits_type::to_int_type(buffer_[0]);
    }
    if (got == 0) return traits_type::eof();
    if (errno != EINTR) throw std::system_error(errno, std::generic_category());
  }
}

}  // namespace solar
