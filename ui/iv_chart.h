#pragma once

#include <qcustomplot.h>

#include <QSharedPointer>
#include <memory>
#include <vector>

#include "core/run_settings.h"
#include "measure/plot_sink.h"
#include "ui/chart_image.h"
#include "ui/marker_series.h"
#include "ui/point_store.h"
#include "ui/stored_runs.h"

class QContextMenuEvent;
class QDragEnterEvent;
class QDropEvent;
class QListWidget;
class QListWidgetItem;
class QMenu;

namespace solar {

class MeasuredCurveSeries;
class PatternAxisTicker;
struct CellParameters;
struct MeasuredCurve;

/// The I-V chart: one point series of red squares, the voltage on the bottom axis and the
/// current on the left one. It is the window's PlotSink: AddPoint only stores, and after a
/// run the window calls FeedSeries once and then redraws.
///
/// The bottom axis spans the stored voltages, widened by 5 pixels at each end so that the
/// outermost 9-pixel markers are drawn whole; the left axis is fixed from -0.01 A to
/// 0.001 A. Dragging with the mouse moves the view and the wheel zooms it; a double-click
/// returns to those ranges. A right click opens the chart's menu: save or copy the picture,
/// save the runs as CSV, fit the view to the points, return to the set ranges, draw each
/// run in a colour of its own, open a measured curve and fit it.
///
/// A loaded measured curve is drawn over the runs (MeasuredCurveSeries) with a legend
/// entry, and goes into the pictures and the runs CSV; the view's fits include its points.
class IvChart final : public QCustomPlot, public PlotSink {
  Q_OBJECT

 public:
  static constexpr double kCurrentAxisMinimum = -0.01;  ///< [A]
  static constexpr double kCurrentAxisMaximum = 0.001;  ///< [A]
  /// Half a marker (4 pixels) plus 1.
  static constexpr int kVoltageAxisWidening = 5;  ///< [pixels] at each end

  explicit IvChart(QWidget* parent = nullptr);

  /// The size the saved and copied pictures are drawn at [pixels]: the chart's designed size
  /// in the window, whatever size a resized window gives it on screen; wider only where the
  /// legend beside the plot area would leave it less than half the picture (PictureSize).
  static constexpr QSize kPictureSize{729, 314};

  /// The size of the next picture [pixels]: kPictureSize, made wider where the legend of
  /// the runs told apart stands beside the plot area, until the plot keeps at least half
  /// the picture's width. Every entry of the legend then lies inside the picture.
  QSize PictureSize();
  /// The chart's picture at PictureSize as the bytes of a file of that format (RenderChart),
  /// at `scale` device pixels per pixel for PNG; the screen's layout is restored after.
  std::string Picture(ImageFormat format, double scale = 1.0);
  QImage PictureImage(double scale = 1.0);

  /// Most runs the legend names with their whole names; beyond them every run is named
  /// short (ShortRunLegendTexts), in as many columns as the plot area's height asks for.
  static constexpr std::size_t kLegendRuns = 6;

  /// Stores one point (voltage [V] as x, current [A] as y); draws nothing.
  void AddPoint(double voltage, double current) override;

  /// Around each press's run: the points plotted in between are one run, computed from the
  /// parameters and with the settings FinishRun is given.
  void StartRun() { runs_.StartRun(); }
  void FinishRun(const CellParameters& parameters, const RunSettings& settings) {
    runs_.FinishRun(parameters, settings);
  }
  const StoredRuns& Runs() const { return runs_; }

  /// The chart's context menu, owned by `parent`.
  QMenu* CreateContextMenu(QWidget* parent);

  /// Hands the stored points to the series; the next replot draws them.
  void FeedSeries();

  /// The voltages [V] of the sweep's first and last point, which the bottom axis spans while
  /// no point is stored; −0.2 V to 1.0 V until set.
  void SetSweepSpan(double start, double end);

  /// The separators of the axis labels; the chart redraws with them.
  void SetSeparators(QChar decimalSeparator, const QString& groupSeparator);

  const PointStore& Store() const { return store_; }
  QCPGraph* Series() const { return series_; }
  QCPTextElement* Title() const { return title_; }

  /// Whether each run is drawn in its own colour, with a legend.
  bool ColoursPerRun() const { return coloursPerRun_; }

  /// The side panel that names the runs on screen where the legend beside the plot area
  /// would leave the plot less than half the chart's width: one entry per legend entry, in
  /// the legend's order, scrolling; a click on one shows or hides its run. nullptr or
  /// hidden while the legend stands in or beside the plot area.
  QListWidget* LegendPanel() const { return legendPanel_; }
  /// Whether run `index` (from 0) is drawn; a click on its legend entry or panel entry
  /// hides or shows it. Every run is shown until then.
  bool RunShown(std::size_t index) const;
  void SetRunShown(std::size_t index, bool shown);
  /// The markers of a run told apart: one on every this many points of its line.
  static std::size_t MarkerSpacing(std::size_t points);

  /// What the tooltip at `pixel` (in the chart) names: the measured curve's point or else
  /// the latest run's point whose marker covers it (MeasuredPointToolTip, RunPointToolTip);
  /// empty where no marker is.
  QString PointToolTip(const QPoint& pixel) const;

  /// Whether the menu's entries for a measured curve (open, fit) can be chosen: not while
  /// a curve is being read or fitted.
  void SetCurveEntriesEnabled(bool enabled) { curveEntriesEnabled_ = enabled; }

  /// Shows `curve` over the runs in place of any curve loaded before, and fits the view to
  /// the runs and the curve (ShowAll).
  void SetMeasuredCurve(MeasuredCurve curve);
  /// The curve shown over the runs; nullptr until one is loaded.
  const MeasuredCurve* LoadedCurve() const;
  MeasuredCurveSeries* MeasuredSeries() const { return measured_; }

  /// Draws the fitted cell's curve (FittedCurveData) over the measured points as a line with
  /// its own legend entry `name`, in place of an earlier fit's; a curve loaded next removes
  /// it. The data are shared, not copied, so that a million points made off the window's
  /// thread cost the window nothing but the drawing.
  void SetFittedCurve(QSharedPointer<QCPGraphDataContainer> points, const QString& name);
  QCPGraph* FittedSeries() const { return fitted_; }
  /// Draws the double-diode fit's curve (DoubleDiodeCurveData) beside the single fit's, a
  /// dashed line with its own legend entry `name`; SetFittedCurve and a curve loaded next
  /// remove it.
  void SetDoubleDiodeCurve(QSharedPointer<QCPGraphDataContainer> points, const QString& name);
  QCPGraph* DoubleDiodeSeries() const { return fittedDouble_; }

 signals:
  /// The menu's "測定データを開く…" and "フィット": the window, which knows the decimal
  /// separator, the area and the run settings, answers them.
  void openCurveRequested();
  void fitRequested();
  /// A local file dropped on the chart, to be opened as a measured curve.
  void curveFileDropped(const QString& fileName);

 public slots:
  /// Returns from a view the user dragged, zoomed or fitted to the set ranges.
  void ResetView();

  /// Fits both axes to the stored points, widened by kVoltageAxisWidening pixels at each
  /// end so that every marker is drawn whole; the current axis is labelled at round values.
  void ShowAll();

  /// Asks for a file and saves the chart as PNG, SVG or PDF at kPictureSize.
  void SaveImage();
  /// Puts the chart's picture at kPictureSize on the clipboard.
  void CopyImage();
  /// Asks for a file and saves every stored run as CSV (RunsCsv).
  void SaveCsv();
  /// Draws each run in a marker of its own (RunMarker), with a legend of every run's
  /// parameters and settings in a corner of the plot area where it covers no marker, or
  /// else right of the plot area; off, every point is the red marker again and the chart is
  /// drawn as if it had never been on.
  void SetColoursPerRun(bool on);

 protected:
  void updateLayout() override;
  bool event(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void afterPicture();
  void onLegendClick(QCPLegend* legend, QCPAbstractLegendItem* item, QMouseEvent* event);
  void onPanelClick(QListWidgetItem* item);
  void setPlottableShown(QCPAbstractPlottable* plottable, bool shown);
  void showPanel();
  void hidePanel();
  void fillPanel();
  void createTitle();
  void createAxes();
  void createSeries();
  void createLegend();
  void onRangeChanged();
  bool fitVoltageAxis();
  QCPRange voltageFit() const;
  QCPRange currentFit() const;
  void leaveSetRanges();
  void centreTitleOverPlotArea();
  void feedRunSeries();
  void removeRunSeries();
  void refillLegend();
  void layoutWithRanges();
  void placeLegend();
  void wrapLegendColumns();
  int pointsUnder(const QRect& rect) const;
  bool shownVoltageSpan(double& lowest, double& highest) const;

  PointStore store_;
  StoredRuns runs_;
  QCPGraph* series_ = nullptr;
  std::shared_ptr<MarkerSeries::Scratch> markerScratch_ = std::make_shared<MarkerSeries::Scratch>();
  std::vector<MarkerSeries*> runSeries_;  ///< one per run while coloursPerRun_; owned by the plot
  bool coloursPerRun_ = false;
  bool curveEntriesEnabled_ = true;
  bool legendOutside_ = false;    ///< the legend stands right of the plot area, which narrows
  bool panelShown_ = false;       ///< the legend's entries stand in legendPanel_ instead
  bool picture_ = false;          ///< laid out for a picture: the legend, never the panel
  std::vector<char> hiddenRuns_;  ///< per run, whether a click hid it
  bool measuredHidden_ = false;
  QListWidget* legendPanel_ = nullptr;       ///< a child of the chart, made when first needed
  MeasuredCurveSeries* measured_ = nullptr;  ///< owned by the plot
  QCPGraph* fitted_ = nullptr;               ///< owned by the plot
  QCPGraph* fittedDouble_ = nullptr;         ///< owned by the plot
  QCPTextElement* title_ = nullptr;
  QSharedPointer<PatternAxisTicker> voltageTicker_;
  QSharedPointer<PatternAxisTicker> currentTicker_;
  double emptyVoltageMinimum_;    ///< [V]
  double emptyVoltageMaximum_;    ///< [V]
  bool followsSetRanges_ = true;  ///< false once the user drags or zooms
  bool settingRanges_ = false;
};

}  // namespace solar
