#pragma once

#include <array>
#include <streambuf>

namespace solar {

/// Reads a file descriptor as a stream buffer, so that a read error is told, with errno, as
/// the library's buffers do not (standard input's ends as if at the end of the text). A
/// failed read raises std::system_error with the system's error code; EINTR is retried.
/// Reads what the descriptor has, up to 64 KiB, so that a pipe's records are taken as
/// they come.
class DescriptorInput final : public std::streambuf {
 public:
  /// Does not take the descriptor: the caller closes it.
  explicit DescriptorInput(int fd) : fd_(fd) {}

 protected:
  int_type underflow() override;

 private:
  int fd_;
  std::array<char, 65536> buffer_{};
};

}  // namespace solar
