#pragma once

#include <QDialog>
#include <optional>
#include <string>

#include "core/run_settings.h"
#include "curve/fitted_cell.h"
#include "curve/measured_curve.h"
#include "fit/cell_fit.h"
#include "fit/double_diode_fit.h"
#include "measure/result_values.h"
#include "ui/measured_figures.h"
#include "ui/residual_plot.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QString;

namespace solar {

/// The "フィット" dialog: the fitted parameters with their standard errors and bounds, the
/// RMSE, the largest residual, the counts of the fit and the curve's warnings, a plot of
/// the residuals against V, and a button that hands the fitted cell's texts and settings to
/// the window. Numbers show with the window's decimal separator.
class FitDialog final : public QDialog {
  Q_OBJECT

 public:
  /// `settings`: what the runs take with the fitted texts, the fitted n and a sweep that
  /// reaches over the curve; a sweep other than the default one is named in the notes, as
  /// is `settingsNote`, what the settings cost where the first ones could not run the cell.
  /// `dots`: the residual plot's dots of the curve and the fit, where they were made
  /// beforehand (ResidualDotsOf), as the fit of a long curve does off the window's thread.
  /// `doubleFit`: the double-diode fit of the same points, shown below the single fit's
  /// values with its parameters, RMSE and the comparison of the two models; the button
  /// still hands on the single-diode cell.
  FitDialog(const MeasuredCurve& curve, const CellFit& fit, FittedCellTexts texts,
            RunSettings settings, const std::string& settingsNote = {}, QWidget* parent = nullptr,
            std::optional<ResidualDots> dots = std::nullopt,
            const DoubleDiodeFit* doubleFit = nullptr);

  const FittedCellTexts& Texts() const { return texts_; }
  const RunSettings& Settings() const { return settings_; }

  /// The fitted cell's own figures, as a run of it gives them, beside the measured curve's.
  void SetFittedFigures(const ResultValues& values);

  /// The whole table as tab-separated text, one row a line: each parameter with its full
  /// value, standard error, unit and note, then the RMSE and the largest residual, then each
  /// figure of the measured curve and of the fitted cell. 表をコピー and Ctrl+C put it on
  /// the clipboard.
  QString TableText() const;

  ResidualPlot* Residuals = nullptr;
  /// The stand-in Rsh, the sweep and the warnings; hidden when there is none of them.
  QLabel* Notes = nullptr;
  QPushButton *ButtonApply = nullptr, *ButtonClose = nullptr, *ButtonCopy = nullptr;

 signals:
  /// The apply button: the five texts for Edit1 to Edit5 and the settings for the runs.
  void fitApplied(const solar::FittedCellTexts& texts, const solar::RunSettings& settings);

 private slots:
  void apply();
  void copyTable();

 private:
  void createParameters(const CellFit& fit);
  void createSummary(const MeasuredCurve& curve, const CellFit& fit);
  void createNotes(const MeasuredCurve& curve, const CellFit& fit, const std::string& settingsNote);
  void createButtons();
  void createFigures(const MeasuredCurve& curve);
  void createDoubleDiode(const DoubleDiodeFit& fit);
  void addRow(int row, const char* name, const FittedParameter& parameter, const QString& value,
              const char* unit);
  void addRow(QGridLayout* grid, const QString& prefix, int row, const char* name,
              const FittedParameter& parameter, const QString& value, const char* unit,
              const QString& note);

  FittedCellTexts texts_;
  RunSettings settings_;
  CellFit fit_;  ///< without its residuals
  QGridLayout* grid_ = nullptr;
  QGridLayout* figures_ = nullptr;
  MeasuredFigures measured_;
  std::optional<ResultValues> fitted_;
  std::optional<DoubleDiodeFit> double_;  ///< without its residuals
};

}  // namespace solar
