#include "measure/measurement_run.h"

#include <utility>

#include "core/cell_model.h"
#include "core/math_error_report.h"
#include "core/no_operating_point.h"
#include "measure/number_text.h"
#include "measure/plot_sink.h"
#include "measure/result_sink.h"
#include "measure/result_values.h"

namespace solar {

MeasurementRun::MeasurementRun(MeasurementListing& listing, PlotSink* plot, ResultSink* results,
                               std::optional<std::string> listingFileName, SearchMethod method)
    : listing_(&listing),
      plot_(plot),
      results_(results),
      listingFileName_(std::move(listingFileName)),
      sweep_(method) {}

MeasurementRun::MeasurementRun(PlotSink* plot, ResultSink* results, SearchMethod method)
    : listing_(nullptr), plot_(plot), results_(results), sweep_(method) {}

void MeasurementRun::SetSettings(const RunSettings& settings) {
  CheckRunSettings(settings);
  settings_ = settings;
}

// The steps run in a fixed order because an error ends the run where it arises: what a
// failed run leaves (lines, points, result texts, the file) is decided by this order.
ResultTexts MeasurementRun::Execute(std::string_view S, std::string_view Jo, std::string_view Jph,
                                    std::string_view Rs, std::string_view Rsh) {
  // Each parameter is stored as soon as its text is read, before the next one is looked at.
  parameters_.S = ParseReal(S);
  parameters_.Jo = ParseReal(Jo);
  parameters_.Jph = ParseReal(Jph);
  parameters_.Rs = ParseReal(Rs);
  parameters_.Rsh = ParseReal(Rsh);
  return Execute(parameters_);
}

ResultTexts MeasurementRun::Execute(const CellParameters& parameters) {
  parameters_ = parameters;
  const CellModel model(parameters_, settings_.constants, settings_.ModelSecondDiode());
  tracking_.StartRun();
  if (listedPoints_ != nullptr) listedPoints_->clear();

  // One box for the whole run, shown at its first overflow: a run can owe billions.
  mathErrorReports_ = 0;
  MathErrorReportScope reports;
  try {
    if (settings_.solver == Solver::Exact) {
      exactSweep_.Run(model, *this, settings_.sweep);
    } else {
      sweep_.Run(model, *this, settings_.sweep);
    }
  } catch (const ENoOperatingPoint& e) {
    mathErrorReports_ = reports.Reports();
    // core/ names the voltage in its shortest form; the user reads it as the listing
    // writes voltages.
    throw ENoOperatingPoint(e.Voltage(), FormatReal(e.Voltage()));
  } catch (...) {
    mathErrorReports_ = reports.Reports();
    throw;
  }
  mathErrorReports_ = reports.Reports();

  figures_ = tracking_.ComputeFigures(model);

  const ResultTexts texts = ResultTextsOf(ResultValuesOf(figures_));
  if (results_ != nullptr) results_->ShowResults(texts);

  if (listing_ != nullptr && listingFileName_) listing_->Save(*listingFileName_);
  return texts;
}

void MeasurementRun::OnStartingPoint(const IvPoint& point) {
  if (plot_ != nullptr) plot_->AddPoint(point.V, point.I);
}

void MeasurementRun::OnListedPoint(const IvPoint& point) {
  if (listing_ != nullptr)
    listing_->AppendLine(FormatReal(point.V) + "     " + FormatReal(point.I));
  if (plot_ != nullptr) plot_->AddPoint(point.V, point.I);
  if (listedPoints_ != nullptr) listedPoints_->push_back(point);
  tracking_.TrackPoint(point);
}

}  // namespace solar
