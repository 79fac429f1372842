#pragma once

#include <streambuf>
#include <string>

namespace solar {

/// Gives back bytes already taken from a stream buffer, then the rest of it: the readers
/// look at a file's first lines to tell its format and then read it whole from the start,
/// without seeking (standard input cannot seek).
class ReplayBuffer final : public std::streambuf {
 public:
  /// `taken` are the bytes already read from `rest`, which must outlive this buffer.
  ReplayBuffer(std::string taken, std::streambuf& rest);

 protected:
  int_type underflow() override;

 private:
  std::string taken_;
  std::streambuf& rest_;
  bool replayed_ = false;
  char chunk_[1 << 14];
};

}  // namespace solar
