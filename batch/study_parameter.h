#pragma once
// The inputs a study may set by name, in a table's columns or with --vary. A new setting
// of the model becomes a column by one more row in the table of StudyParameters().

#include <span>
#include <string_view>

#include "core/cell_parameters.h"
#include "core/model_constants.h"
#include "core/second_diode.h"

namespace solar {

/// Everything one run of a study takes in as numbers.
struct RunInputs {
  CellParameters cell;
  ModelConstants constants;  ///< n and T may differ per set; the rest is the command's
  SecondDiode secondDiode;   ///< Jo2 and n2 of the double-diode model, which may differ per set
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

/// Every parameter of the model, in the order a run reads them and a row writes them: the
/// double-diode model's has Jo2 and n2 after the single-diode model's, among the settings.
std::span<const StudyParameter> StudyParameters(DiodeModel model = DiodeModel::Single);

/// The model's parameter of exactly that name, or nullptr.
const StudyParameter* FindStudyParameter(std::string_view name,
                                         DiodeModel model = DiodeModel::Single);

}  // namespace solar
