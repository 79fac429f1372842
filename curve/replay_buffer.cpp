/*
 * Serves the taken bytes straight from the string, then refills a fixed chunk from the rest buffer
 * on each underflow.
 */
#include "curve/replay_buffer.h"

#include <utility>

namespace solar {

ReplayBuffer::ReplayBuffer(std::string taken, std::streambuf& rest)
    : taken_(std::move(taken)), rest_(rest) {
  setg(taken_.data(), taken_.data(), taken_.data() + taken_.size());
}

ReplayBuffer::int_type ReplayBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (!replayed_) {
    replayed_ = true;
    // Frees the replayed bytes once they are used up; the flag keeps this to the first refill.
    std::string().swap(taken_);
  }
  const std::streamsize got = rest_.sgetn(chunk_, sizeof chunk_);
  // Nothing more from rest ends the stream.
  if (got <= 0) return traits_type::eof();
  setg(chunk_, chunk_, chunk_ + got);
  return traits_type::to_int_type(*gptr());
}

}  // namespace solar
