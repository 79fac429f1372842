#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/study_runner.h"
#include "core/run_settings.h"
#include "curve/measured_curve.h"
#include "fit/cell_fit.h"
#include "fit/double_diode_fit.h"

namespace solar {

/// What the batch command's arguments ask for.
struct BatchOptions {
  enum class Action { Run, Help, Version };
  Action action = Action::Run;
  std::string helpText;  ///< for Action::Help

  std::vector<std::string> texts;      ///< the parameter texts S Jo Jph Rs Rsh
  std::optional<RecordFormat> format;  ///< nothing for text, the one-run default
  std::optional<std::string> listing;  ///< one run's listing file
  std::optional<std::string> points;   ///< one run's points file, "-" for standard output

  std::optional<std::string> table;  ///< a study from this table, "-" for standard input
  std::vector<std::string> vary;     ///< a study of these --vary texts
  std::optional<std::string> listingDir;
  std::optional<std::string> pointsDir;
  std::optional<unsigned> jobs;
  /// A study whose output directory another study holds waits for it, instead of refusing.
  bool wait = false;
  bool quiet = false;
  /// --n, --T, --Pin, --sweep, --si-constants and --solver over the defaults; not yet checked
  /// against their rules (CheckRunSettings).
  RunSettings settings;

  /// --fit: the texts name measured curves' files, fitted in their order ("-" for
  /// standard input).
  bool fit = false;
  std::optional<double> area;        ///< --S [cm²], > 0; the fit's area, 1 without it
  std::optional<double> fixedN;      ///< --n with --fit: n is kept, not fitted
  FitLoss loss = FitLoss::Linear;    ///< --loss with --fit
  std::optional<std::size_t> cells;  ///< --cells with --fit: a string of that many cells
  /// --n2 with --fit --model double: n2 held (2 without --n2), or fitted (--n2 free).
  DoubleDiodeOptions secondDiodeFit;
  /// --model auto with --fit: both models fitted, the one the F-test prefers named as kept.
  bool modelAuto = false;
  /// --run, --voltage-column, --current-column, --mA and --sign, for the readers.
  CurveReadOptions curve;

  /// --compare: the texts are the OLD and NEW listing files ("-" for standard input).
  bool compare = false;

  bool IsStudy() const { return table.has_value() || !vary.empty(); }
};

/// Reads the arguments (argv[0] is the command's name). Raises UsageError with the message
/// for a command line that cannot be carried out; the usage lines are not part of it.
///
/// Only the exact option names are options, before a "--": every other argument is a
/// parameter text, so that texts such as "-0.2" or "-.5" need no "--". No number text
/// begins with "--", so an unknown "--name" is a mistyped option.
BatchOptions ParseBatchOptions(int argc, const char* const* argv);

/// The usage lines, for the message of a usage error.
std::string BatchUsage();

}  // namespace solar
