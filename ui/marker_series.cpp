#include "ui/marker_series.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace solar {

MarkerSeries::MarkerSeries(QCPAxis* keyAxis, QCPAxis* valueAxis, std::shared_ptr<Scratch> scratch)
    : QCPGraph(keyAxis, valueAxis),
      scratch_(scratch ? std::move(scratch) : std::make_shared<Scratch>()) {
  setAdaptiveSampling(false);
}

void MarkerSeries::SetMarkerSpacing(std::size_t every, std::size_t phase) {
  markerEvery_ = std::max<std::size_t>(every, 1);
  markerPhase_ = phase % markerEvery_;
}

bool MarkerSeries::marked(QCPGraphDataContainer::const_iterator it) const {
  if (markerEvery_ == 1) return true;
  const auto index = static_cast<std::size_t>(it - mDataContainer->constBegin());
  return index % markerEvery_ == markerPhase_;
}

// The points to draw: of every point whose marker may reach into the plot area, the ones
// that no later marker at the same pixel position covers. The pixel positions come from the
// axes' own coordToPixel, as they do when the series turns these points into pixels, so a
// point kept is drawn exactly where it was placed here. The range given is ignored: the
// chart offers no selection, so the series is always drawn as one whole.
void MarkerSeries::getOptimizedScatterData(QVector<QCPGraphData>* scatterData,
                                           QCPGraphDataContainer::const_iterator begin,
                                           QCPGraphDataContainer::const_iterator end) const {
  if (scatterStyle().shape() != QCPScatterStyle::ssPixmap) {
    QCPGraph::getOptimizedScatterData(scatterData, begin, end);
    return;
  }
  scatterData->clear();
  const QCPAxis* key = keyAxis();
  const QCPAxis* value = valueAxis();
  const QPixmap marker = scatterStyle().pixmap();
  if (key == nullptr || value == nullptr || marker.isNull()) return;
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
  std::vector<std::uint32_t>& claimed = scratch_->claimed;
  std::uint32_t& draw = scratch_->draw;
  std::vector<QCPGraphDataContainer::const_iterator>& kept = scratch_->kept;
  if (claimed.size() != cells || ++draw == 0) {
    claimed.assign(cells, 0);
    draw = 1;
  }

  const double a = key->pixelToCoord(area.left() - w);
  const double b = key->pixelToCoord(area.right() + w);
  const auto first = mDataContainer->findBegin(std::min(a, b), false);
  const auto last = mDataContainer->findEnd(std::max(a, b), false);

  // Last point first: a position already claimed is covered by a marker drawn later.
  kept.clear();
  const QCPGraphData* after = nullptr;  // the point after `it` in store order
  for (auto it = last; it != first; after = &*it) {
    --it;
    if (!marked(it)) continue;
    // The same point again just before: its marker lies under the later one, whatever
    // became of that (repeated runs store every point so).
    if (markerEvery_ == 1 && after != nullptr && after->key == it->key &&
        after->value == it->value) {
      continue;
    }
    const QPoint corner =
        Corner(QPointF(key->coordToPixel(it->key), value->coordToPixel(it->value)), w, h);
    // The range tests also reject NaN, which Corner passes on as a position far outside.
    if (corner.x() < left || corner.x() >= left + columns || corner.y() < top ||
        corner.y() >= top + rows) {
      continue;
    }
    const std::size_t cell =
        static_cast<std::size_t>(corner.y() - top) * static_cast<std::size_t>(columns) +
        static_cast<std::size_t>(corner.x() - left);
    if (claimed[cell] == draw) continue;
    claimed[cell] = draw;
    kept.push_back(it);
  }
  scatterData->reserve(static_cast<qsizetype>(kept.size()));
  for (auto it = kept.crbegin(); it != kept.crend(); ++it) scatterData->append(**it);
}

// The marker's top-left pixel: its centre less half its size, rounded half up; a centre that
// is not a finite number, or lies far outside, gives a position far outside.
QPoint MarkerSeries::Corner(const QPointF& centre, int w, int h) {
  const double x = centre.x() - w / 2.0 + 0.5;
  const double y = centre.y() - h / 2.0 + 0.5;
  constexpr double kFar = 1 << 30;
  if (!(std::fabs(x) < kFar && std::fabs(y) < kFar)) return {-(1 << 30), -(1 << 30)};
  // ⌊v⌋ by truncation towards zero, one less for a negative fraction; std::floor is a
  // library call on plain x86-64, and this runs for every stored point.
  const auto floor = [](double v) {
    const int t = static_cast<int>(v);
    return t > v ? t - 1 : t;
  };
  return {floor(x), floor(y)};
}

namespace {

// Liang and Barsky's clipping of the segment a–b to `box`; false where no part of it lies
// inside (or an end is not a number).
bool ClipSegment(const QRectF& box, QPointF& a, QPointF& b) {
  double t0 = 0, t1 = 1;
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(),
                       box.bottom() - a.y()};
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(p[i]) || !std::isfinite(q[i])) return false;
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  const QPointF start = a;
  if (t1 < 1) b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
  if (t0 > 0) a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
  return true;
}

}  // namespace

void MarkerSeries::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const {
  if (painter->pen().style() == Qt::NoPen || painter->pen().color().alpha() == 0) return;
  const QRectF box = QRectF(clipRect()).adjusted(-1, -1, 1, 1);
  applyDefaultAntialiasingHint(painter);
  QVector<QPointF> piece;
  const auto flush = [&] {
    if (piece.size() >= 2) painter->drawPolyline(piece.constData(), static_cast<int>(piece.size()));
    piece.clear();
  };
  for (qsizetype i = 1; i < lines.size(); ++i) {
    QPointF a = lines[i - 1], b = lines[i];
    if (!ClipSegment(box, a, b)) {
      flush();
      continue;
    }
    if (piece.isEmpty() || piece.back() != a) {
      flush();
      piece.append(a);
    }
    piece.append(b);
  }
  flush();
}

void MarkerSeries::drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                                   const QCPScatterStyle& style) const {
  if (style.shape() != QCPScatterStyle::ssPixmap) {
    QCPGraph::drawScatterPlot(painter, scatters, style);
    return;
  }
  const QPixmap marker = style.pixmap();
  applyScattersAntialiasingHint(painter);
  for (const QPointF& centre : scatters) {
    painter->drawPixmap(Corner(centre, marker.width(), marker.height()), marker);
  }
}

}  // namespace solar
