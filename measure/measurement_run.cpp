#include "measure/measurement_run.h"

#include <utility>

#include "core/cell_model.h"
#include "core/extended.h"
#include "core/math_error_report.h"
#include "core/no_operating_point.h"
#include "measure/number_text.h"
#include "measure/plot_sink.h"
#include "measure/result_sink.h"

namespace solar {

MeasurementRun::MeasurementRun(MeasurementListing& listing, PlotSink* plot, ResultSink* results,
                               std::string listingFileName, SearchMethod method)
    : listing_(listing),
      plot_(plot),
      results_(results),
      listingFileName_(std::move(listingFileName)),
      sweep_(method) {}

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

  const CellModel model(parameters_, settings_.constants);
  tracking_.StartRun();

  // One box for the whole run, shown at its first overflow: a run can owe billions.
  mathErrorReports_ = 0;
  MathErrorReportScope reports;
  try {
    sweep_.Run(model, *this, settings_.sweep);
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

  ResultTexts texts;
  // Shown in mA and positive for a generating cell; the product keeps its 64-bit
  // significand until it is stored.
  texts.Isc = FormatReal(static_cast<double>(-Extended{figures_.Isc} * 1000));
  texts.Voc = FormatReal(figures_.Voc);
  texts.Pmax = FormatReal(figures_.Pmax);
  texts.FF = FormatReal(figures_.FF);
  texts.Eta = FormatReal(figures_.Eta);
  texts.Roc = FormatReal(figures_.Roc);
  texts.Rsc = FormatReal(figures_.Rsc);
  if (results_ != nullptr) results_->ShowResults(texts);

  listing_.Save(listingFileName_);
  return texts;
}

void MeasurementRun::OnStartingPoint(const IvPoint& point) {
  if (plot_ != nullptr) plot_->AddPoint(point.V, point.I);
}

void MeasurementRun::OnListedPoint(const IvPoint& point) {
  listing_.AppendLine(FormatReal(point.V) + "     " + FormatReal(point.I));
  if (plot_ != nullptr) plot_->AddPoint(point.V, point.I);
  tracking_.TrackPoint(point);
}

}  // namespace solar
