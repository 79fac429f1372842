#pragma once

namespace solar {

/// While it lives, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE and SIGINT still end the process with
/// the signal's status, but first remove the temporary files of the saves under way, so
/// that none outlives the process (a SIGKILL cannot be caught; what it leaves is passed
/// over by later saves). A signal the process was started to ignore stays ignored.
/// InterruptRequest takes SIGINT over while it lives and hands a second Ctrl+C to
/// EndBySignal. For the command's own process: one at a time, made before any thread.
class FatalSignalCleanup {
 public:
  FatalSignalCleanup();
  ~FatalSignalCleanup();
  FatalSignalCleanup(const FatalSignalCleanup&) = delete;
  FatalSignalCleanup& operator=(const FatalSignalCleanup&) = delete;
};

/// Removes the registered temporary files (RemoveRegisteredTemporaryFiles), restores the
/// signal's default action, unblocks it and raises it: the process ends as the signal ends
/// it. Async-signal-safe, for a handler.
void EndBySignal(int signal) noexcept;

}  // namespace solar
