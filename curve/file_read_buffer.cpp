#include "curve/file_read_buffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace solar {
namespace {

// Large enough that a file of millions of lines costs few system calls.
constexpr std::size_t kChunkBytes = 1 << 16;

}  // namespace

FileReadBuffer::FileReadBuffer(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) {
    Record(errno);
    return;
  }
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<std::size_t>(st.st_size);
  chunk_.resize(kChunkBytes);
}

FileReadBuffer::FileReadBuffer(int fd) : fd_(fd), owned_(false) {
  // A closed descriptor is found by its first read, which tells EBADF as any other failure.
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<std::size_t>(st.st_size);
  chunk_.resize(kChunkBytes);
}

FileReadBuffer::~FileReadBuffer() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

void FileReadBuffer::Record(int error) {
  if (errorCode_ != 0) return;
  errorCode_ = error;
  error_ = std::strerror(error);
}

FileReadBuffer::int_type FileReadBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (chunk_.empty() || Failed()) return traits_type::eof();
  for (;;) {
    const ssize_t got = ::read(fd_, chunk_.data(), chunk_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      Record(errno);
      return traits_type::eof();
    }
    if (got == 0) return traits_type::eof();
    setg(chunk_.data(), chunk_.data(), chunk_.data() + got);
    return traits_type::to_int_type(*gptr());
  }
}

}  // namespace solar
