#include "batch/interrupt_request.h"

#include <signal.h>

#include "batch/fatal_signal_cleanup.h"

namespace solar {
namespace {

// A lock-free atomic is the one thing a signal handler may safely set.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

struct sigaction previous {};

extern "C" void OnInterrupt(int) {
  // The next Ctrl+C ends the process at once, for a user who will not wait; its temporary
  // files go with it.
  if (requested.exchange(true)) EndBySignal(SIGINT);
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
