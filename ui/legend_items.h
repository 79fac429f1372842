#pragma once

#include <qcustomplot.h>

#include <QString>

namespace solar {

/// A line of text in a chart's legend, beside the entries of its series: what the legend
/// leaves out ("ほか 5 回の実行 (1–5)"). Drawn in the legend's font and text colour,
/// indented as far as the entries' text, so that it reads as one more line of the list.
class LegendNote final : public QCPAbstractLegendItem {
  Q_OBJECT

 public:
  LegendNote(QCPLegend* legend, const QString& text);
  QString Text() const { return text_; }

 protected:
  void draw(QCPPainter* painter) override;
  QSize minimumOuterSizeHint() const override;

 private:
  QString text_;
};

/// A series' legend entry as QCustomPlot draws one, its icon and its name, but the name
/// set on two lines, broken at the blank before " Rs=" (a run's name: "7: S=0.5 Jo=1E-12
/// Jph=0.01" over "Rs=10 Rsh=50000 n=1.2 T=320"); a name without it stays on one line. A
/// narrow legend leaves the plot area room where it has to stand beside it.
class TwoLineLegendItem final : public QCPPlottableLegendItem {
  Q_OBJECT

 public:
  TwoLineLegendItem(QCPLegend* legend, QCPAbstractPlottable* plottable);
  /// The name as the entry sets it.
  QString Text() const;

 protected:
  void draw(QCPPainter* painter) override;
  QSize minimumOuterSizeHint() const override;
};

}  // namespace solar
