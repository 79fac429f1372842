#pragma once
// The inputs a study may set by name, in a table's columns or with --vary. A new setting
// of the model becomes a column by one more row in the table of StudyParameters().

#include <span>
#include <string_view>

#include "core/cell_parameters.h"
#include "core/model_constants.h"

namespace solar {

/// Everything one run of a study takes in as numbers.
struct RunInputs {
  CellParameters cell;
  ModelConstants constants;  ///< n and T may differ per set; the rest is the command's
};

struct StudyParameter {
  std::string_view name;  ///< the column's and --vary's name, as the window labels it
  std::string_view unit;  ///< for the help text
  bool required;          ///< a table must have the column
  void (*set)(RunInputs& inputs, double value);
  double (*get)(const RunInputs& inputs);
  /// A model setting rather than a cell parameter: written among the settings, and only
  /// where the output names them.
  bool setting = false;
};

/// Every parameter, in the order a run reads them and a row writes them.
std::span<const StudyParameter> StudyParameters();

/// The parameter of exactly that name, or nullptr.
const StudyParameter* FindStudyParameter(std::string_view name);

}  // namespace solar
