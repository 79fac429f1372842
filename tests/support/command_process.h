#pragma once
// Starts the built solar-iv-measure as its users do and collects what it writes, so that the
// command's tests see its exit status, its bytes and its files, not the library's calls.

#include <fcntl.h>
#include <gtest/gtest.h>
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
  int status = -1;
  std::string out;
  std::string err;
};

/// Runs the command in the current directory with `args`, the C locale (so that the decimal
/// separator is ".") unless `locale` names another, and `input` as its standard input.
inline Outcome RunCommand(const std::vector<std::string>& args, const fs::path& captureDirectory,
                          const std::string& input = "", const char* locale = "C") {
  const fs::path inPath = captureDirectory / "stdin";
  const fs::path outPath = captureDirectory / "stdout";
  const fs::path errPath = captureDirectory / "stderr";
  WriteBytes(inPath, input);
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "LC_", 3) != 0 && std::strncmp(*e, "LANG", 4) != 0) {
      environment.emplace_back(*e);
    }
  }
  environment.emplace_back(std::string("LC_ALL=") + locale);
  std::vector<char*> argv{const_cast<char*>(SOLAR_IV_MEASURE_COMMAND)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(inPath.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
      _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  Outcome outcome;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    ADD_FAILURE() << "the command did not exit normally";
    return outcome;
  }
  outcome.status = WEXITSTATUS(status);
  outcome.out = ReadBytes(outPath).value_or("");
  outcome.err = ReadBytes(errPath).value_or("");
  return outcome;
}

}  // namespace solar::test
