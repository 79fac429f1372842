#pragma once
// One run of the measure command, as the module hands it to Python.

#include <pybind11/pybind11.h>

#include <array>
#include <string>
#include <vector>

#include "core/cell_figures.h"
#include "core/iv_point.h"
#include "core/run_settings.h"
#include "measure/result_texts.h"

namespace solar::python {

struct RunResult {
  std::array<std::string, 5> inputs;  ///< the parameter texts as read
  RunSettings settings;
  std::vector<IvPoint> points;  ///< the listed points
  CellFigures figures;
  ResultTexts texts;
  std::string listing;  ///< Memo.txt's bytes: code page 932, CR LF
};

/// One run of a fresh window from the five parameter texts, with the interpreter's lock
/// released. Raises the run's error; a math-error report becomes a RuntimeWarning.
RunResult RunCell(const std::array<std::string, 5>& texts, const RunSettings& settings);

/// What solar_iv.Run holds of a result: V, I, P, values (the seven figures in the batch
/// command's units), texts, settings, parameters and listing (bytes).
pybind11::dict RunState(RunResult result);

/// The settings as Python sees them: n, T, k, q, Pin, sweep, si_constants and solver.
pybind11::dict SettingsDict(const RunSettings& settings);

}  // namespace solar::python
