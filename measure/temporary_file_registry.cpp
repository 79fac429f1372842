#include "measure/temporary_file_registry.h"

#include <fcntl.h>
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

enum SlotState : int { kFree, kFilling, kActive, kRemoving };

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
  slot.state.store(kActive);
  // Either the handler's walk sees this slot active, or this sees the walk begun: the
  // order of the two sequentially consistent stores decides, never neither.
  while (ending.load()) pause();
}

RegisteredTemporaryName::~RegisteredTemporaryName() {
  if (slot_ < 0) return;
  // Fails only when a handler is removing the file: the slot then stays its until the end.
  int expected = kActive;
  slots[slot_].state.compare_exchange_strong(expected, kFree);
}

void RemoveRegisteredTemporaryFiles() noexcept {
  ending.store(true);
  for (Slot& slot : slots) {
    int expected = kActive;
    if (slot.state.compare_exchange_strong(expected, kRemoving)) {
      unlinkat(slot.directory, slot.name, 0);
    }
  }
}

}  // namespace solar
