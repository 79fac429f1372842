// solar-iv-measure: one measurement run from the command line; see RunBatchCommand.

#include <iostream>

#include "measure/batch_command.h"

int main(int argc, char** argv) {
  solar::UseEnvironmentDecimalSeparator();
  return solar::RunBatchCommand(argc, argv, std::cout, std::cerr);
}
