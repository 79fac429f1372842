// The series that draws a long series' scatters off the window's thread, against QCustomPlot's
// own series drawing them at once: the same picture, pixel for pixel, once it is ready. Run
// at a display scale of 1 and, as ui.BackgroundScatterAtScale2, of 2.

#include "ui/background_scatter_series.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <cmath>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

namespace solar {
namespace {

struct Point {
  double x, y;
};

/// A plot with axes, a grid and a line at zero under the dots, as the fit dialog's residual
/// plot has; its one series either draws in the background or is QCustomPlot's own.
template <typename Series>
class DotPlot {
 public:
  explicit DotPlot(const std::vector<Point>& points) {
    Resize(507, 170);
    plot_.setBackground(QBrush(Qt::white));
    plot_.xAxis->setRange(0, 1);
    plot_.yAxis->setRange(-1, 1);
    auto* zero = new QCPItemStraightLine(&plot_);
    zero->point1->setCoords(0, 0);
    zero->point2->setCoords(1, 0);
    zero->setPen(QPen(Qt::gray, 0));
    series_ = new Series(plot_.xAxis, plot_.yAxis);
    series_->setLineStyle(QCPGraph::lsNone);
    series_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, Qt::blue, 4));
    series_->setAdaptiveSampling(false);
    QVector<QCPGraphData> data;
    for (const Point& p : points) data.append(QCPGraphData(p.x, p.y));
    series_->data()->set(data, true);
  }

  /// The plot's picture on screen once every dot is drawn.
  QImage Picture() {
    plot_.replot();
    if constexpr (std::is_same_v<Series, BackgroundScatterSeries>) {
      while (!series_->Drawn()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return plot_.grab().toImage();
  }

  /// Never shown, the plot is drawn at its viewport's size, which a grab then keeps.
  void Resize(int width, int height) {
    plot_.resize(width, height);
    plot_.setViewport(QRect(0, 0, width, height));
  }

 private:
  QCustomPlot plot_;
  Series* series_ = nullptr;
};

/// Residuals of a long curve: a band of normal noise with a few outliers, sorted by x, some
/// voltages repeated.
std::vector<Point> Band(int count) {
  std::vector<Point> points;
  std::mt19937 random(26);
  std::normal_distribution<double> noise(0, 0.25);
  for (int i = 0; i < count; ++i) {
    const double y = i % 997 == 0 ? 0.9 : noise(random);
    points.push_back({static_cast<double>(i - i % 3) / count, y});
  }
  return points;
}

struct Case {
  const char* why;
  std::vector<Point> points;
};

TEST(BackgroundScatterSeries, DrawsTheSamePictureAsQCustomPlotOnceReady) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<Point> edges = Band(30000);
  for (const Point& p : std::vector<Point>{{0, 0.995}, {0.001, -1}, {0.5, 1.02}, {0.6, nan}})
    edges.push_back(p);
  std::stable_sort(edges.begin(), edges.end(),
                   [](const Point& a, const Point& b) { return a.x < b.x; });
  const Case cases[] = {
      {"a dense band of residuals, drawn off the window's thread", Band(25000)},
      {"dots at and beyond the plot area's edges, and values that are not numbers", edges},
      {"a short series, drawn at once", Band(500)},
  };
  for (const Case& c : cases) {
    DotPlot<BackgroundScatterSeries> drawn(c.points);
    DotPlot<QCPGraph> reference(c.points);
    const QImage picture = drawn.Picture();
    EXPECT_TRUE(picture == reference.Picture()) << c.why;
    // Drawn again unchanged, the ready picture serves.
    EXPECT_TRUE(drawn.Picture() == picture) << c.why;
  }
}

// A resized plot is drawn anew: the picture of the old size does not serve.
TEST(BackgroundScatterSeries, DrawsAResizedPlotAnew) {
  DotPlot<BackgroundScatterSeries> drawn(Band(25000));
  DotPlot<QCPGraph> reference(Band(25000));
  (void)drawn.Picture();
  drawn.Resize(400, 220);
  reference.Resize(400, 220);
  EXPECT_TRUE(drawn.Picture() == reference.Picture());
}

}  // namespace
}  // namespace solar
