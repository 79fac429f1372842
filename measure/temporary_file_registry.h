#pragma once
// The temporary files that saves have open, kept where a handler of a fatal signal can find
// and remove them: a fixed table of slots, filled before each file is created and walked
// without locks or allocation.

#include <signal.h>

#include <string>

namespace solar {

/// Holds one temporary file's name in the registry while it lives. Registered before the
/// file is created and freed after it is renamed or removed, so that there is no moment
/// when the file exists and no handler could find it.
///
/// From the registration until Created() (or the end of the registration), the file is
/// being created: this thread takes no signal, and a handler on another thread waits until
/// the create has either made the file, which it then removes, or failed. So no file can
/// come into being behind a handler's walk.
class RegisteredTemporaryName {
 public:
  /// `name` is relative to the directory descriptor `directory` (AT_FDCWD: the current
  /// directory; an absolute name ignores it). Waits while every slot is taken (more saves
  /// at once than there are slots). Never returns once RemoveRegisteredTemporaryFiles has
  /// run: the process is ending, and the file must not be made.
  RegisteredTemporaryName(int directory, const std::string& name);
  ~RegisteredTemporaryName();
  RegisteredTemporaryName(const RegisteredTemporaryName&) = delete;
  RegisteredTemporaryName& operator=(const RegisteredTemporaryName&) = delete;

  /// The file exists now: from here a handler removes it by its name, and this thread takes
  /// signals again.
  void Created();

 private:
  void RestoreSignals();

  int slot_ = -1;
  bool signalsHeld_ = false;
  sigset_t previousMask_{};
};

/// Removes every registered file and keeps any further one from being created. For a
/// signal handler that ends the process: async-signal-safe (atomics and unlinkat only).
void RemoveRegisteredTemporaryFiles() noexcept;

}  // namespace solar
