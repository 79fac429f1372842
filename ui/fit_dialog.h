#pragma once

#include <QDialog>

#include "curve/fitted_cell.h"
#include "curve/measured_curve.h"
#include "fit/cell_fit.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QString;

namespace solar {

class ResidualPlot;

/// The "フィット" dialog: the fitted parameters with their standard errors and bounds, the
/// RMSE, the largest residual, the counts of the fit and the curve's warnings, a plot of
/// the residuals against V, and a button that hands the fitted cell's texts to the window.
/// Numbers show with the window's decimal separator.
class FitDialog final : public QDialog {
  Q_OBJECT

 public:
  FitDialog(const MeasuredCurve& curve, const CellFit& fit, FittedCellTexts texts,
            QWidget* parent = nullptr);

  const FittedCellTexts& Texts() const { return texts_; }
  /// Whether n was fitted rather than given, so that the window takes it into its settings.
  bool NFitted() const { return nFitted_; }

  ResidualPlot* Residuals = nullptr;
  QLabel* Notes = nullptr;  ///< the stand-in Rsh and the warnings; hidden when there are none
  QPushButton *ButtonApply = nullptr, *ButtonClose = nullptr;

 signals:
  /// The apply button: the five texts for Edit1 to Edit5 and, when `nFitted`, the n text
  /// for the settings.
  void fitApplied(const solar::FittedCellTexts& texts, bool nFitted);

 private slots:
  void apply();

 private:
  void createParameters(const CellFit& fit);
  void createSummary(const MeasuredCurve& curve, const CellFit& fit);
  void createNotes(const MeasuredCurve& curve, const CellFit& fit);
  void createButtons();
  void addRow(int row, const char* name, const FittedParameter& parameter, const QString& value,
              const char* unit);

  FittedCellTexts texts_;
  bool nFitted_ = false;
  QGridLayout* grid_ = nullptr;
};

/// A number shown to three significant digits, in FormatReal's form with the shared decimal
/// separator ("1.23E-5", "0.0123"): enough for an error or a residual.
QString ShortNumberText(double x);

}  // namespace solar
