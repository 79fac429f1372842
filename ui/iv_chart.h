#pragma once

#include <qcustomplot.h>

#include <QSharedPointer>

#include "measure/plot_sink.h"
#include "ui/point_store.h"

namespace solar {

class PatternAxisTicker;

/// The I-V chart: one point series of red squares, the voltage on the bottom axis and the
/// current on the left one. It is the window's PlotSink: AddPoint only stores, and the
/// window calls ShowStoredPoints once after a run.
///
/// The bottom axis spans the stored voltages, widened by 5 pixels at each end so that the
/// outermost 9-pixel markers are drawn whole; the left axis is fixed from -0.01 A to
/// 0.001 A. Dragging with the mouse moves the view and the wheel zooms it; a double-click
/// returns to those ranges.
class IvChart final : public QCustomPlot, public PlotSink {
  Q_OBJECT

 public:
  static constexpr double kCurrentAxisMinimum = -0.01;  ///< [A]
  static constexpr double kCurrentAxisMaximum = 0.001;  ///< [A]
  /// Half a marker (4 pixels) plus 1.
  static constexpr int kVoltageAxisWidening = 5;  ///< [pixels] at each end

  explicit IvChart(QWidget* parent = nullptr);

  /// Stores one point (voltage [V] as x, current [A] as y); draws nothing.
  void AddPoint(double voltage, double current) override;

  /// Hands the stored points to the series and redraws the chart once.
  void ShowStoredPoints() {
    FeedSeries();
    replot();
  }

  /// Hands the stored points to the series; the next replot draws them.
  void FeedSeries();

  /// The voltages [V] of the sweep's first and last point, which the bottom axis spans while
  /// no point is stored; −0.2 V to 1.0 V until set.
  void SetSweepSpan(double start, double end);

  /// Returns from a view the user dragged or zoomed to the set ranges.
  void ResetView();

  /// The separators of the axis labels; the chart redraws with them.
  void SetSeparators(QChar decimalSeparator, const QString& groupSeparator);

  const PointStore& Store() const { return store_; }
  QCPGraph* Series() const { return series_; }
  QCPTextElement* Title() const { return title_; }

 protected:
  void updateLayout() override;

 private:
  void createTitle();
  void createAxes();
  void createSeries();
  void onRangeChanged();
  bool fitVoltageAxis();
  void centreTitleOverPlotArea();

  PointStore store_;
  QCPGraph* series_ = nullptr;
  QCPTextElement* title_ = nullptr;
  QSharedPointer<PatternAxisTicker> voltageTicker_;
  QSharedPointer<PatternAxisTicker> currentTicker_;
  double emptyVoltageMinimum_;    ///< [V]
  double emptyVoltageMaximum_;    ///< [V]
  bool followsSetRanges_ = true;  ///< false once the user drags or zooms
  bool settingRanges_ = false;
};

}  // namespace solar
