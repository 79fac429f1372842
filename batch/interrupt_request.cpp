#include "batch/interrupt_request.h"

#include <signal.h>

namespace solar {
namespace {

// A lock-free atomic is the one thing a signal handler may safely set.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

struct sigaction previous {};

extern "C" void OnInterrupt(int) {
  requested.store(true);
  // The next Ctrl+C takes the default way out, for a user who will not wait.
  signal(SIGINT, SIG_DFL);
}

}  // namespace

InterruptRequest::InterruptRequest() {
  requested.store(false);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &previous);
  // A process started to ignore Ctrl+C (in the background, under nohup) goes on ignoring it.
  if (previous.sa_handler == SIG_IGN) sigaction(SIGINT, &previous, nullptr);
}

InterruptRequest::~InterruptRequest() {
  sigaction(SIGINT, &previous, nullptr);
}

const std::atomic<bool>& InterruptRequest::Requested() const {
  return requested;
}

}  // namespace solar
