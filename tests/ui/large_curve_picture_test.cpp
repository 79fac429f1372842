// A measured curve of many points, drawn only where no later ring covers it, against the
// same rings all drawn by QCustomPlot's own series: the pictures are the same pixel for
// pixel, in the view fitted to the curve and zoomed into it.

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QImage>
#include <cmath>
#include <cstdint>

#include "curve/measured_curve.h"
#include "ui/iv_chart.h"
#include "ui/measured_curve_series.h"

namespace solar {
namespace {

/// A dense, noisy sweep of `count` points from −0.2 V to 1.0 V, sorted by voltage.
MeasuredCurve DenseCurve(std::size_t count) {
  MeasuredCurve curve;
  curve.file = "dense.csv";
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < count; ++i) {
    const double V = -0.2 + 1.2 * static_cast<double>(i) / static_cast<double>(count - 1);
    noise = noise * 1103515245u + 12345u;
    const double I = -0.005 + 5e-13 * std::expm1(V / 0.0388) + V / 50000 +
                     2e-5 * static_cast<double>((noise >> 16) % 100);
    curve.points.push_back({V, I});
  }
  return curve;
}

struct ViewCase {
  double zoom;  // factor on both axes about the curve's point at 0.9 V; 1 leaves the view
  const char* why;
};

const ViewCase kViews[] = {
    {1.0, "the whole curve, a hundred points to a pixel column"},
    {0.1, "zoomed into the knee, where the rings stand further apart"},
};

TEST(LargeCurvePicture, IsTheSameAsEveryRingDrawn) {
  const MeasuredCurve curve = DenseCurve(MeasuredCurveSeries::kManyPoints * 3);
  for (const ViewCase& c : kViews) {
    SCOPED_TRACE(c.why);
    IvChart chart;
    chart.resize(IvChart::kPictureSize);
    chart.SetMeasuredCurve(curve);
    const IvPoint& knee = curve.points[curve.points.size() * 11 / 12];
    chart.xAxis->scaleRange(c.zoom, knee.V);
    chart.yAxis->scaleRange(c.zoom, knee.I);
    const QImage reduced = chart.toPixmap().toImage();
    int navy = 0;
    for (int y = 0; y < reduced.height(); ++y) {
      for (int x = 0; x < reduced.width(); ++x) {
        if ((reduced.pixel(x, y) & 0xFFFFFF) == MeasuredCurveSeries::kMarkerColour) ++navy;
      }
    }
    EXPECT_GT(navy, 1000) << "the rings are drawn";

    MeasuredCurveSeries* series = chart.MeasuredSeries();
    ASSERT_NE(series, nullptr);
    ASSERT_EQ(series->scatterStyle().shape(), QCPScatterStyle::ssPixmap);
    auto* full = new QCPGraph(chart.xAxis, chart.yAxis);
    full->setLayer(series->layer());
    full->setLineStyle(QCPGraph::lsNone);
    full->setScatterStyle(series->scatterStyle());
    full->setAntialiasedScatters(false);
    full->setAdaptiveSampling(false);
    full->setData(series->data());
    series->setVisible(false);
    const QImage everyRing = chart.toPixmap().toImage();
    // QCustomPlot's own series leaves out a ring whose centre lies beyond the plot area's
    // edge, which the reduced drawing draws as far as it reaches in: the pictures are
    // compared off the plot area's edges, and whole where no ring reaches an edge.
    const QRect inner = chart.axisRect()->rect().adjusted(5, 5, -5, -5);
    EXPECT_EQ(reduced.copy(inner), everyRing.copy(inner));
    if (c.zoom == 1.0) {
      EXPECT_EQ(reduced, everyRing);
    }
  }
}

}  // namespace
}  // namespace solar
