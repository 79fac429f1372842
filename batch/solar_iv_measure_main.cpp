// solar-iv-measure: measurement runs from the command line; see RunBatchCommand.

#include <unistd.h>

#include <iostream>

#include "batch/batch_command.h"
#include "batch/fatal_signal_cleanup.h"
#include "batch/standard_descriptors.h"
#include "measure/locale_decimal_separator.h"

int main(int argc, char** argv) {
  solar::ReserveStandardDescriptors();
  // Before any thread starts, so that every thread's signals find the handlers.
  const solar::FatalSignalCleanup cleanup;
  // Written here once, before any study thread starts; only read from then on.
  solar::UseEnvironmentDecimalSeparator();
  const solar::BatchStreams streams{
      std::cin, std::cout, std::cerr, isatty(STDERR_FILENO) == 1, isatty(STDOUT_FILENO) == 1, true};
  const int status = solar::RunBatchCommand(argc, argv, streams);
  if (status == solar::kBatchBrokenPipe) solar::EndAsBrokenPipe();
  return status;
}
