#include "batch/checked_output.h"

#include <cerrno>
#include <cstring>

namespace solar {

CheckedOutput::CheckedOutput(std::ostream& target)
    : std::ostream(nullptr), buffer_(target.rdbuf()) {
  rdbuf(&buffer_);
}

std::string CheckedOutput::Problem() const {
  std::string problem = "cannot write to standard output";
  if (buffer_.error != 0) problem.append(": ").append(std::strerror(buffer_.error));
  return problem;
}

// errno is cleared before each call, so that a reason left by an earlier, unrelated call is
// never given for this one; the target (std::cout over C's stdout) leaves its write(2)'s
// errno in place when it fails.
CheckedOutput::Buffer::int_type CheckedOutput::Buffer::overflow(int_type c) {
  if (failed || target_ == nullptr) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  errno = 0;
  if (traits_type::eq_int_type(target_->sputc(traits_type::to_char_type(c)), traits_type::eof())) {
    Fail();
    return traits_type::eof();
  }
  return c;
}

std::streamsize CheckedOutput::Buffer::xsputn(const char* s, std::streamsize n) {
  if (failed || target_ == nullptr) return 0;
  errno = 0;
  const std::streamsize written = target_->sputn(s, n);
  if (written != n) Fail();
  return written;
}

int CheckedOutput::Buffer::sync() {
  if (failed || target_ == nullptr) return -1;
  errno = 0;
  if (target_->pubsync() != 0) {
    Fail();
    return -1;
  }
  return 0;
}

void CheckedOutput::Buffer::Fail() {
  if (!failed) error = errno;
  failed = true;
}

}  // namespace solar
