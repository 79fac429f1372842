#include "batch/standard_descriptors.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace solar {

void ReserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    // open returns the lowest free number: this one, since every lower one is open.
    const int reserved = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (reserved != fd && reserved >= 0) close(reserved);
  }
}

void EndAsBrokenPipe() {
  struct sigaction current {};
  if (sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  // A handler of SIGPIPE has done its work (the temporary files are gone by now): the
  // default action ends the process with the signal's status.
  signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
  raise(SIGPIPE);
}

}  // namespace solar
