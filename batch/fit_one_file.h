#pragma once
// The work of --fit on one measured curve: read, fitted, and the fitted cell run, all of it
// ending in one record. The command fits its files with it; the Python module its curves.

#include <iosfwd>
#include <optional>
#include <string>

#include "batch/fit_record.h"
#include "core/run_settings.h"
#include "curve/measured_curve.h"
#include "fit/cell_fit.h"
#include "measure/measurement_listing.h"

namespace solar {

class FileReadBuffer;

/// What every curve's work shares.
struct FitJob {
  CurveReadOptions read;
  FitOptions fit;
  RunSettings base;  ///< T, k, q, Pin and perhaps a sweep for every fitted cell
  bool sweepGiven = false;
  std::istream* in = nullptr;  ///< for a file named "-"
  /// For "-" instead of `in` where that is the process's own standard input: read through
  /// its descriptor, a failed read is the record's error with the system's reason.
  FileReadBuffer* standardInput = nullptr;
  bool keepListing = false;
  /// Whether the record's fit keeps every point's residual; the command's records keep
  /// only their summary.
  bool keepResiduals = false;
  /// --model double: the double-diode fit beside the single-diode one, compared.
  std::optional<DoubleDiodeOptions> secondDiode;
};

struct FileOutcome {
  FitRecord record;
  std::optional<MeasurementListing> listing;  ///< the fitted cell's run, without the header
};

/// Reads the file (`job.standardInput` or `job.in` for "-") and fits it as FitCurve does. Never
/// throws: every error becomes the record's.
FileOutcome FitOneFile(const std::string& file, const FitJob& job);

/// Fits a curve already read and runs the fitted cell, its math-error report a warning of
/// the record. Never throws: every error becomes the record's.
FileOutcome FitCurve(MeasuredCurve curve, const FitJob& job);

}  // namespace solar
