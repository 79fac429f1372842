#include "ui/marker_series.h"

#include <algorithm>
#include <cmath>

namespace solar {

MarkerSeries::MarkerSeries(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis) {
  setAdaptiveSampling(false);
}

// Every point whose marker may reach into the plot area: those within a marker's width of
// it along the key axis, whatever their value; drawScatterPlot drops the ones wholly
// outside.
void MarkerSeries::getOptimizedScatterData(QVector<QCPGraphData>* scatterData,
                                           QCPGraphDataContainer::const_iterator,
                                           QCPGraphDataContainer::const_iterator) const {
  scatterData->clear();
  const QCPAxis* key = keyAxis();
  if (key == nullptr || valueAxis() == nullptr) return;
  const QRect area = clipRect();
  const double reach = scatterStyle().shape() == QCPScatterStyle::ssPixmap
                           ? scatterStyle().pixmap().width()
                           : scatterStyle().size();
  const double a = key->pixelToCoord(area.left() - reach);
  const double b = key->pixelToCoord(area.right() + reach);
  const auto first = mDataContainer->findBegin(std::min(a, b), false);
  const auto last = mDataContainer->findEnd(std::max(a, b), false);
  scatterData->reserve(static_cast<qsizetype>(last - first));
  for (auto it = first; it != last; ++it) {
    if (std::isfinite(it->value)) scatterData->append(*it);
  }
}

void MarkerSeries::drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                                   const QCPScatterStyle& style) const {
  if (style.shape() != QCPScatterStyle::ssPixmap || style.pixmap().isNull()) {
    QCPGraph::drawScatterPlot(painter, scatters, style);
    return;
  }
  const QPixmap marker = style.pixmap();
  const int w = marker.width();
  const int h = marker.height();
  // Marker positions (top-left corners) from which some pixel lands in the area. The area
  // is taken a pixel larger all round: QCustomPlot clips a series one pixel above its plot
  // area, and a marker kept that the painter then clips away costs nothing.
  const QRect area = clipRect().adjusted(-1, -1, 1, 1);
  const int left = area.left() - w + 1;
  const int top = area.top() - h + 1;
  const int columns = area.width() + w - 1;
  const int rows = area.height() + h - 1;
  if (columns <= 0 || rows <= 0) return;
  const auto cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
  if (claimed_.size() != cells || ++draw_ == 0) {
    claimed_.assign(cells, 0);
    draw_ = 1;
  }

  // Last marker first: a position already claimed is covered by a marker drawn later.
  kept_.clear();
  for (auto it = scatters.crbegin(); it != scatters.crend(); ++it) {
    // The marker's top-left pixel: its centre less half its size, rounded half up. The
    // range tests also reject NaN.
    const double x = std::floor(it->x() - w / 2.0 + 0.5);
    const double y = std::floor(it->y() - h / 2.0 + 0.5);
    if (!(x >= left && x < left + columns && y >= top && y < top + rows)) continue;
    const QPoint corner(static_cast<int>(x), static_cast<int>(y));
    const std::size_t cell =
        static_cast<std::size_t>(corner.y() - top) * static_cast<std::size_t>(columns) +
        static_cast<std::size_t>(corner.x() - left);
    if (claimed_[cell] == draw_) continue;
    claimed_[cell] = draw_;
    kept_.push_back(corner);
  }

  applyScattersAntialiasingHint(painter);
  for (auto it = kept_.crbegin(); it != kept_.crend(); ++it) painter->drawPixmap(*it, marker);
}

}  // namespace solar
