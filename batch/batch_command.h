#pragma once
// The headless measurement command: one run from five parameter texts given on the command
// line, or a parameter study of many runs, for scripts and end-to-end tests.

#include <atomic>
#include <iosfwd>

namespace solar {

/// Exit statuses of the batch command.
inline constexpr int kBatchSuccess = 0;
inline constexpr int kBatchRunError = 1;       ///< a run ended with an error
inline constexpr int kBatchUsageError = 2;     ///< the command line itself is wrong
inline constexpr int kBatchInterrupted = 130;  ///< a study stopped by Ctrl+C (128 + SIGINT)
/// Standard output's reader has gone (EPIPE), as a process killed by SIGPIPE (128 + 13) ends;
/// nothing is said. The process itself then ends by that signal (EndAsBrokenPipe).
inline constexpr int kBatchBrokenPipe = 141;

/// What the command reads and writes besides its arguments.
struct BatchStreams {
  std::istream& in;             ///< a `--table -`
  std::ostream& out;            ///< results, rows, `--points -`
  std::ostream& err;            ///< messages, the progress line
  bool errIsTerminal = false;   ///< show a study's progress line on `err`
  bool outIsTerminal = false;   ///< the rows go to that same terminal
  bool catchInterrupt = false;  ///< let Ctrl+C stop a study cleanly
};

/// `solar-iv-measure [OPTIONS] S Jo Jph Rs Rsh` and the studies of `--table` and `--vary`;
/// see ParseBatchOptions and the --help text. Returns the exit status. Leaves the decimal
/// separator as the caller set it. Writing to `out` is checked as writing a file is: a write
/// or flush that fails gives status 1 and a message with the system's reason on `err`.
int RunBatchCommand(int argc, const char* const* argv, const BatchStreams& streams);

/// The same, with standard input and no terminal.
int RunBatchCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace solar
