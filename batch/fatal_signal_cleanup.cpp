#include "batch/fatal_signal_cleanup.h"

#include <signal.h>

#include <array>

#include "measure/temporary_file_registry.h"

namespace solar {
namespace {

constexpr std::array kFatalSignals = {SIGTERM, SIGQUIT, SIGHUP, SIGPIPE, SIGINT};

std::array<struct sigaction, kFatalSignals.size()> previous{};

extern "C" void OnFatalSignal(int signal) {
  EndBySignal(signal);
}

}  // namespace

void EndBySignal(int signal) noexcept {
  RemoveRegisteredTemporaryFiles();
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

FatalSignalCleanup::FatalSignalCleanup() {
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  // While one handler removes the files, the others wait: the process ends by the first.
  sigemptyset(&action.sa_mask);
  for (const int s : kFatalSignals) sigaddset(&action.sa_mask, s);
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    sigaction(kFatalSignals[i], nullptr, &previous[i]);
    // Started to ignore it (nohup, a background job, a parent that ignores SIGPIPE): the
    // process goes on ignoring it.
    if (previous[i].sa_handler == SIG_IGN) continue;
    sigaction(kFatalSignals[i], &action, nullptr);
  }
}

FatalSignalCleanup::~FatalSignalCleanup() {
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    sigaction(kFatalSignals[i], &previous[i], nullptr);
  }
}

}  // namespace solar
