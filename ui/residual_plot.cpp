#include "ui/residual_plot.h"

#include <QPen>
#include <QResizeEvent>
#include <QVector>
#include <algorithm>
#include <cmath>

#include "ui/background_scatter_series.h"
#include "ui/short_number_text.h"
#include "ui/window_fonts.h"

namespace solar {
namespace {

// Half the current span shown when every residual is zero, as for a noiseless curve
// fitted exactly.
constexpr double kZeroResidualHalfSpan = 1e-9;  // [A]

/// Labels in the dialog's own number form, with the window's decimal separator.
class ShortNumberTicker final : public QCPAxisTicker {
 protected:
  QString getTickLabel(double tick, const QLocale&, QChar, int) override {
    return ShortNumberText(tick);
  }
};

}  // namespace

ResidualPlot::ResidualPlot(QWidget* parent) : QCustomPlot(parent) {
  setObjectName(QStringLiteral("ResidualPlot"));
  setBackground(QBrush(Qt::white));
  setMinimumSize(380, 170);
  const QFont font = PixelFont(kMinchoFace, 12);
  for (QCPAxis* axis : {xAxis, yAxis}) {
    axis->setLabelFont(font);
    axis->setTickLabelFont(font);
  }
  xAxis->setLabel(QStringLiteral("電圧｛V｝"));
  yAxis->setLabel(QStringLiteral("残差｛A｝"));
  xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new ShortNumberTicker));
  yAxis->setTicker(QSharedPointer<QCPAxisTicker>(new ShortNumberTicker));
  yAxis->ticker()->setTickCount(4);

  zero_ = new QCPItemStraightLine(this);
  zero_->point1->setCoords(0, 0);
  zero_->point2->setCoords(1, 0);
  zero_->setPen(QPen(Qt::gray, 0));

  dots_ = new BackgroundScatterSeries(xAxis, yAxis);
  dots_->setLineStyle(QCPGraph::lsNone);
  dots_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, Qt::blue, 4));
  dots_->setAdaptiveSampling(false);
  connect(this, &QCustomPlot::beforeReplot, this, [this] { drawOnShow_ = false; });
}

QCPGraph* ResidualPlot::Dots() const {
  return dots_;
}

bool ResidualPlot::DotsDrawn() const {
  return dots_->Drawn();
}

ResidualDots ResidualDotsOf(std::span<const IvPoint> points, std::span<const double> residuals) {
  ResidualDots dots;
  const std::size_t count = std::min(points.size(), residuals.size());
  dots.data.reserve(static_cast<qsizetype>(count));
  for (std::size_t i = 0; i < count; ++i) {
    dots.data.append(QCPGraphData(points[i].V, residuals[i]));
    if (std::isfinite(residuals[i])) dots.largest = std::max(dots.largest, std::fabs(residuals[i]));
  }
  // The plot's own sort, here rather than on the window's thread: equal voltages then lie
  // in the order the plot would give them.
  std::sort(dots.data.begin(), dots.data.end(), qcpLessThanSortKey<QCPGraphData>);
  return dots;
}

void ResidualPlot::SetResiduals(std::span<const IvPoint> points,
                                std::span<const double> residuals) {
  SetResiduals(ResidualDotsOf(points, residuals));
}

void ResidualPlot::SetResiduals(ResidualDots dots) {
  dots_->data()->set(dots.data, true);
  bool found = false;
  const QCPRange voltages = dots_->getKeyRange(found);
  if (found) {
    const double margin = voltages.size() > 0 ? voltages.size() / 20 : 0.5;
    xAxis->setRange(voltages.lower - margin, voltages.upper + margin);
  }
  const double half = dots.largest > 0 ? dots.largest * 1.15 : kZeroResidualHalfSpan;
  yAxis->setRange(-half, half);
  // Shown, the plot is drawn at the size its dialog gives it; drawn now as well, a long
  // curve's dots would be drawn once more for nothing.
  if (isVisible()) {
    replot(drawPriority());
  } else {
    drawOnShow_ = true;
  }
}

// A long curve's dots cost tens of milliseconds of the window's thread at each replot even
// when drawn off it (their pixel places, the picture's key): its replots are queued, so that
// those asked for in one turn of the event loop, as a dialog's construction and its showing
// ask, make one. A plot of fewer dots is drawn at once, as QCustomPlot draws it.
QCustomPlot::RefreshPriority ResidualPlot::drawPriority() const {
  return dots_->dataCount() > BackgroundScatterSeries::kDrawnAtOnce ? rpQueuedReplot
                                                                    : rpRefreshHint;
}

// A first show resizes the plot, which draws it; one shown again at the same size is drawn
// here.
void ResidualPlot::showEvent(QShowEvent* event) {
  QCustomPlot::showEvent(event);
  if (drawOnShow_) replot(drawPriority());
}

void ResidualPlot::resizeEvent(QResizeEvent* event) {
  if (drawPriority() != rpQueuedReplot) {
    QCustomPlot::resizeEvent(event);
    return;
  }
  setViewport(rect());
  replot(rpQueuedReplot);
}

}  // namespace solar
