#include "ui/iv_chart.h"

#include <QAction>
#include <QBrush>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QKeySequence>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QScrollBar>
#include <QToolTip>
#include <QUrl>
#include <QVector>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <utility>

#include "core/cell_parameters.h"
#include "core/sweep_constants.h"
#include "curve/measured_curve.h"
#include "measure/atomic_file.h"
#include "ui/axis_tickers.h"
#include "ui/chart_image.h"
#include "ui/error_message_box.h"
#include "ui/legend_items.h"
#include "ui/measured_curve_series.h"
#include "ui/run_legend.h"
#include "ui/run_markers.h"
#include "ui/runs_csv.h"
#include "ui/save_file_dialog.h"
#include "ui/window_fonts.h"

namespace solar {
namespace {

constexpr const char* kVoltagePattern = "#,###0.############";
constexpr const char* kCurrentPattern = "#,#####0.######";

// Half the span the bottom axis shows around a single stored voltage.
constexpr double kSingleVoltageHalfSpan = 1.0;  // [V]
// Half the span a fitted left axis shows around a single current: a tenth of it, or this
// for a current of zero.
constexpr double kZeroCurrentHalfSpan = 0.001;  // [A]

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
QPixmap MarkerPixmap(const QColor& fill) {
  QPixmap marker(kMarkerPixels, kMarkerPixels);
  marker.fill(fill);
  QPainter painter(&marker);
  painter.setPen(QPen(Qt::black, 0));  // cosmetic: exactly one pixel wide
  painter.drawRect(0, 0, kMarkerPixels - 1, kMarkerPixels - 1);
  return marker;
}

/// The range that shows lowest to highest on `pixels` pixels with the markers at each end
/// drawn whole. With w pixels for the span s widened by p pixels at each end, one pixel is
/// s' / w for the widened span s' = s + 2p·s'/w, so s' = s·w / (w − 2p).
QCPRange Widened(double lowest, double highest, double pixels) {
  const double pad = IvChart::kVoltageAxisWidening;
  const double widened =
      pixels > 2 * pad ? (highest - lowest) * pixels / (pixels - 2 * pad) : highest - lowest;
  const double margin = (widened - (highest - lowest)) / 2;
  return QCPRange(lowest - margin, highest + margin);
}

QString Text(const char* utf8) {
  return QString::fromUtf8(utf8);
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
  createLegend();
  setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  setAcceptDrops(true);
  connect(this, &QCustomPlot::mouseDoubleClick, this, &IvChart::ResetView);
  connect(this, &QCustomPlot::legendClick, this, &IvChart::onLegendClick);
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
  series_->setScatterStyle(QCPScatterStyle(MarkerPixmap(Qt::red)));
  series_->setAntialiasedScatters(false);
  // QCustomPlot clips a series at its plot area: points outside the fixed current range
  // stay stored but are not seen.
}

// Hidden until runs are told apart or a curve is loaded. It stands at the top left, where
// the curves of the set ranges leave room: they rise only at the right, towards the
// open-circuit voltage. While runs are told apart, placeLegend moves it where the curves
// leave most room.
void IvChart::createLegend() {
  setAutoAddPlottableToLegend(false);
  legend->setVisible(false);
  legend->setFont(PixelFont(kGothicFace, 11));
  legend->setBrush(QBrush(QColor(255, 255, 255, 230)));
  axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
}

void IvChart::AddPoint(double voltage, double current) {
  store_.Add(voltage, current);
  runs_.Add(IvPoint{voltage, current});
}

void IvChart::FeedSeries() {
  const std::vector<IvPoint>& points = store_.Points();
  QVector<QCPGraphData> seriesData;
  seriesData.reserve(static_cast<qsizetype>(points.size()));
  for (const IvPoint& point : points) seriesData.append(QCPGraphData(point.V, point.I));
  // Already in store order: the series must not sort again, since its own sort would not
  // keep equal voltages in the order they were added.
  series_->data()->set(seriesData, true);
  if (coloursPerRun_) feedRunSeries();
}

// Markers enough to tell the shape of each run's line by, and few enough that 25 lines
// of 1200 points each stay lines, not bands of markers.
std::size_t IvChart::MarkerSpacing(std::size_t points) {
  constexpr std::size_t kMarkersPerRun = 20;
  return std::max<std::size_t>(1, (points + kMarkersPerRun - 1) / kMarkersPerRun);
}

// One series per run, drawn in the order of the runs, so that a later run lies on top as it
// does in the red series. They share one scratch grid: a hundred grids of the plot area's
// size would cost some 80 MB. Each is a line in its colour with its marker on every few
// points; the runs' markers are staggered along the voltage, so that runs whose lines lie
// together still show each marker apart.
void IvChart::feedRunSeries() {
  const std::vector<StoredRun>& runs = runs_.Runs();
  while (runSeries_.size() < runs.size()) {
    auto* series = new MarkerSeries(xAxis, yAxis, markerScratch_);
    series->setLineStyle(QCPGraph::lsLine);
    series->setPen(QPen(RunColour(runSeries_.size()), 1));
    series->setScatterStyle(QCPScatterStyle(RunMarker(runSeries_.size())));
    series->setAntialiasedScatters(false);
    runSeries_.push_back(series);
  }
  hiddenRuns_.resize(runs.size(), 0);
  refillLegend();
  // Up to kLegendRuns runs each get their whole name; more are named short, so that the
  // columns they fill stay narrow (placeLegend sets how many rows a column holds).
  const bool shortNames = runs.size() > kLegendRuns;
  const QStringList shortTexts = shortNames ? ShortRunLegendTexts(runs) : QStringList();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::vector<IvPoint>& points = runs[i].points;
    QVector<QCPGraphData> seriesData;
    seriesData.reserve(static_cast<qsizetype>(points.size()));
    for (const IvPoint& point : points) seriesData.append(QCPGraphData(point.V, point.I));
    // A run's voltages rise from its starting point on; the series sorts only what does not.
    const bool sorted = std::is_sorted(
        points.begin(), points.end(), [](const IvPoint& a, const IvPoint& b) { return a.V < b.V; });
    runSeries_[i]->data()->set(seriesData, sorted);
    const std::size_t every = MarkerSpacing(points.size());
    runSeries_[i]->SetMarkerSpacing(every, i * every / runs.size());
    runSeries_[i]->setName(RunLegendText(runs[i], i));
    auto* item = shortNames ? new TwoLineLegendItem(legend, runSeries_[i],
                                                    shortTexts[static_cast<qsizetype>(i)])
                            : new TwoLineLegendItem(legend, runSeries_[i]);
    legend->addItem(item);
    setPlottableShown(runSeries_[i], hiddenRuns_[i] == 0);
  }
  if (legendPanel_ != nullptr) legendPanel_->clear();
}

bool IvChart::RunShown(std::size_t index) const {
  return index >= hiddenRuns_.size() || hiddenRuns_[index] == 0;
}

void IvChart::SetRunShown(std::size_t index, bool shown) {
  if (index >= runSeries_.size()) return;
  hiddenRuns_[index] = shown ? 0 : 1;
  setPlottableShown(runSeries_[index], shown);
  replot();
}

// A hidden series keeps its legend entry, greyed, so that a second click brings it back.
void IvChart::setPlottableShown(QCPAbstractPlottable* plottable, bool shown) {
  plottable->setVisible(shown);
  if (QCPPlottableLegendItem* item = legend->itemWithPlottable(plottable)) {
    item->setTextColor(shown ? Qt::black : Qt::gray);
  }
  if (legendPanel_ == nullptr) return;
  for (int row = 0; row < legendPanel_->count(); ++row) {
    QListWidgetItem* entry = legendPanel_->item(row);
    if (entry->data(Qt::UserRole).value<void*>() == plottable) {
      entry->setForeground(shown ? QBrush(Qt::black) : QBrush(Qt::gray));
    }
  }
}

void IvChart::onLegendClick(QCPLegend*, QCPAbstractLegendItem* item, QMouseEvent*) {
  auto* entry = qobject_cast<QCPPlottableLegendItem*>(item);
  if (entry == nullptr) return;
  QCPAbstractPlottable* plottable = entry->plottable();
  const bool shown = !plottable->visible();
  const auto found = std::find(runSeries_.begin(), runSeries_.end(), plottable);
  if (found != runSeries_.end()) {
    SetRunShown(static_cast<std::size_t>(found - runSeries_.begin()), shown);
    return;
  }
  if (plottable == measured_) measuredHidden_ = !shown;
  setPlottableShown(plottable, shown);
  replot();
}

void IvChart::onPanelClick(QListWidgetItem* entry) {
  auto* plottable = static_cast<QCPAbstractPlottable*>(entry->data(Qt::UserRole).value<void*>());
  for (int i = 0; i < legend->itemCount(); ++i) {
    auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->item(i));
    if (item != nullptr && item->plottable() == plottable) {
      onLegendClick(legend, item, nullptr);
      return;
    }
  }
}

// The panel's entries, the legend's in its order: each series' icon as the legend draws
// it and the entry's name as the legend sets it.
void IvChart::fillPanel() {
  legendPanel_->clear();
  const QSize iconSize = legend->iconSize();
  for (int i = 0; i < legend->elementCount(); ++i) {
    auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->item(i));
    if (item == nullptr) continue;
    QCPAbstractPlottable* plottable = item->plottable();
    QPixmap icon(iconSize);
    icon.fill(Qt::white);
    {
      QCPPainter painter(&icon);
      if (const auto* graph = qobject_cast<const QCPGraph*>(plottable)) {
        if (graph->lineStyle() != QCPGraph::lsNone) {
          painter.setPen(graph->pen());
          painter.drawLine(
              QLineF(0, iconSize.height() / 2.0, iconSize.width(), iconSize.height() / 2.0));
        }
        graph->scatterStyle().applyTo(&painter, graph->pen());
        graph->scatterStyle().drawShape(&painter,
                                        QPointF(iconSize.width() / 2.0, iconSize.height() / 2.0));
      }
    }
    const auto* twoLine = qobject_cast<TwoLineLegendItem*>(item);
    const QString text = twoLine != nullptr ? twoLine->Text() : plottable->name();
    auto* entry = new QListWidgetItem(QIcon(icon), text, legendPanel_);
    entry->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(plottable)));
    entry->setToolTip(plottable->name());
    entry->setForeground(plottable->visible() ? QBrush(Qt::black) : QBrush(Qt::gray));
  }
}

// The panel stands right of the plot area, as high as it is, never wider than leaves the
// plot half the chart's width; what it cannot show it scrolls to.
void IvChart::showPanel() {
  constexpr int kGap = 6;  // [pixels] between the plot area's frame and the panel
  if (legendPanel_ == nullptr) {
    legendPanel_ = new QListWidget(this);
    legendPanel_->setObjectName(QStringLiteral("LegendPanel"));
    legendPanel_->setFont(legend->font());
    legendPanel_->setIconSize(legend->iconSize());
    legendPanel_->setFocusPolicy(Qt::NoFocus);
    legendPanel_->setSelectionMode(QAbstractItemView::NoSelection);
    legendPanel_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    legendPanel_->setTextElideMode(Qt::ElideRight);
    connect(legendPanel_, &QListWidget::itemClicked, this, &IvChart::onPanelClick);
  }
  if (legendPanel_->count() == 0) fillPanel();
  legend->setVisible(false);
  axisRect()->setAutoMargins(QCP::msAll);
  QCustomPlot::updateLayout();
  const QRect wide = axisRect()->rect();
  const int chartWidth = viewport().width();
  const int rightMargin = axisRect()->margins().right();
  const int wanted = legendPanel_->sizeHintForColumn(0) + 2 * legendPanel_->frameWidth() +
                     legendPanel_->verticalScrollBar()->sizeHint().width();
  const int room = wide.width() - kGap - (chartWidth + 1) / 2;
  const int panelWidth = std::max(1, std::min(wanted, room));
  axisRect()->setAutoMargins(QCP::msLeft | QCP::msTop | QCP::msBottom);
  axisRect()->setMargins(QMargins(0, 0, rightMargin + kGap + panelWidth, 0));
  layoutWithRanges();
  const QRect area = axisRect()->rect();
  legendPanel_->setGeometry(chartWidth - rightMargin - panelWidth, area.top(), panelWidth,
                            area.height());
  legendPanel_->show();
  panelShown_ = true;
}

void IvChart::hidePanel() {
  if (legendPanel_ != nullptr) legendPanel_->hide();
  if (!panelShown_) return;
  panelShown_ = false;
  axisRect()->setAutoMargins(QCP::msAll);
  legend->setVisible(coloursPerRun_ || measured_ != nullptr);
}

void IvChart::removeRunSeries() {
  for (MarkerSeries* series : runSeries_) removePlottable(series);
  runSeries_.clear();
  hiddenRuns_.clear();
  hidePanel();
  if (legendPanel_ != nullptr) legendPanel_->clear();
  refillLegend();
}

// The measured curve's entry first, so that it stays at the top however many runs follow.
void IvChart::refillLegend() {
  legend->clearItems();
  if (measured_ != nullptr) {
    measured_->addToLegend();
    setPlottableShown(measured_, !measuredHidden_);
  }
  if (fitted_ != nullptr) {
    fitted_->addToLegend();
    setPlottableShown(fitted_, fitted_->visible());
  }
  if (fittedDouble_ != nullptr) {
    fittedDouble_->addToLegend();
    setPlottableShown(fittedDouble_, fittedDouble_->visible());
  }
  legend->setVisible((coloursPerRun_ || measured_ != nullptr) && !panelShown_);
  if (legendPanel_ != nullptr) legendPanel_->clear();
}

void IvChart::SetMeasuredCurve(MeasuredCurve curve) {
  if (fitted_ != nullptr) removePlottable(fitted_);
  fitted_ = nullptr;
  if (fittedDouble_ != nullptr) removePlottable(fittedDouble_);
  fittedDouble_ = nullptr;
  if (measured_ != nullptr) removePlottable(measured_);
  measured_ = new MeasuredCurveSeries(xAxis, yAxis, std::move(curve));
  measuredHidden_ = false;
  refillLegend();
  if (coloursPerRun_) feedRunSeries();
  ShowAll();
}

// Black, apart from the runs' colours and the navy rings, and drawn above both.
void IvChart::SetFittedCurve(QSharedPointer<QCPGraphDataContainer> points, const QString& name) {
  if (fitted_ != nullptr) removePlottable(fitted_);
  fitted_ = nullptr;
  if (fittedDouble_ != nullptr) removePlottable(fittedDouble_);
  fittedDouble_ = nullptr;
  if (points && measured_ != nullptr) {
    fitted_ = new QCPGraph(xAxis, yAxis);
    fitted_->setObjectName(QStringLiteral("FittedCurve"));
    fitted_->setLayer(measured_->layer());
    fitted_->setLineStyle(QCPGraph::lsLine);
    fitted_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    fitted_->setPen(QPen(Qt::black, 1.5));
    fitted_->setAntialiased(true);
    fitted_->setData(std::move(points));
    fitted_->setName(name);
  }
  refillLegend();
  if (coloursPerRun_) feedRunSeries();
  replot();
}

// Dashed, so that where the two fits lie on each other both still show.
void IvChart::SetDoubleDiodeCurve(QSharedPointer<QCPGraphDataContainer> points,
                                  const QString& name) {
  if (fittedDouble_ != nullptr) removePlottable(fittedDouble_);
  fittedDouble_ = nullptr;
  if (points && measured_ != nullptr) {
    fittedDouble_ = new QCPGraph(xAxis, yAxis);
    fittedDouble_->setObjectName(QStringLiteral("DoubleDiodeCurve"));
    fittedDouble_->setLayer(measured_->layer());
    fittedDouble_->setLineStyle(QCPGraph::lsLine);
    fittedDouble_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    fittedDouble_->setPen(QPen(QColor(0xb0, 0x30, 0x00), 1.5, Qt::DashLine));
    fittedDouble_->setAntialiased(true);
    fittedDouble_->setData(std::move(points));
    fittedDouble_->setName(name);
  }
  refillLegend();
  if (coloursPerRun_) feedRunSeries();
  replot();
}

const MeasuredCurve* IvChart::LoadedCurve() const {
  return measured_ != nullptr ? &measured_->Curve() : nullptr;
}

void IvChart::SetColoursPerRun(bool on) {
  if (on == coloursPerRun_) return;
  coloursPerRun_ = on;
  if (!on) removeRunSeries();
  series_->setVisible(!on);
  refillLegend();
  FeedSeries();
  replot();
}

QMenu* IvChart::CreateContextMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->addAction(Text("画像を保存…"), this, &IvChart::SaveImage);
  menu->addAction(Text("画像をコピー"), this, &IvChart::CopyImage);
  menu->addAction(Text("データをCSVで保存…"), this, &IvChart::SaveCsv);
  menu->addSeparator();
  menu->addAction(Text("全体を表示"), this, &IvChart::ShowAll);
  menu->addAction(Text("初期の範囲に戻す"), this, &IvChart::ResetView);
  menu->addSeparator();
  QAction* colours = menu->addAction(Text("実行ごとに色分け"));
  colours->setCheckable(true);
  colours->setChecked(coloursPerRun_);
  connect(colours, &QAction::toggled, this, &IvChart::SetColoursPerRun);
  menu->addSeparator();
  QAction* open = menu->addAction(Text("測定データを開く…"), this, &IvChart::openCurveRequested);
  // Shown as a reminder only: the window's own shortcut answers Ctrl+O, with or without
  // the menu.
  open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  open->setShortcutContext(Qt::WidgetShortcut);
  open->setShortcutVisibleInContextMenu(true);
  open->setEnabled(curveEntriesEnabled_);
  QAction* fit = menu->addAction(Text("フィット"), this, &IvChart::fitRequested);
  fit->setEnabled(measured_ != nullptr && curveEntriesEnabled_);
  return menu;
}

// The marker's reach around a point's centre: half the 9-pixel marker, rounded up.
QString IvChart::PointToolTip(const QPoint& pixel) const {
  constexpr double kReach = 5;  // [pixels]
  if (!axisRect()->rect().contains(pixel)) return {};
  const double a = xAxis->pixelToCoord(pixel.x() - kReach);
  const double b = xAxis->pixelToCoord(pixel.x() + kReach);
  const double lowest = std::min(a, b), highest = std::max(a, b);
  const auto covers = [&](const IvPoint& point) {
    return std::fabs(xAxis->coordToPixel(point.V) - pixel.x()) <= kReach &&
           std::fabs(yAxis->coordToPixel(point.I) - pixel.y()) <= kReach;
  };
  // The measured curve is drawn on top; its points are sorted by voltage.
  if (const MeasuredCurve* curve = LoadedCurve(); curve != nullptr && !measuredHidden_) {
    const auto& points = curve->points;
    auto it = std::lower_bound(points.begin(), points.end(), lowest,
                               [](const IvPoint& p, double v) { return p.V < v; });
    auto nearest = points.end();
    double nearestDistance = 0;
    for (; it != points.end() && it->V <= highest; ++it) {
      if (!covers(*it)) continue;
      const double distance = std::hypot(xAxis->coordToPixel(it->V) - pixel.x(),
                                         yAxis->coordToPixel(it->I) - pixel.y());
      if (nearest == points.end() || distance < nearestDistance) {
        nearest = it;
        nearestDistance = distance;
      }
    }
    if (nearest != points.end()) {
      return MeasuredPointToolTip(*curve, static_cast<std::size_t>(nearest - points.begin()));
    }
  }
  // The latest run whose marker covers the pixel lies on top; of its points, the nearest.
  const std::vector<StoredRun>& runs = runs_.Runs();
  for (std::size_t i = runs.size(); i-- > 0;) {
    if (coloursPerRun_ && !RunShown(i)) continue;
    const IvPoint* nearest = nullptr;
    double nearestDistance = 0;
    for (const IvPoint& point : runs[i].points) {
      if (!(point.V >= lowest && point.V <= highest) || !covers(point)) continue;
      const double distance = std::hypot(xAxis->coordToPixel(point.V) - pixel.x(),
                                         yAxis->coordToPixel(point.I) - pixel.y());
      if (nearest == nullptr || distance < nearestDistance) {
        nearest = &point;
        nearestDistance = distance;
      }
    }
    if (nearest != nullptr) return RunPointToolTip(runs[i], i, *nearest);
  }
  return {};
}

namespace {

// The one local file a drag carries; empty for anything else.
QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return {};
  const QUrl url = data->urls().front();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

void IvChart::dragEnterEvent(QDragEnterEvent* event) {
  if (curveEntriesEnabled_ && !DroppedFile(event->mimeData()).isEmpty()) {
    event->acceptProposedAction();
  }
}

void IvChart::dropEvent(QDropEvent* event) {
  const QString file = DroppedFile(event->mimeData());
  if (!curveEntriesEnabled_ || file.isEmpty()) return;
  event->acceptProposedAction();
  emit curveFileDropped(file);
}

bool IvChart::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString text = PointToolTip(help->pos());
    if (text.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
  }
  return QCustomPlot::event(event);
}

// popup, not exec: the entry's slot then runs from the window's own event loop, not from
// inside the menu's.
void IvChart::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = CreateContextMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  event->accept();
}

void IvChart::SaveImage() {
  const SaveFileChoice choice =
      AskSaveFileName(window(), Text("画像を保存"), QStringLiteral("I-V.png"),
                      ImageFilters().join(QStringLiteral(";;")));
  if (choice.fileName.isEmpty()) return;
  ShowingErrors([&] {
    const ImageFormat format = ImageFormatFor(choice.fileName, choice.selectedFilter);
    // Rendered whole before the file is touched, then saved as the listing is: a failure
    // leaves the old file as it was.
    const std::string bytes = Picture(format, devicePixelRatioF());
    SaveFileAtomically(LocalFileName(WithSuffix(choice.fileName, SuffixOf(format))), bytes);
  });
}

void IvChart::CopyImage() {
  ShowingErrors([&] {
    const QImage picture = PictureImage(devicePixelRatioF());
    QGuiApplication::clipboard()->setImage(picture);
  });
}

// A picture of another size than the chart's on screen was laid out at its own size; the
// screen's layout is restored before the chart is drawn again.
void IvChart::afterPicture() {
  picture_ = false;
  if (size() != kPictureSize || coloursPerRun_) replot();
}

namespace {

// Restores the screen's layout however a picture ends, by an error included.
class PictureScope {
 public:
  explicit PictureScope(std::function<void()> after) : after_(std::move(after)) {}
  ~PictureScope() { after_(); }
  PictureScope(const PictureScope&) = delete;
  PictureScope& operator=(const PictureScope&) = delete;

 private:
  std::function<void()> after_;
};

}  // namespace

// The legend's width does not depend on the picture's (its columns follow the plot's
// height), so each pixel added widens the plot by one: one step reaches the half.
QSize IvChart::PictureSize() {
  QSize size = kPictureSize;
  if (!coloursPerRun_) return size;
  const bool wasPicture = std::exchange(picture_, true);
  const QRect screen = viewport();
  if (panelShown_) hidePanel();
  for (int pass = 0; pass < 4; ++pass) {
    setViewport(QRect(QPoint(0, 0), size));
    updateLayout();
    const int plot = axisRect()->rect().width();
    if (2 * plot >= size.width()) break;
    size.setWidth(size.width() + size.width() - 2 * plot);
  }
  setViewport(screen);
  picture_ = wasPicture;
  return size;
}

std::string IvChart::Picture(ImageFormat format, double scale) {
  const QSize size = PictureSize();
  const PictureScope scope([this] { afterPicture(); });
  picture_ = true;
  return RenderChart(*this, format, size, scale);
}

QImage IvChart::PictureImage(double scale) {
  const QSize size = PictureSize();
  const PictureScope scope([this] { afterPicture(); });
  picture_ = true;
  return ChartImage(*this, size, scale);
}

void IvChart::SaveCsv() {
  const SaveFileChoice choice = AskSaveFileName(
      window(), Text("データをCSVで保存"), QStringLiteral("I-V.csv"), Text("CSV ファイル (*.csv)"));
  if (choice.fileName.isEmpty()) return;
  ShowingErrors([&] {
    const std::string bytes = RunsCsv(runs_.Runs(), LoadedCurve());
    SaveFileAtomically(LocalFileName(WithSuffix(choice.fileName, QStringLiteral("csv"))), bytes);
  });
}

void IvChart::leaveSetRanges() {
  followsSetRanges_ = false;
  currentTicker_->SetFirstTickAtMinimum(false);
}

// The plot area's size depends on the labels of the ranges it shows, so the ranges are fitted
// to the laid-out area again until it stays as it is.
void IvChart::ShowAll() {
  leaveSetRanges();
  for (int pass = 0; pass < 4; ++pass) {
    const QRect before = axisRect()->rect();
    settingRanges_ = true;
    xAxis->setRange(voltageFit());
    yAxis->setRange(currentFit());
    settingRanges_ = false;
    updateLayout();  // with the legend's place, which may narrow the plot area
    if (axisRect()->rect() == before) break;
  }
  replot();
}

void IvChart::SetSweepSpan(double start, double end) {
  emptyVoltageMinimum_ = start;
  emptyVoltageMaximum_ = end;
  replot();
}

void IvChart::ResetView() {
  followsSetRanges_ = true;
  currentTicker_->SetFirstTickAtMinimum(true);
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
  if (!settingRanges_) leaveSetRanges();
}

void IvChart::updateLayout() {
  layoutWithRanges();
  centreTitleOverPlotArea();
  placeLegend();
}

// The widening is given in pixels, so the voltage range can be set only once the layout
// knows the plot area's width; the layout then runs again for the ticks of the new range.
void IvChart::layoutWithRanges() {
  QCustomPlot::updateLayout();
  if (followsSetRanges_ && fitVoltageAxis()) QCustomPlot::updateLayout();
}

// While runs are told apart the legend stands in the first corner of the plot area, top
// left, top right, bottom left, bottom right, where it covers no marker; where every corner
// would cover some, outside the plot area at its right, which narrows to make room.
// Otherwise (a measured curve's legend alone) it stays at the top left, as it always has.
void IvChart::placeLegend() {
  constexpr std::array<Qt::Alignment, 4> kCorners = {
      Qt::AlignTop | Qt::AlignLeft, Qt::AlignTop | Qt::AlignRight, Qt::AlignBottom | Qt::AlignLeft,
      Qt::AlignBottom | Qt::AlignRight};
  // [pixels] between the plot area's frame and a legend outside it
  constexpr int kOutsideGap = 6;
  QCPLayoutInset* inset = axisRect()->insetLayout();
  const bool runsToldApart = coloursPerRun_;
  if (!runsToldApart && !legendOutside_ && !panelShown_ &&
      inset->insetAlignment(0) == kCorners[0]) {
    return;
  }

  // Inside first, with the plot area as wide as the axes leave it.
  hidePanel();
  if (legendOutside_) {
    axisRect()->setAutoMargins(QCP::msAll);
    inset->setInsetPlacement(0, QCPLayoutInset::ipBorderAligned);
    legendOutside_ = false;
  }
  inset->setInsetAlignment(0, kCorners[0]);
  layoutWithRanges();
  if (runsToldApart) wrapLegendColumns();
  if (runsToldApart) {
    const QRect area = axisRect()->rect();
    const QSize size = legend->outerRect().size();
    bool placed = false;
    for (const Qt::Alignment corner : kCorners) {
      const int left =
          corner.testFlag(Qt::AlignLeft) ? area.left() : area.right() + 1 - size.width();
      const int top =
          corner.testFlag(Qt::AlignTop) ? area.top() : area.bottom() + 1 - size.height();
      if (pointsUnder(QRect(QPoint(left, top), size)) == 0) {
        inset->setInsetAlignment(0, corner);
        placed = true;
        break;
      }
    }
    if (!placed) {
      const int right = axisRect()->margins().right();
      axisRect()->setAutoMargins(QCP::msLeft | QCP::msTop | QCP::msBottom);
      axisRect()->setMargins(QMargins(0, 0, right + kOutsideGap + size.width(), 0));
      layoutWithRanges();
      const QRect narrowed = axisRect()->rect();
      inset->setInsetPlacement(0, QCPLayoutInset::ipFree);
      inset->setInsetRect(
          0, QRectF(1.0 + static_cast<double>(right + kOutsideGap) / narrowed.width(), 0.0,
                    static_cast<double>(size.width()) / narrowed.width(),
                    static_cast<double>(size.height()) / narrowed.height()));
      legendOutside_ = true;
      // On screen, a legend that leaves the plot less than half the chart gives its
      // entries to the panel instead; a picture grows to keep the legend (PictureSize).
      if (!picture_ && 2 * narrowed.width() < viewport().width()) {
        axisRect()->setAutoMargins(QCP::msAll);
        inset->setInsetPlacement(0, QCPLayoutInset::ipBorderAligned);
        inset->setInsetAlignment(0, kCorners[0]);
        legendOutside_ = false;
        showPanel();
      }
    }
    QCustomPlot::updateLayout();
  }
  centreTitleOverPlotArea();
}

// A legend of more entries than the plot area is high continues in further columns, each as
// long as the plot area leaves room for; of kLegendRuns runs or fewer it is one column, as
// it always was.
void IvChart::wrapLegendColumns() {
  // A wrapped grid counts its empty cells among its elements.
  std::vector<QCPAbstractLegendItem*> items;
  for (int i = 0; i < legend->elementCount(); ++i) {
    if (QCPAbstractLegendItem* item = legend->item(i)) items.push_back(item);
  }
  int rows = 0;
  if (runs_.Size() > kLegendRuns && !items.empty()) {
    const QMargins margins = legend->margins();
    const int height = items.back()->minimumOuterSizeHint().height() + legend->rowSpacing();
    const int room =
        axisRect()->rect().height() - margins.top() - margins.bottom() + legend->rowSpacing();
    rows = std::max(1, room / std::max(1, height));
    if (rows >= static_cast<int>(items.size())) rows = 0;
  }
  const auto wrap = [&](int count) {
    if (legend->wrap() == count) return;
    legend->setWrap(count);
    legend->setFillOrder(QCPLayoutGrid::foRowsFirst, true);
  };
  wrap(rows);
  // The estimate leaves out the spacing the grid adds; a column one row shorter each time
  // until the legend stands within the plot area's height.
  while (rows > 1 && legend->minimumOuterSizeHint().height() > axisRect()->rect().height()) {
    wrap(--rows);
  }
  layoutWithRanges();
}

// The markers of the runs and of a measured curve that reach into `rect` [pixels].
int IvChart::pointsUnder(const QRect& rect) const {
  const QRectF reach = QRectF(rect).adjusted(-kMarkerPixels / 2, -kMarkerPixels / 2,
                                             kMarkerPixels / 2, kMarkerPixels / 2);
  int covered = 0;
  const auto count = [&](const QCPGraph& series) {
    for (const QCPGraphData& point : *series.data()) {
      const QPointF pixel(xAxis->coordToPixel(point.key), yAxis->coordToPixel(point.value));
      if (reach.contains(pixel)) ++covered;
    }
  };
  for (const MarkerSeries* series : runSeries_) count(*series);
  if (measured_ != nullptr) count(*measured_);
  return covered;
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
  const QCPRange range = voltageFit();
  if (xAxis->range().lower == range.lower && xAxis->range().upper == range.upper) return false;
  settingRanges_ = true;
  xAxis->setRange(range);
  settingRanges_ = false;
  return true;
}

QCPRange IvChart::voltageFit() const {
  double lowest = emptyVoltageMinimum_;
  double highest = emptyVoltageMaximum_;
  const QCPRange empty(lowest, highest);
  // Without stored points the span is the sweep's, and a sweep of a single voltage is
  // shown as a single stored voltage is.
  const bool stored = shownVoltageSpan(lowest, highest);
  if (!std::isfinite(lowest) || !std::isfinite(highest) || !(stored || lowest == highest)) {
    return empty;
  }
  if (lowest == highest) {
    return QCPRange(lowest - kSingleVoltageHalfSpan, highest + kSingleVoltageHalfSpan);
  }
  return Widened(lowest, highest, axisRect()->width());
}

// The stored points' span and the measured curve's together; false when neither has a
// voltage that is a number. The reader takes finite numbers only, so the curve's points
// need no test.
bool IvChart::shownVoltageSpan(double& lowest, double& highest) const {
  bool found = store_.VoltageSpan(lowest, highest);
  if (const MeasuredCurve* curve = LoadedCurve(); curve != nullptr && !curve->points.empty()) {
    const double first = curve->points.front().V, last = curve->points.back().V;
    lowest = found ? std::min(lowest, first) : first;
    highest = found ? std::max(highest, last) : last;
    found = true;
  }
  return found;
}

// Over the points that can be drawn: a point without a finite voltage and current has no
// place in any view. Without any, the set range.
QCPRange IvChart::currentFit() const {
  bool found = false;
  double lowest = 0, highest = 0;
  const auto take = [&](const IvPoint& point) {
    if (!std::isfinite(point.V) || !std::isfinite(point.I)) return;
    lowest = found ? std::min(lowest, point.I) : point.I;
    highest = found ? std::max(highest, point.I) : point.I;
    found = true;
  };
  for (const IvPoint& point : store_.Points()) take(point);
  if (const MeasuredCurve* curve = LoadedCurve()) {
    for (const IvPoint& point : curve->points) take(point);
  }
  if (!found) return QCPRange(kCurrentAxisMinimum, kCurrentAxisMaximum);
  if (lowest == highest) {
    const double half = lowest == 0 ? kZeroCurrentHalfSpan : std::fabs(lowest) / 10;
    return QCPRange(lowest - half, highest + half);
  }
  return Widened(lowest, highest, axisRect()->height());
}

}  // namespace solar
