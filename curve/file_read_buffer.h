#pragma once

#include <streambuf>
#include <string>
#include <vector>

namespace solar {

/// The bytes of a file through a stream buffer that keeps the system's reason when a read
/// fails, which std::ifstream forgets. Reads in chunks; holds one chunk.
class FileReadBuffer final : public std::streambuf {
 public:
  /// Opens `path` for reading; Open() says whether that worked, Error() why not.
  explicit FileReadBuffer(const std::string& path);
  ~FileReadBuffer() override;
  FileReadBuffer(const FileReadBuffer&) = delete;
  FileReadBuffer& operator=(const FileReadBuffer&) = delete;

  bool Open() const { return fd_ >= 0; }
  /// The system's text for the first failure (to open or to read), empty for none.
  const std::string& Error() const { return error_; }
  /// The file's size [bytes] when it is a regular file, 0 otherwise: a hint for reserving.
  std::size_t SizeHint() const { return size_; }

 protected:
  int_type underflow() override;

 private:
  int fd_ = -1;
  std::size_t size_ = 0;
  std::string error_;
  std::vector<char> chunk_;
};

}  // namespace solar
