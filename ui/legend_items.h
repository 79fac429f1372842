#pragma once

#include <qcustomplot.h>

#include <QString>

namespace solar {

/// A series' legend entry as QCustomPlot draws one, its icon and its name, but the name
/// set on two lines, broken at the blank before " Rs=" (a run's name: "7: S=0.5 Jo=1E-12
/// Jph=0.01" over "Rs=10 Rsh=50000 n=1.2 T=320"); a name without it stays on one line. A
/// narrow legend leaves the plot area room where it has to stand beside it.
class TwoLineLegendItem final : public QCPPlottableLegendItem {
  Q_OBJECT

 public:
  TwoLineLegendItem(QCPLegend* legend, QCPAbstractPlottable* plottable);
  /// An entry that sets `text` on one line in place of the series' name.
  TwoLineLegendItem(QCPLegend* legend, QCPAbstractPlottable* plottable, const QString& text);
  /// The name as the entry sets it.
  QString Text() const;

 protected:
  void draw(QCPPainter* painter) override;
  QSize minimumOuterSizeHint() const override;

 private:
  QString text_;  ///< set in place of the series' name unless empty
};

}  // namespace solar
