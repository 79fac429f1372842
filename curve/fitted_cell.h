#pragma once
// What a user does with a fit: the five parameter texts the window's fields and the batch
// command take, the settings they run with, and the seven figures of the fitted cell.

#include <optional>
#include <span>
#include <string>

#include "core/iv_point.h"
#include "core/run_settings.h"
#include "fit/cell_fit.h"
#include "measure/result_texts.h"
#include "measure/result_values.h"

namespace solar {

class MeasurementListing;

/// The fitted cell as texts, by FormatReal with the shared decimal separator: pasted into
/// Edit1 to Edit5, or passed to solar-iv-measure, they run the fitted cell.
struct FittedCellTexts {
  std::string S, Jo, Jph, Rs, Rsh;
  std::string n;  ///< FormatReal with "." as settings are read; the fitted or fixed n
  /// Rsh lies at infinity, which has no text: `Rsh` then holds a value whose shunt current
  /// is negligible at every measured point, and the report says so.
  bool shuntStandIn = false;
};

FittedCellTexts TextsOfFit(const CellFit& fit, std::span<const IvPoint> measured);

/// Puts in front of the fit's warnings one for each density (Jph, Jo) that the area
/// `areaCm2` [cm²] divides below the normal doubles: a subnormal density has lost digits,
/// so the figures shown are not the fit's. Every front end calls it after the fit.
void WarnOfLostDigits(CellFit& fit, double areaCm2);

/// The settings the fitted cell runs with: `base` (T, k, q, Pin) with the fit's n, and a
/// sweep that covers the measured voltages, below 0 V and beyond the open-circuit voltage,
/// so that all seven figures can be formed. The default sweep wherever that covers them.
RunSettings SettingsOfFit(const CellFit& fit, std::span<const IvPoint> measured,
                          const RunSettings& base);

/// The seven figures of the fitted cell: a normal run of the texts (read as the window
/// reads them) with those settings. The listing, when given, receives the run's lines as
/// the window's would. Holds the run's error instead where it ends with one, in English
/// like the rest of the fit's report.
struct FittedCellRun {
  std::optional<ResultValues> values;
  std::optional<ResultTexts> texts;
  std::string error;
  /// The settings of the run that gave the figures (or of the last one tried), and what it
  /// took to get them where the first settings did not (RunFittedCellOf).
  RunSettings settings;
  std::string note;
};

FittedCellRun RunFittedCell(const FittedCellTexts& texts, const RunSettings& settings,
                            MeasurementListing* listing = nullptr);

/// The fitted cell's figures as a product of the fit, which never fails it: a run with
/// `settings`; where the stepping search cannot run the default grid, one over a grid
/// around the curve and the fitted Voc; where the stepping search still cannot, the exact
/// solver, on the same grid. `error` stays only where no run could form the figures. The
/// listing, when given, holds the lines of the run that gave them, or none.
FittedCellRun RunFittedCellOf(const CellFit& fit, const FittedCellTexts& texts,
                              std::span<const IvPoint> measured, const RunSettings& settings,
                              MeasurementListing* listing = nullptr);

}  // namespace solar
