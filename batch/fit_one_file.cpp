#include "batch/fit_one_file.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>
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

/// Three significant digits, as the warnings give values.
std::string Brief(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", x);
  return text;
}

/// Whether two fits of one parameter differ beyond three of their joint standard errors;
/// never where an error is unknown.
bool Differ(const FittedParameter& a, const FittedParameter& b, bool logarithmic) {
  if (!a.stdError || !b.stdError || a.bound != b.bound || a.fixed || b.fixed) return false;
  if (logarithmic) {
    if (!(a.value > 0) || !(b.value > 0)) return false;
    const double ea = *a.stdError / a.value, eb = *b.stdError / b.value;
    return std::fabs(std::log(a.value / b.value)) > 3 * std::hypot(ea, eb);
  }
  return std::fabs(a.value - b.value) > 3 * std::hypot(*a.stdError, *b.stdError);
}

/// Where a file holds several sweeps (forward and reverse), each other sweep is fitted as
/// the chosen one was; one whose parameters differ beyond their errors shows hysteresis.
void CompareSweeps(const MeasuredCurve& curve, const CellFit& fit, const FitOptions& options,
                   std::vector<std::string>& warnings) {
  for (std::size_t k = 0; k < curve.sweeps.size(); ++k) {
    if (k + 1 == curve.run) continue;
    CellFit other;
    try {
      other = FitCell(curve.sweeps[k], options);
    } catch (const std::exception&) {
      continue;  // a sweep too short or odd to fit tells nothing of the chosen one
    }
    std::string differences;
    auto add = [&](const char* name, const FittedParameter& a, const FittedParameter& b,
                   bool logarithmic, const char* unit) {
      if (!Differ(a, b, logarithmic)) return;
      differences += std::string(differences.empty() ? "" : ", ") + name + " " + Brief(a.value) +
                     unit + " against " + Brief(b.value) + unit;
    };
    add("Jph", fit.Jph, other.Jph, false, " A/cm²");
    add("Jo", fit.Jo, other.Jo, true, " A/cm²");
    add("Rs", fit.Rs, other.Rs, false, " Ω");
    add("Rsh", fit.Rsh, other.Rsh, true, " Ω");
    add("n", fit.n, other.n, false, "");
    if (differences.empty()) continue;
    warnings.push_back(curve.file + ": sweep " + std::to_string(curve.run) + " and sweep " +
                       std::to_string(k + 1) +
                       " differ beyond their errors, so the cell shows hysteresis: " + differences);
  }
}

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
    WarnOfLostDigits(fit, job.fit.S);
    r.warnings.insert(r.warnings.end(), fit.warnings.begin(), fit.warnings.end());
    if (job.secondDiode) {
      r.doubleFit = FitDoubleDiode(curve.points, options, *job.secondDiode);
      if (!job.keepResiduals) std::vector<double>().swap(r.doubleFit->residuals);
    }
    if (curve.runsAreSweeps) CompareSweeps(curve, fit, options, r.warnings);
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
