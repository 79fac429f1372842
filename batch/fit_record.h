#pragma once
// What the fit of one measured curve leaves for a reader or a script: the parameters with
// their errors and bounds, the residuals' size, the fitted cell's figures, texts and the
// command line that runs it, as a text report, a CSV row or a JSON object.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_settings.h"
#include "curve/fitted_cell.h"
#include "curve/measured_curve.h"
#include "fit/cell_fit.h"
#include "fit/double_diode_fit.h"
#include "measure/result_texts.h"
#include "measure/result_values.h"

namespace solar {

struct FitRecord {
  std::string file;  ///< as given
  std::size_t points = 0;
  std::optional<CurrentSign> sign;  ///< once the file was read
  bool signDetected = true;
  std::optional<CellFit> fit;               ///< once the fit succeeded
  std::optional<DoubleDiodeFit> doubleFit;  ///< with --model double, once it succeeded
  std::optional<FittedCellTexts> texts;     ///< the fitted cell's texts
  RunSettings settings;                     ///< the fitted cell's run settings
  std::optional<ResultValues> values;       ///< the fitted cell's figures
  std::optional<ResultTexts> results;       ///< the same as the result fields show them
  std::vector<std::string> warnings;        ///< of the reader, the fit and the run
  std::string error;                        ///< what ended the file's work; empty for none
  /// Why the figures are missing though the fit stands (a dark curve, a fitted cell that
  /// no run could form them for); empty where they are there or the fit failed.
  std::string figuresError;
};

/// The reason a dark curve's record has no figures.
inline constexpr const char* kDarkFigures = "a dark curve: the cell delivers no power";

/// The loss's name as --loss takes it: "linear", "soft-l1", "cauchy" or "huber".
std::string_view LossName(FitLoss loss);

/// The command line that runs the fitted cell: "solar-iv-measure --n N [--T K]
/// [--si-constants] [--Pin P] [--sweep FROM:TO:STEP] [--solver exact] S Jo Jph Rs Rsh", settings
/// numbers with "." as the command reads them, the texts as they are.
std::string FittedCellCommand(const FittedCellTexts& texts, const RunSettings& settings);

/// A readable report of one file, several lines, LF-ended.
std::string FitReport(const FitRecord& record);

/// The CSV header line and one row per file, LF-ended; empty fields where a value is missing.
std::string FitCsvHeader();
void AppendFitCsvRow(std::string& text, const FitRecord& record);

/// One JSON object on one line, LF-ended.
std::string FitJsonLine(const FitRecord& record);

}  // namespace solar
