#include "batch/fit_one_file.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "core/math_error_report.h"
#include "curve/file_read_buffer.h"
#include "curve/fitted_cell.h"
#include "curve/measured_curve_reader.h"
#include "measure/round_trip_number.h"

namespace solar {
namespace {

/// Keeps a run's math-error report for the record: from a worker thread it would cut into
/// the other files' output.
class KeptReport final : public MathErrorReport {
 public:
  void Show(std::string_view text) override { kept.append(text); }
  std::string kept;
};

}  // namespace

FileOutcome FitOneFile(const std::string& file, const FitJob& job) {
  MeasuredCurve curve;
  try {
    if (file == "-" && job.standardInput != nullptr) {
      curve = ReadMeasuredCurve(*job.standardInput, file, job.read);
    } else if (file == "-" && job.in != nullptr) {
      curve = ReadMeasuredCurve(*job.in, file, job.read);
    } else {
      curve = ReadMeasuredCurve(file, job.read);
    }
  } catch (const std::exception& e) {
    FileOutcome outcome;
    outcome.record.file = file;
    outcome.record.error = e.what();
    return outcome;
  }
  FileOutcome outcome = FitCurve(std::move(curve), job);
  outcome.record.file = file;
  return outcome;
}

FileOutcome FitCurve(MeasuredCurve curve, const FitJob& job) {
  FileOutcome outcome;
  FitRecord& r = outcome.record;
  r.file = curve.file;
  try {
    r.points = curve.points.size();
    r.sign = curve.sign;
    r.signDetected = curve.signDetected;
    r.warnings = curve.warnings;
    FitOptions options = job.fit;
    options.dark = curve.dark;  // the reader tells it from the data, noise and all
    CellFit fit = FitCell(curve.points, options);
    // A tiny area divides the fitted currents into densities beyond any double.
    for (const auto& [density, division] :
         {std::pair{fit.Jph.value, "Jph = Iph / S"}, std::pair{fit.Jo.value, "Jo = Io / S"}}) {
      if (!std::isfinite(density)) {
        throw std::runtime_error("the area S " + FormatRoundTrip(job.fit.S) +
                                 " cm² is too small: " + division + " overflows");
      }
    }
    r.warnings.insert(r.warnings.end(), fit.warnings.begin(), fit.warnings.end());
    r.texts = TextsOfFit(fit, curve.points);
    r.settings = SettingsOfFit(fit, curve.points, job.base);
    if (job.sweepGiven) r.settings.sweep = job.base.sweep;
    if (!job.keepResiduals) std::vector<double>().swap(fit.residuals);
    r.fit = std::move(fit);
    if (job.keepListing) {
      // A listing of its own, without the header: the command joins them under one.
      outcome.listing.emplace();
      outcome.listing->SetText({});
    }
    if (r.fit->dark) {
      // A dark cell delivers no power: there are no figures to form and no run to make.
      r.figuresError = kDarkFigures;
      outcome.listing.reset();
      return outcome;
    }
    KeptReport report;
    InstallMathErrorReport(&report);
    const FittedCellRun run = RunFittedCellOf(*r.fit, *r.texts, curve.points, r.settings,
                                              outcome.listing ? &*outcome.listing : nullptr);
    InstallMathErrorReport(nullptr);
    if (!report.kept.empty()) r.warnings.push_back("the fitted cell's run: " + report.kept);
    r.settings = run.settings;
    if (!run.note.empty()) r.warnings.push_back(run.note);
    r.values = run.values;
    r.results = run.texts;
    if (!run.error.empty()) {
      // The fit stands; only its cell's figures could not be formed.
      r.figuresError = "the fitted cell's run: " + run.error;
      r.values.reset();
      r.results.reset();
      outcome.listing.reset();
    }
  } catch (const std::exception& e) {
    InstallMathErrorReport(nullptr);
    r.error = e.what();
    outcome.listing.reset();
  }
  return outcome;
}

}  // namespace solar
