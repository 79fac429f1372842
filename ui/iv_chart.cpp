#include "ui/iv_chart.h"

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QVector>
#include <algorithm>

#include "core/sweep_constants.h"
#include "ui/axis_tickers.h"
#include "ui/marker_series.h"
#include "ui/window_fonts.h"

namespace solar {
namespace {

constexpr const char* kVoltagePattern = "#,###0.############";
constexpr const char* kCurrentPattern = "#,#####0.######";

// Half the span the bottom axis shows around a single stored voltage.
constexpr double kSingleVoltageHalfSpan = 1.0;  // [V]

// Tick counts that give labels 0.001 A and 0.1 V apart for the set ranges, well clear of
// each other at the chart's size.
constexpr int kCurrentTickCount = 10;
constexpr int kVoltageTickCount = 10;

// The marker: a square reaching 4 pixels from the point's centre each way, filled with the
// series colour and outlined by a 1-pixel black line.
constexpr int kMarkerPixels = 9;

/// The marker drawn once, so that a redraw copies it per point. Drawing each square as a
/// filled, outlined rectangle costs four times as much, which after a hundred runs is most
/// of the repaint.
QPixmap MarkerPixmap() {
  QPixmap marker(kMarkerPixels, kMarkerPixels);
  marker.fill(Qt::red);
  QPainter painter(&marker);
  painter.setPen(QPen(Qt::black, 0));  // cosmetic: exactly one pixel wide
  painter.drawRect(0, 0, kMarkerPixels - 1, kMarkerPixels - 1);
  return marker;
}

}  // namespace

// Before any point is stored the bottom axis shows the sweep's own span, the default grid's
// until the window sets another.
IvChart::IvChart(QWidget* parent)
    : QCustomPlot(parent), emptyVoltageMinimum_(kStartVoltage), emptyVoltageMaximum_(kEndVoltage) {
  setObjectName(QStringLiteral("Chart1"));
  setBackground(QBrush(Qt::white));
  setFocusPolicy(Qt::NoFocus);
  createTitle();
  createAxes();
  createSeries();
  setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  connect(this, &QCustomPlot::mouseDoubleClick, this, &IvChart::ResetView);
  connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
          &IvChart::onRangeChanged);
  connect(yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
          &IvChart::onRangeChanged);
}

void IvChart::createTitle() {
  QFont font(kMinchoFace, 9);
  title_ = new QCPTextElement(this, QStringLiteral("I-V"), font);
  title_->setTextColor(Qt::blue);
  plotLayout()->insertRow(0);
  plotLayout()->addElement(0, 0, title_);
}

void IvChart::createAxes() {
  const QFont font = PixelFont(kMinchoFace, 12);
  for (QCPAxis* axis : {xAxis, yAxis}) {
    axis->setLabelFont(font);
    axis->setTickLabelFont(font);
    axis->setLabelColor(Qt::black);
    axis->setTickLabelColor(Qt::black);
  }
  xAxis->setLabel(QStringLiteral("電圧｛V｝"));
  yAxis->setLabel(QStringLiteral("電流｛A｝"));

  voltageTicker_.reset(new PatternAxisTicker(kVoltagePattern, false));
  voltageTicker_->setTickCount(kVoltageTickCount);
  currentTicker_.reset(new PatternAxisTicker(kCurrentPattern, true));
  currentTicker_->setTickCount(kCurrentTickCount);
  xAxis->setTicker(voltageTicker_);
  yAxis->setTicker(currentTicker_);

  // The top and right axes carry no series; shown bare, they close the thin black frame
  // around the plot area.
  for (QCPAxis* axis : {xAxis2, yAxis2}) {
    axis->setVisible(true);
    axis->setTicks(false);
    axis->setTickLabels(false);
  }

  settingRanges_ = true;
  xAxis->setRange(emptyVoltageMinimum_, emptyVoltageMaximum_);
  yAxis->setRange(kCurrentAxisMinimum, kCurrentAxisMaximum);
  settingRanges_ = false;
}

void IvChart::createSeries() {
  series_ = new MarkerSeries(xAxis, yAxis);
  series_->setObjectName(QStringLiteral("Series1"));
  series_->setLineStyle(QCPGraph::lsNone);
  series_->setScatterStyle(QCPScatterStyle(MarkerPixmap()));
  series_->setAntialiasedScatters(false);
  // QCustomPlot clips a series at its plot area: points outside the fixed current range
  // stay stored but are not seen.
}

void IvChart::AddPoint(double voltage, double current) {
  store_.Add(voltage, current);
}

void IvChart::FeedSeries() {
  const std::vector<IvPoint>& points = store_.Points();
  QVector<QCPGraphData> seriesData;
  seriesData.reserve(static_cast<qsizetype>(points.size()));
  for (const IvPoint& point : points) seriesData.append(QCPGraphData(point.V, point.I));
  // Already in store order: the series must not sort again, since its own sort would not
  // keep equal voltages in the order they were added.
  series_->data()->set(seriesData, true);
}

void IvChart::SetSweepSpan(double start, double end) {
  emptyVoltageMinimum_ = start;
  emptyVoltageMaximum_ = end;
  replot();
}

void IvChart::ResetView() {
  followsSetRanges_ = true;
  settingRanges_ = true;
  yAxis->setRange(kCurrentAxisMinimum, kCurrentAxisMaximum);
  settingRanges_ = false;
  replot();
}

void IvChart::SetSeparators(QChar decimalSeparator, const QString& groupSeparator) {
  voltageTicker_->SetSeparators(decimalSeparator, groupSeparator);
  currentTicker_->SetSeparators(decimalSeparator, groupSeparator);
  replot();
}

void IvChart::onRangeChanged() {
  if (!settingRanges_) followsSetRanges_ = false;
}

// The widening is given in pixels, so the voltage range can be set only once the layout
// knows the plot area's width; the layout then runs again for the ticks of the new range.
void IvChart::updateLayout() {
  QCustomPlot::updateLayout();
  if (followsSetRanges_ && fitVoltageAxis()) QCustomPlot::updateLayout();
  centreTitleOverPlotArea();
}

// The title's row spans the whole chart, the plot area only the part between the axes'
// labels; margins narrow the title's own rectangle to the plot area's columns, so that its
// centred text stands over the plot area's centre.
void IvChart::centreTitleOverPlotArea() {
  const QRect plot = axisRect()->rect();
  const QRect row = title_->outerRect();
  const QMargins margins = title_->margins();
  title_->setMargins(QMargins(std::max(0, plot.left() - row.left()), margins.top(),
                              std::max(0, row.right() - plot.right()), margins.bottom()));
}

bool IvChart::fitVoltageAxis() {
  double lowest = emptyVoltageMinimum_;
  double highest = emptyVoltageMaximum_;
  QCPRange range(lowest, highest);
  // Without stored points the span is the sweep's, and a sweep of a single voltage is
  // shown as a single stored voltage is.
  const bool stored = store_.VoltageSpan(lowest, highest);
  if (std::isfinite(lowest) && std::isfinite(highest) && (stored || lowest == highest)) {
    if (lowest == highest) {
      range = QCPRange(lowest - kSingleVoltageHalfSpan, highest + kSingleVoltageHalfSpan);
    } else {
      // With w pixels for the span s widened by p pixels at each end, one pixel is
      // s' / w volts for the widened span s' = s + 2p·s'/w, so s' = s·w / (w − 2p).
      const double width = axisRect()->width();
      const double pad = kVoltageAxisWidening;
      const double widened =
          width > 2 * pad ? (highest - lowest) * width / (width - 2 * pad) : highest - lowest;
      const double margin = (widened - (highest - lowest)) / 2;
      range = QCPRange(lowest - margin, highest + margin);
    }
  }
  if (xAxis->range().lower == range.lower && xAxis->range().upper == range.upper) return false;
  settingRanges_ = true;
  xAxis->setRange(range);
  settingRanges_ = false;
  return true;
}

}  // namespace solar
