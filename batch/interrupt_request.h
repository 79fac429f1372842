#pragma once

#include <atomic>

namespace solar {

/// While it lives, Ctrl+C (SIGINT) asks for a stop instead of ending the process: a study
/// then finishes the sets under way and leaves complete rows only. A second Ctrl+C ends the
/// process at once, by SIGINT, after removing the temporary files of the saves under way
/// (EndBySignal). One at a time.
class InterruptRequest {
 public:
  InterruptRequest();
  ~InterruptRequest();
  InterruptRequest(const InterruptRequest&) = delete;
  InterruptRequest& operator=(const InterruptRequest&) = delete;

  /// Set by the first Ctrl+C.
  const std::atomic<bool>& Requested() const;
};

}  // namespace solar
