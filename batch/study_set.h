#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "batch/study_parameter.h"

namespace solar {

/// One parameter set of a study, or the one run of the batch command.
struct StudySet {
  std::size_t index = 0;  ///< 0-based place in the output
  std::size_t line = 0;   ///< the table line it came from; 0 for a set of no table
  std::string name;
  /// Either texts to read, one per StudyParameters() in that order (none for a parameter
  /// that keeps its default) ...
  std::vector<std::optional<std::string>> texts;
  /// ... or the numbers themselves (a --vary set).
  std::optional<RunInputs> values;
  std::vector<std::string> carried;  ///< a table's other fields
  /// The field of a table's solver column ("exact" or "stepping"; blank for the command's).
  std::optional<std::string> solver;
  /// Set when the row itself is broken (a field too many or too few): an error row that
  /// runs nothing. Its texts are then empty, but present for the parameters its table has.
  std::string problem;
};

}  // namespace solar
