#pragma once
// Starts the built solar-iv-measure and leaves it running, so that a test can send it real
// signals at a known moment: stopped (SIGSTOP) while one of its temporary files exists.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/command_process.h"
#include "support/scratch_directory.h"

namespace solar::test {

/// Starts the command with `args` in the current directory, the C locale, standard input
/// from `input` (a descriptor; /dev/null for -1) and standard output and error into files
/// "stdout" and "stderr" of `captureDirectory`. No core file is left (SIGQUIT). `inChild`
/// runs in the new process just before the command starts: same process ID.
inline pid_t StartCommand(const std::vector<std::string>& args, const fs::path& captureDirectory,
                          int input = -1, const std::function<void()>& inChild = {}) {
  const fs::path outPath = captureDirectory / "stdout";
  const fs::path errPath = captureDirectory / "stderr";
  const CommandVectors vectors(args, "C");

  const pid_t pid = fork();
  if (pid == 0) {
    const int in = input >= 0 ? input : open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
      _exit(127);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // The test's own handlers and mask are not the command's business.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int s : {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
    if (inChild) inChild();
    execve(vectors.Argv()[0], vectors.Argv(), vectors.Envp());
    _exit(127);
  }
  return pid;
}

/// The names of a directory's entries that end in ".tmp".
inline std::vector<std::string> TemporaryNames(const fs::path& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(directory)) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".tmp")) names.push_back(name);
  }
  return names;
}

/// Watches a directory for the command's temporary files.
class TemporaryFileWatch {
 public:
  explicit TemporaryFileWatch(const fs::path& directory)
      : directory_(directory), fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ < 0 || inotify_add_watch(fd_, directory.c_str(), IN_CREATE) < 0) {
      ADD_FAILURE() << "no inotify watch on " << directory;
    }
  }
  ~TemporaryFileWatch() {
    if (fd_ >= 0) close(fd_);
  }
  TemporaryFileWatch(const TemporaryFileWatch&) = delete;
  TemporaryFileWatch& operator=(const TemporaryFileWatch&) = delete;

  /// Waits until the process creates a temporary file here and stops it (SIGSTOP) while
  /// the file exists: true, with the process stopped. False when the process ended first;
  /// `status` then holds its wait status. A file that is gone again by the time the
  /// process has stopped is let pass, and the next one waited for.
  bool StopWhileTemporaryFileExists(pid_t pid, int& status) {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      // The wait is bounded only so that the end of the process is noticed; nothing here
      // depends on how long anything takes.
      poll(&p, 1, 10);
      bool created = false;
      alignas(inotify_event) char events[4096];
      for (ssize_t got; (got = read(fd_, events, sizeof events)) > 0;) {
        for (char* at = events; at < events + got;) {
          const auto* e = reinterpret_cast<const inotify_event*>(at);
          if (e->len > 0 && std::string(e->name).ends_with(".tmp")) created = true;
          at += sizeof(inotify_event) + e->len;
        }
      }
      if (created) {
        kill(pid, SIGSTOP);
        if (waitpid(pid, &status, WUNTRACED) != pid) return false;
        if (!WIFSTOPPED(status)) return false;
        if (!TemporaryNames(directory_).empty()) return true;
        kill(pid, SIGCONT);
      }
      if (waitpid(pid, &status, WNOHANG) == pid) return false;
    }
  }

 private:
  fs::path directory_;
  int fd_;
};

/// Waits for the process to end; its wait status.
inline int WaitForEnd(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

}  // namespace solar::test
