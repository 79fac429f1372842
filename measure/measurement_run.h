#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_figures.h"
#include "core/cell_parameters.h"
#include "core/exact_sweep.h"
#include "core/figure_tracking.h"
#include "core/run_settings.h"
#include "core/sweep_sink.h"
#include "core/voltage_sweep.h"
#include "measure/measurement_listing.h"
#include "measure/result_texts.h"

namespace solar {

class PlotSink;
class ResultSink;

/// What the measure button does: from the five parameter texts to the listing, the plotted
/// points, the seven result texts and the listing file. Lives as long as the window; the
/// figure tracking keeps its state between runs.
class MeasurementRun final : private SweepSink {
 public:
  /// Neither sink is owned and either may be nullptr. The listing must outlive the run.
  /// Without a file name (std::nullopt) the listing is kept but never saved.
  MeasurementRun(MeasurementListing& listing, PlotSink* plot, ResultSink* results,
                 std::optional<std::string> listingFileName = std::string(kListingFileName),
                 SearchMethod method = SearchMethod::Fast);

  /// A run that lists nothing and saves no file: a set of a study that keeps no listing,
  /// spared the 2,400 number texts a listing costs.
  MeasurementRun(PlotSink* plot, ResultSink* results, SearchMethod method = SearchMethod::Fast);

  /// One run with the texts of S [cm²], Jo [A/cm²], Jph [A/cm²], Rs [Ω] and Rsh [Ω].
  /// Raises the first error of any step; what the earlier steps did stays.
  ResultTexts Execute(std::string_view S, std::string_view Jo, std::string_view Jph,
                      std::string_view Rs, std::string_view Rsh);

  /// The model constants and the voltage grid of the runs from now on. Raises ESettingError
  /// for a setting outside its rule (CheckRunSettings) and keeps the settings it had.
  void SetSettings(const RunSettings& settings);
  const RunSettings& Settings() const { return settings_; }

  /// The same run from parameters already read: every step after the texts'.
  ResultTexts Execute(const CellParameters& parameters);

  /// Every listed point of each later run is appended here (cleared as a run starts);
  /// nullptr for none. Not owned.
  void StoreListedPoints(std::vector<IvPoint>* points) { listedPoints_ = points; }

  const CellParameters& Parameters() const { return parameters_; }
  const FigureTracking& Tracking() const { return tracking_; }
  const CellFigures& Figures() const { return figures_; }
  /// Model evaluations of the last run's sweep (residual evaluations with the exact solver).
  std::uint64_t Evaluations() const {
    return settings_.solver == Solver::Exact ? exactSweep_.Evaluations() : sweep_.Evaluations();
  }
  /// Math-error reports the last run's sweep made, before they were coalesced into one.
  std::uint64_t MathErrorReports() const { return mathErrorReports_; }

 private:
  void OnStartingPoint(const IvPoint& point) override;
  void OnListedPoint(const IvPoint& point) override;

  MeasurementListing* listing_;
  PlotSink* plot_;
  ResultSink* results_;
  std::optional<std::string> listingFileName_;
  std::vector<IvPoint>* listedPoints_ = nullptr;
  RunSettings settings_;  ///< always valid: only SetSettings changes it
  CellParameters parameters_;
  FigureTracking tracking_;
  CellFigures figures_;
  VoltageSweep sweep_;
  ExactSweep exactSweep_;
  std::uint64_t mathErrorReports_ = 0;
};

}  // namespace solar
