#include "ui/marker_series.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "ui/run_markers.h"

namespace solar {
namespace {

struct Point {
  double x, y;
};

/// A 9 × 9 marker whose outline shows which of two overlapping markers lies on top.
QPixmap Marker() {
  QPixmap marker(9, 9);
  marker.fill(Qt::red);
  QPainter painter(&marker);
  painter.setPen(QPen(Qt::black, 0));
  painter.drawRect(0, 0, 8, 8);
  return marker;
}

/// The reference: every finite point's marker, drawn in order, centred at the point, with
/// the painter, transformation and clipping the plot gives any series.
class EveryMarkerSeries final : public QCPGraph {
 public:
  using QCPGraph::QCPGraph;

 protected:
  void getOptimizedScatterData(QVector<QCPGraphData>* scatterData,
                               QCPGraphDataContainer::const_iterator,
                               QCPGraphDataContainer::const_iterator) const override {
    scatterData->clear();
    for (const QCPGraphData& point : *mDataContainer) {
      if (std::isfinite(point.value)) scatterData->append(point);
    }
  }
  void drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                       const QCPScatterStyle& style) const override {
    const QPixmap marker = style.pixmap();
    for (const QPointF& p : scatters) {
      if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
      painter->drawPixmap(static_cast<int>(std::floor(p.x() - marker.width() / 2.0 + 0.5)),
                          static_cast<int>(std::floor(p.y() - marker.height() / 2.0 + 0.5)),
                          marker);
    }
  }
};

/// A bare plot (no axes, grid or margins to draw) with the plot area at a fixed place, so
/// that only the markers and the clipping make the picture.
class BarePlot {
 public:
  explicit BarePlot(const QPixmap& marker) {
    // Never shown, the plot takes its size only from the viewport.
    plot_.resize(240, 160);
    plot_.setViewport(QRect(0, 0, 240, 160));
    plot_.setBackground(QBrush(Qt::white));
    plot_.axisRect()->setAutoMargins(QCP::msNone);
    plot_.axisRect()->setMargins(QMargins(30, 20, 30, 20));
    for (QCPAxis* axis : plot_.axisRect()->axes()) axis->setVisible(false);
    plot_.xAxis->grid()->setVisible(false);
    plot_.yAxis->grid()->setVisible(false);
    plot_.xAxis->setRange(0, 1);
    plot_.yAxis->setRange(0, 1);
    series_ = new MarkerSeries(plot_.xAxis, plot_.yAxis);
    reference_ = new EveryMarkerSeries(plot_.xAxis, plot_.yAxis);
    for (QCPGraph* series : Both()) {
      series->setLineStyle(QCPGraph::lsNone);
      series->setScatterStyle(QCPScatterStyle(marker));
    }
  }

  /// The picture the series draws of the points, and the reference's.
  QImage Drawn(const std::vector<Point>& points) { return Render(series_, points); }
  QImage EveryMarker(const std::vector<Point>& points) { return Render(reference_, points); }

 private:
  std::array<QCPGraph*, 2> Both() const { return {series_, reference_}; }

  QImage Render(QCPGraph* shown, const std::vector<Point>& points) {
    QVector<QCPGraphData> data;
    for (const Point& p : points) data.append(QCPGraphData(p.x, p.y));
    for (QCPGraph* series : Both()) {
      series->data()->set(data, true);
      series->setVisible(series == shown);
    }
    plot_.replot();
    return plot_.toPixmap().toImage().convertToFormat(QImage::Format_RGB32);
  }

  QCustomPlot plot_;
  MarkerSeries* series_ = nullptr;
  EveryMarkerSeries* reference_ = nullptr;
};

/// Runs of a curve that overlap: some repeat earlier points exactly, some are shifted by a
/// fraction of a pixel, so that later markers cover earlier ones wholly or in part. Sorted
/// by x, equal x in the order added, as the chart stores them.
std::vector<Point> OverlappingRuns() {
  std::vector<Point> points;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> shift(0, 0.004);
  for (int run = 0; run < 6; ++run) {
    const double offset = run % 2 == 0 ? 0 : shift(random);
    for (int i = 0; i <= 200; ++i) {
      const double x = i / 200.0;
      points.push_back({x, 0.5 + 0.4 * std::sin(6 * x) + offset});
    }
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const Point& a, const Point& b) { return a.x < b.x; });
  return points;
}

struct PictureCase {
  const char* why;
  std::vector<Point> points;
};

TEST(MarkerSeries, DrawsTheSamePictureAsEveryMarkerInOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The plot area is 180 × 120 pixels for the range 0..1 on both axes.
  const double px = 1.0 / 180, py = 1.0 / 120;
  const PictureCase cases[] = {
      {"overlapping runs, covered wholly and in part", OverlappingRuns()},
      {"markers whose centres lie outside but which reach into the plot area",
       {{-3 * px, 0.5}, {0.5, 1 + 2 * py}, {0.5, -4 * py}, {1 + 4 * px, 0.2}, {0.3, 1 + 3.4 * py}}},
      {"markers wholly outside, and points that are not numbers",
       {{-20 * px, 0.5}, {0.5, 1 + 9 * py}, {0.4, nan}, {0.6, 1e300}, {0.7, 0.5}}},
      {"the same point twice, with another one between them",
       {{0.5, 0.5}, {0.5, 0.5 + 3 * py}, {0.5, 0.5}}},
      {"the same point twice in a row, before and after another one",
       {{0.4, 0.5 + 3 * py}, {0.4, 0.5}, {0.4, 0.5}, {0.6, 0.5}, {0.6, 0.5}, {0.6, 0.5 + 3 * py}}},
  };
  // The red square, and the runs' markers of other shapes, whose transparent corners leave
  // an earlier marker showing beside a later one.
  const std::pair<const char*, QPixmap> markers[] = {
      {"the outlined square", Marker()},
      {"run 11's circle", RunMarker(10)},
      {"run 21's upward triangle", RunMarker(20)},
      {"run 31's diamond", RunMarker(30)},
      {"run 41's downward triangle", RunMarker(40)},
  };
  for (const auto& [shape, marker] : markers) {
    BarePlot plot(marker);
    for (const PictureCase& c : cases) {
      EXPECT_EQ(plot.Drawn(c.points), plot.EveryMarker(c.points)) << shape << ": " << c.why;
    }
  }
}

}  // namespace
}  // namespace solar
