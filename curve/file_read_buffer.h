#pragma once

#include <streambuf>
#include <string>
#include <vector>

namespace solar {

/// The bytes of a file, or of a descriptor such as standard input, through a stream buffer
/// that records the system's reason when a read fails, which std::ifstream forgets. A
/// failed read ends the bytes as the end of the text would, so a reader MUST check Failed()
/// before it takes what it read for the whole: std::istream swallows a buffer's exception,
/// so the error is recorded here instead of raised. EINTR is retried. Reads what the
/// descriptor has, up to 64 KiB, so that a pipe's records are taken as they come.
class FileReadBuffer final : public std::streambuf {
 public:
  /// Opens `path` for reading; Open() says whether that worked, Error() why not.
  explicit FileReadBuffer(const std::string& path);
  /// Reads the open descriptor `fd`, which stays the caller's to close.
  explicit FileReadBuffer(int fd);
  ~FileReadBuffer() override;
  FileReadBuffer(const FileReadBuffer&) = delete;
  FileReadBuffer& operator=(const FileReadBuffer&) = delete;

  bool Open() const { return fd_ >= 0; }
  /// Whether opening or a read failed.
  bool Failed() const { return errorCode_ != 0; }
  /// errno of the first failure (to open or to read), 0 for none.
  int ErrorCode() const { return errorCode_; }
  /// The system's text for the first failure, empty for none.
  const std::string& Error() const { return error_; }
  /// The file's size [bytes] when it is a regular file, 0 otherwise: a hint for reserving.
  std::size_t SizeHint() const { return size_; }

 protected:
  int_type underflow() override;

 private:
  void Record(int error);

  int fd_ = -1;
  bool owned_ = true;
  std::size_t size_ = 0;
  int errorCode_ = 0;
  std::string error_;
  std::vector<char> chunk_;
};

}  // namespace solar
