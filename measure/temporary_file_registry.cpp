#include "measure/temporary_file_registry.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <thread>

namespace solar {
namespace {

// A signal handler may only touch lock-free atomics.
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

/// kCreating: the name is set and its file may be coming into being; kActive: the file exists
/// (or its create failed and the slot is about to be freed).
enum SlotState : int { kFree, kFilling, kCreating, kActive, kRemoving };

/// A study has at most one temporary file per thread open at once; more saves than this
/// wait for a slot.
constexpr int kSlots = 256;

struct Slot {
  std::atomic<int> state{kFree};
  int directory = AT_FDCWD;
  char name[PATH_MAX] = {};  ///< a longer name cannot be opened at all
};

// Static, so that nothing is allocated when a handler needs it (4096 × 256 bytes of zeros,
// which take no memory until a slot is used).
Slot slots[kSlots];
std::atomic<bool> ending{false};

}  // namespace

RegisteredTemporaryName::RegisteredTemporaryName(int directory, const std::string& name) {
  // The open that follows fails with ENAMETOOLONG; nothing to register.
  if (name.size() >= PATH_MAX) return;
  // A handler that ran on this very thread while its file was being created would wait for
  // that create for ever; so it runs on another thread, or after Created().
  sigset_t all;
  sigfillset(&all);
  signalsHeld_ = pthread_sigmask(SIG_BLOCK, &all, &previousMask_) == 0;
  while (slot_ < 0) {
    for (int i = 0; i < kSlots && slot_ < 0; ++i) {
      int expected = kFree;
      if (slots[i].state.compare_exchange_strong(expected, kFilling)) slot_ = i;
    }
    if (slot_ < 0) std::this_thread::yield();
  }
  Slot& slot = slots[slot_];
  slot.directory = directory;
  std::memcpy(slot.name, name.c_str(), name.size() + 1);
  slot.state.store(kCreating);
  // Either the handler's walk sees this slot creating and waits for it, or this sees the
  // walk begun: the order of the two sequentially consistent stores decides, never neither.
  if (ending.load()) {
    slot.state.store(kFree);
    RestoreSignals();
    for (;;) pause();
  }
}

void RegisteredTemporaryName::Created() {
  if (slot_ >= 0) slots[slot_].state.store(kActive);
  RestoreSignals();
}

void RegisteredTemporaryName::RestoreSignals() {
  if (!signalsHeld_) return;
  signalsHeld_ = false;
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

RegisteredTemporaryName::~RegisteredTemporaryName() {
  if (slot_ >= 0) {
    Slot& slot = slots[slot_];
    // A create that failed: nothing exists under the name.
    int expected = kCreating;
    if (!slot.state.compare_exchange_strong(expected, kFree)) {
      // Fails only when a handler is removing the file: the slot then stays its until the
      // end.
      expected = kActive;
      slot.state.compare_exchange_strong(expected, kFree);
    }
  }
  RestoreSignals();
}

void RemoveRegisteredTemporaryFiles() noexcept {
  ending.store(true);
  for (Slot& slot : slots) {
    // A create under way ends soon, on a thread that takes no signal meanwhile: then the
    // file exists (active) or does not (freed).
    while (slot.state.load() == kCreating) sched_yield();
    int expected = kActive;
    if (slot.state.compare_exchange_strong(expected, kRemoving)) {
      unlinkat(slot.directory, slot.name, 0);
    }
  }
}

}  // namespace solar
