// Many studies on many threads, each ended by a real fatal signal at a moment chosen at
// random from the study's progress (how many set files it has written), never from a
// clock: whatever the saves were doing, no temporary file may outlive the process.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/command_process.h"
#include "support/scratch_directory.h"
#include "support/signalled_command.h"

namespace solar {
namespace {

namespace fs = std::filesystem;

/// Entries of `directory`: set files and temporary files alike.
std::size_t EntryCount(const char* directory) {
  std::size_t count = 0;
  if (DIR* d = opendir(directory)) {
    while (const dirent* e = readdir(d)) {
      if (e->d_name[0] != '.' || (e->d_name[1] != '\0' && e->d_name[1] != '.')) ++count;
    }
    closedir(d);
  }
  return count;
}

struct StressCase {
  const char* why;
  std::vector<int> signals;  ///< sent one after the other
};

/// One study into `directory`, ended by `c`'s signals once it has written a number of
/// set files drawn from `random`. Adds the temporary files it leaves to `leftovers` and
/// counts an ending by the signal in `signalled`.
void KillOneStudy(const StressCase& c, const std::string& directory, std::mt19937& random,
                  std::size_t& leftovers, int& signalled) {
  fs::remove_all(directory);
  fs::create_directories(directory);
  const fs::path capture = directory + ".capture";
  fs::create_directories(capture);
  // A short sweep: many small saves, each a chance to be caught in the middle.
  const pid_t pid =
      test::StartCommand({"--table", "t.csv", "--jobs", "64", "--sweep", "-0.2:1:0.01",
                          "--listing-dir", directory, "--points-dir", directory},
                         capture);
  const std::size_t entries = std::uniform_int_distribution<std::size_t>(0, 40)(random);
  int status = 0;
  while (EntryCount(directory.c_str()) < entries) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ADD_FAILURE() << "the study ended before its signal, status " << status;
      return;
    }
    usleep(1000);
  }
  for (std::size_t i = 0; i < c.signals.size(); ++i) {
    // A moment between two signals, so that the second mostly comes as a second rather
    // than merging into the first while it is pending; nothing depends on its length.
    if (i > 0) usleep(2000);
    kill(pid, c.signals[i]);
  }
  status = test::WaitForEnd(pid);
  // Two Ctrl+C that arrive as one are a request to stop, which ends the study with its own
  // status; every other ending is by the signal.
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), c.signals.back()) << c.why;
    ++signalled;
  } else {
    EXPECT_EQ(c.signals.size(), 2u) << c.why << ": exit status " << WEXITSTATUS(status);
  }
  leftovers += test::TemporaryNames(directory).size();
}

TEST(SignalStress, NoTemporaryFileOutlivesAStudyKilledOnSixtyFourJobs) {
  const StressCase cases[] = {
      {"SIGTERM", {SIGTERM}},
      {"SIGHUP", {SIGHUP}},
      {"SIGQUIT", {SIGQUIT}},
      {"SIGPIPE", {SIGPIPE}},
      {"a second Ctrl+C", {SIGINT, SIGINT}},
  };
  // 200 studies, 40 for each signal, four at a time; fixed seeds, so that a failure can be
  // run again.
  constexpr int kStudies = 200;
  constexpr int kAtOnce = 4;
  std::string table = "name,S,Jo,Jph,Rs,Rsh\n";
  // More sets than any study gets through before its signal.
  for (int i = 0; i < 1000; ++i) table += "s" + std::to_string(i) + ",0.5,1E-12,0.01,10,50000\n";
  const test::ScratchDirectory scratch;
  test::WriteBytes("t.csv", table);
  std::size_t leftovers[kAtOnce] = {};
  int signalled[kAtOnce] = {};
  std::vector<std::thread> runners;
  for (int t = 0; t < kAtOnce; ++t) {
    runners.emplace_back([&, t] {
      std::mt19937 random(20261217u + static_cast<unsigned>(t));
      for (int study = t; study < kStudies; study += kAtOnce) {
        KillOneStudy(cases[static_cast<std::size_t>(study) % std::size(cases)],
                     "out" + std::to_string(t), random, leftovers[t], signalled[t]);
      }
    });
  }
  for (std::thread& r : runners) r.join();
  std::size_t left = test::TemporaryNames(".").size();
  int byTheSignal = 0;
  for (int t = 0; t < kAtOnce; ++t) {
    left += leftovers[t];
    byTheSignal += signalled[t];
  }
  // Told in the log as well, where a run's figures are read.
  RecordProperty("leftover_temporary_files", static_cast<int>(left));
  RecordProperty("ended_by_their_signal", byTheSignal);
  EXPECT_EQ(left, 0u);
  // Only the studies of a double Ctrl+C may end by the first one's stop.
  EXPECT_GE(byTheSignal, kStudies * 4 / 5);
}

}  // namespace
}  // namespace solar
