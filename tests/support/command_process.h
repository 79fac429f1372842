#pragma once
// Starts the built solar-iv-measure as its users do and collects what it writes, so that the
// command's tests see its exit status, its bytes and its files, not the library's calls.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_directory.h"

extern char** environ;

namespace solar::test {

struct Outcome {
  int status = -1;  ///< the exit status; -1 when a signal ended the command
  int signal = 0;   ///< the signal that ended the command, or 0
  std::string out;
  std::string err;
};

/// Where the command's standard output goes.
enum class StandardOutput {
  Captured,    ///< a file, read back into Outcome::out
  Full,        ///< /dev/full: every write fails with ENOSPC
  Closed,      ///< no descriptor 1 at all
  BrokenPipe,  ///< a pipe whose reading end is closed: every write fails with EPIPE
};

/// How the command is started, beyond its arguments and input.
struct CommandSetup {
  StandardOutput out = StandardOutput::Captured;
  bool ignoreSigpipe = false;  ///< start it with SIGPIPE ignored, as some parents do
  bool maySignal = false;      ///< a signal may end it (Outcome::signal) without a failure
  /// Captured into this file (relative to the current directory) instead, as a shell's
  /// "> FILE" opens it; read back into Outcome::out.
  std::string outFile = {};
};

/// The argument and environment vectors of the command as execve takes them: `args` after
/// the command's name, and the environment with every LC_ and LANG variable replaced by
/// LC_ALL=`locale`. The vectors point into the strings held here.
class CommandVectors {
 public:
  CommandVectors(const std::vector<std::string>& args, const char* locale) : arguments_(args) {
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "LC_", 3) != 0 && std::strncmp(*e, "LANG", 4) != 0) {
        environment_.emplace_back(*e);
      }
    }
    environment_.emplace_back(std::string("LC_ALL=") + locale);
    argv_.push_back(const_cast<char*>(SOLAR_IV_MEASURE_COMMAND));
    for (std::string& a : arguments_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    for (std::string& e : environment_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
  }
  CommandVectors(const CommandVectors&) = delete;
  CommandVectors& operator=(const CommandVectors&) = delete;

  char* const* Argv() const { return argv_.data(); }
  char* const* Envp() const { return envp_.data(); }

 private:
  std::vector<std::string> arguments_;
  std::vector<std::string> environment_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

/// Runs the command in the current directory with `args`, the C locale (so that the decimal
/// separator is ".") unless `locale` names another, `input` as its standard input and its
/// standard output where `setup` says.
inline Outcome RunCommand(const std::vector<std::string>& args, const fs::path& captureDirectory,
                          const std::string& input = "", const char* locale = "C",
                          const CommandSetup& setup = {}) {
  const fs::path inPath = captureDirectory / "stdin";
  const fs::path outPath =
      setup.outFile.empty() ? captureDirectory / "stdout" : fs::absolute(setup.outFile);
  const fs::path errPath = captureDirectory / "stderr";
  WriteBytes(inPath, input);
  const CommandVectors vectors(args, locale);

  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(inPath.c_str(), O_RDONLY);
    int out = -1;
    switch (setup.out) {
      case StandardOutput::Captured:
        out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        break;
      case StandardOutput::Full:
        out = open("/dev/full", O_WRONLY);
        break;
      case StandardOutput::Closed:
        out = dup(in);  // any descriptor; closed below
        break;
      case StandardOutput::BrokenPipe: {
        int ends[2];
        if (pipe(ends) != 0) _exit(127);
        close(ends[0]);
        out = ends[1];
        break;
      }
    }
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
      _exit(127);
    if (setup.out == StandardOutput::Closed) close(1);
    // As a shell starts it, whatever this test process does with SIGPIPE.
    signal(SIGPIPE, setup.ignoreSigpipe ? SIG_IGN : SIG_DFL);
    execve(vectors.Argv()[0], vectors.Argv(), vectors.Envp());
    _exit(127);
  }
  Outcome outcome;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) {
    ADD_FAILURE() << "the command could not be started";
    return outcome;
  }
  if (WIFSIGNALED(status) && setup.maySignal) {
    outcome.signal = WTERMSIG(status);
  } else if (!WIFEXITED(status)) {
    ADD_FAILURE() << "the command did not exit normally";
    return outcome;
  } else {
    outcome.status = WEXITSTATUS(status);
  }
  if (setup.out == StandardOutput::Captured) outcome.out = ReadBytes(outPath).value_or("");
  outcome.err = ReadBytes(errPath).value_or("");
  return outcome;
}

}  // namespace solar::test
