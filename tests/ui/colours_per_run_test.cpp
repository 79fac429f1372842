// Runs told apart by colour: each run's marker its own colour through and through, ten
// colours and then other shapes, and a legend that covers no marker.

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "captured_boxes.h"
#include "core/run_settings.h"
#include "curve/measured_curve.h"
#include "ui/iv_chart.h"
#include "ui/legend_items.h"
#include "ui/main_form.h"
#include "ui/measured_curve_series.h"
#include "ui/run_legend.h"
#include "ui/run_markers.h"
#include "ui/runs_csv.h"
#include "ui/window_fonts.h"

namespace solar {
namespace {

/// The colours of a marker's pixels that are not transparent.
std::vector<QRgb> OpaqueColours(const QPixmap& marker) {
  const QImage image = marker.toImage().convertToFormat(QImage::Format_ARGB32);
  std::vector<QRgb> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (qAlpha(pixel) != 0) colours.push_back(pixel);
    }
  }
  return colours;
}

/// How far apart two colours look: their distance in CIELAB (CIE 1976 ΔE), from sRGB with
/// the D65 white. About 2 is the least a viewer tells apart side by side; markers a few
/// pixels wide want ten times that.
double DeltaE(const QColor& a, const QColor& b) {
  const auto lab = [](const QColor& c) {
    const auto linear = [](double u) {
      return u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4);
    };
    const double r = linear(c.red() / 255.0), g = linear(c.green() / 255.0),
                 bl = linear(c.blue() / 255.0);
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * bl) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * bl;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * bl) / 1.08883;
    const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
    return std::array<double, 3>{116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
  };
  const std::array<double, 3> p = lab(a), q = lab(b);
  return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

/// A text of an SVG picture and where it starts [pixels of the picture], with the
/// translation of the group it stands in.
struct SvgText {
  QString text;
  double x, y;
};

std::vector<SvgText> SvgTexts(const QString& svg) {
  static const QRegularExpression kGroup(
      QStringLiteral("<g [^>]*transform=\"matrix\\(([^)]*)\\)\"[^>]*>"));
  static const QRegularExpression kText(
      QStringLiteral("<text [^>]*x=\"([-0-9.e]+)\" y=\"([-0-9.e]+)\"[^>]*>([^<]*)</text>"));
  std::vector<SvgText> texts;
  double dx = 0, dy = 0;
  qsizetype at = 0;
  for (;;) {
    const QRegularExpressionMatch text = kText.match(svg, at);
    if (!text.hasMatch()) break;
    // The group opened last before the text places it.
    const qsizetype group = svg.lastIndexOf(QStringLiteral("<g "), text.capturedStart());
    if (group >= 0) {
      const QRegularExpressionMatch matrix = kGroup.match(svg, group);
      if (matrix.hasMatch() && matrix.capturedStart() == group) {
        const QStringList m = matrix.captured(1).split(u',');
        if (m.size() == 6) {
          dx = m[4].toDouble();
          dy = m[5].toDouble();
        }
      }
    }
    texts.push_back(
        {text.captured(3), dx + text.captured(1).toDouble(), dy + text.captured(2).toDouble()});
    at = text.capturedEnd();
  }
  return texts;
}

/// The width [pixels] of a legend entry's text in the legend's font.
double LegendFontWidth(const QString& text) {
  return QFontMetricsF(PixelFont(kGothicFace, 11)).horizontalAdvance(text);
}

TEST(RunMarkers, AreTheRunsOwnColourWithoutAnOutlineOfAnother) {
  for (std::size_t run = 0; run < 50; ++run) {
    SCOPED_TRACE(run + 1);
    const std::vector<QRgb> colours = OpaqueColours(RunMarker(run));
    ASSERT_GE(colours.size(), 20u) << "a marker large enough to see";
    for (const QRgb colour : colours) {
      // Wholly opaque and wholly the colour: a marker drawn again over itself covers it.
      EXPECT_EQ(qAlpha(colour), 255);
      EXPECT_EQ(colour | 0xFF000000u, RunColour(run).rgb());
    }
  }
}

// Runs 1, 11 and 21 once drew the same blue: twenty colours apart, then shapes.
TEST(RunMarkers, TwentyRunsDifferByColourAndEachTenByShape) {
  for (std::size_t a = 0; a < kRunColourCount; ++a) {
    for (std::size_t b = a + 1; b < kRunColourCount; ++b) {
      EXPECT_GE(DeltaE(RunColour(a), RunColour(b)), 25) << a + 1 << " and " << b + 1;
    }
    EXPECT_GE(DeltaE(RunColour(a), Qt::white), 40) << a + 1 << " on white";
    EXPECT_GE(DeltaE(RunColour(a), QColor::fromRgb(MeasuredCurveSeries::kMarkerColour)), 25)
        << a + 1 << " beside the measured curve's navy";
  }
  EXPECT_EQ(RunColour(kRunColourCount), RunColour(0));
  EXPECT_NE(RunMarker(10).toImage(), RunMarker(0).toImage()) << "run 11 is not run 1";
  // Each ten runs have a shape of their own, over fifty runs.
  for (std::size_t a = 0; a < 50; a += kRunsPerShape) {
    for (std::size_t b = a + kRunsPerShape; b < 50; b += kRunsPerShape) {
      EXPECT_NE(RunMarker(a).toImage(), RunMarker(b).toImage()) << a + 1 << " and " << b + 1;
    }
  }
}

/// A shown window in a fresh directory, every error box captured.
class ColoursPerRun : public testing::Test {
 protected:
  ColoursPerRun() : previousDirectory_(QDir::currentPath()) {
    QDir::setCurrent(directory_.path());
    form_ = std::make_unique<TForm1>();
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  ~ColoursPerRun() override {
    form_.reset();
    QDir::setCurrent(previousDirectory_);
  }

  IvChart& Chart() { return *form_->Chart1; }
  TForm1& Form() { return *form_; }
  void Press(const char* Rsh) {
    form_->Edit5->setText(QString::fromLatin1(Rsh));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
  }

  /// The markers of every run that the legend's rectangle reaches into, found from the
  /// stored points and the axes, not from the chart's own count.
  int MarkersUnderTheLegend() {
    Chart().replot();
    const QRect legend = Chart().legend->outerRect();
    int covered = 0;
    for (const StoredRun& run : Chart().Runs().Runs()) {
      for (const IvPoint& point : run.points) {
        const double x = Chart().xAxis->coordToPixel(point.V);
        const double y = Chart().yAxis->coordToPixel(point.I);
        const QRectF marker(x - 4.5, y - 4.5, 9, 9);
        if (Chart().axisRect()->rect().intersects(marker.toAlignedRect()) &&
            QRectF(legend).intersects(marker)) {
          ++covered;
        }
      }
    }
    return covered;
  }

  /// The legend's entries in its order, without the empty cells of its last column.
  QStringList LegendTexts() {
    QStringList texts;
    for (int i = 0; i < Chart().legend->elementCount(); ++i) {
      if (auto* item = qobject_cast<TwoLineLegendItem*>(Chart().legend->item(i))) {
        texts << item->Text();
      }
    }
    return texts;
  }

  test::CapturedBoxes boxes_;

 private:
  QString previousDirectory_;
  QTemporaryDir directory_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(ColoursPerRun, TheLegendAndTheRunsCsvNameTheSettingsOfEachRunThatDiffer) {
  Press("50000");
  RunSettings hot;
  hot.constants.n = 1.2;
  hot.constants.T = 320;
  Form().ApplySettings(hot);
  Press("50000");
  Form().ApplySettings(RunSettings{});
  Chart().SetColoursPerRun(true);
  ASSERT_EQ(Chart().legend->itemCount(), 2);
  const auto name = [&](int item) {
    return qobject_cast<QCPPlottableLegendItem*>(Chart().legend->item(item))->plottable()->name();
  };
  EXPECT_EQ(name(0), QStringLiteral("1: S=0.5 Jo=1E-12 Jph=0.01 Rs=10 Rsh=50000"));
  EXPECT_EQ(name(1), QStringLiteral("2: S=0.5 Jo=1E-12 Jph=0.01 Rs=10 Rsh=50000 n=1.2 T=320"));
  const std::string csv = RunsCsv(Chart().Runs().Runs());
  EXPECT_EQ(csv.substr(0, csv.find("run,V,I,P")),
            "# run 1: S=0.5 Jo=1e-12 Jph=0.01 Rs=10 Rsh=50000\n"
            "# run 2: S=0.5 Jo=1e-12 Jph=0.01 Rs=10 Rsh=50000 n=1.2 T=320\n");
  EXPECT_EQ(boxes_.Size(), 0u);
}

TEST_F(ColoursPerRun, TheLegendStandsInAFreeCornerOfThePlotAreaWhileThereIsOne) {
  Press("50000");
  Press("20000");
  Chart().SetColoursPerRun(true);
  const QRect before = Chart().axisRect()->rect();
  EXPECT_EQ(MarkersUnderTheLegend(), 0);
  EXPECT_TRUE(Chart().axisRect()->rect().contains(Chart().legend->outerRect()))
      << "inside the plot area, which keeps its size";
  EXPECT_EQ(Chart().axisRect()->rect(), before);
  EXPECT_EQ(boxes_.Size(), 0u);
}

TEST_F(ColoursPerRun, ElevenRunsOverThePlotAreaPutTheLegendBesideIt) {
  const char* shunts[] = {"50000", "20000", "10000", "5000", "2000", "1000",
                          "500",   "300",   "200",   "150",  "100"};
  for (const char* Rsh : shunts) Press(Rsh);
  const QRect wide = Chart().axisRect()->rect();
  Chart().SetColoursPerRun(true);
  EXPECT_EQ(MarkersUnderTheLegend(), 0);
  const QRect legend = Chart().legend->outerRect();
  const QRect area = Chart().axisRect()->rect();
  EXPECT_GT(legend.left(), area.right()) << "right of the plot area";
  EXPECT_LE(legend.right(), Chart().width()) << "on the chart";
  EXPECT_LT(area.width(), wide.width()) << "which narrows to make room";
  // Every run, named by what sets it apart; the series keeps the whole name.
  const QStringList texts = LegendTexts();
  ASSERT_EQ(texts.size(), 11);
  EXPECT_EQ(texts[0], QStringLiteral("1: Rsh=50000"));
  EXPECT_EQ(texts[10], QStringLiteral("11: Rsh=100"));

  // Off again, the plot area is as wide as before and the legend gone.
  Chart().SetColoursPerRun(false);
  Chart().replot();
  EXPECT_EQ(Chart().axisRect()->rect(), wide);
  EXPECT_FALSE(Chart().legend->visible());
  EXPECT_EQ(boxes_.Size(), 0u);
}

TEST_F(ColoursPerRun, AFittedViewKeepsEveryMarkerWholeBesideTheLegend) {
  const char* shunts[] = {"50000", "5000", "500", "200", "100", "80", "60"};
  for (const char* Rsh : shunts) Press(Rsh);
  Chart().SetColoursPerRun(true);
  Chart().ShowAll();
  EXPECT_EQ(MarkersUnderTheLegend(), 0);
  // The outermost markers lie wholly inside the narrowed plot area.
  const QRect area = Chart().axisRect()->rect();
  for (const StoredRun& run : Chart().Runs().Runs()) {
    for (const IvPoint& point : run.points) {
      const double x = Chart().xAxis->coordToPixel(point.V);
      const double y = Chart().yAxis->coordToPixel(point.I);
      ASSERT_GE(x - 4, area.left() - 0.5) << point.V;
      ASSERT_LE(x + 4, area.right() + 1.5) << point.V;
      ASSERT_GE(y - 4, area.top() - 0.5) << point.I;
      ASSERT_LE(y + 4, area.bottom() + 1.5) << point.I;
    }
  }
}

// Twenty-five runs once left the plot 50 pixels of the chart and named runs 23 to 25
// beyond its edge: on screen the panel names them, in the picture the legend beside the
// plot, which grows the picture.
TEST_F(ColoursPerRun, TwentyFiveRunsAreEachNamedInAPanelBesideAPlotOfHalfTheChart) {
  std::vector<std::string> shunts;
  for (int i = 0; i < 25; ++i) shunts.push_back(std::to_string(50000 - 1000 * i));
  for (const std::string& Rsh : shunts) Press(Rsh.c_str());
  Chart().SetColoursPerRun(true);
  Chart().replot();
  const QRect area = Chart().axisRect()->rect();
  EXPECT_GE(2 * area.width(), Chart().width()) << "the plot keeps half the chart";
  const QListWidget* panel = Chart().LegendPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->isVisible());
  EXPECT_FALSE(Chart().legend->visible()) << "the panel in the legend's stead";
  ASSERT_EQ(panel->count(), 25);
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(panel->item(i)->text(), QString::fromStdString(std::to_string(i + 1) + ": Rsh=" +
                                                             shunts[static_cast<std::size_t>(i)]));
  }
  EXPECT_GT(panel->geometry().left(), area.right()) << "beside the plot area";
  EXPECT_TRUE(Chart().rect().contains(panel->geometry())) << "on the chart";

  // The picture's legend, in columns beside the plot, inside the picture.
  const QSize picture = Chart().PictureSize();
  EXPECT_GE(picture.width(), IvChart::kPictureSize.width());
  EXPECT_EQ(picture.height(), IvChart::kPictureSize.height());
  const std::string svg = Chart().Picture(ImageFormat::Svg);
  EXPECT_TRUE(Chart().LegendPanel()->isVisible()) << "the screen as it was after the picture";
  const std::vector<SvgText> texts = SvgTexts(QString::fromStdString(svg));
  for (std::size_t i = 0; i < shunts.size(); ++i) {
    const QString name = QString::fromStdString(std::to_string(i + 1) + ": Rsh=" + shunts[i]);
    const auto found = std::find_if(texts.begin(), texts.end(),
                                    [&](const SvgText& text) { return text.text == name; });
    ASSERT_NE(found, texts.end()) << name.toStdString();
    EXPECT_GE(found->x, 0) << name.toStdString();
    EXPECT_LE(found->x + LegendFontWidth(name), picture.width()) << name.toStdString();
    EXPECT_GT(found->y, 0) << name.toStdString();
    EXPECT_LE(found->y, picture.height()) << name.toStdString();
  }
  EXPECT_EQ(boxes_.Size(), 0u);
}

// A click on an entry hides its run and greys the entry; a second click shows it again.
TEST_F(ColoursPerRun, AClickOnAPanelEntryHidesAndShowsItsRun) {
  for (int i = 0; i < 25; ++i) Press(std::to_string(50000 - 1000 * i).c_str());
  Chart().SetColoursPerRun(true);
  Chart().replot();
  QListWidget* panel = Chart().LegendPanel();
  ASSERT_NE(panel, nullptr);
  const auto click = [&](int row) {
    panel->scrollToItem(panel->item(row));
    QTest::mouseClick(panel->viewport(), Qt::LeftButton, Qt::NoModifier,
                      panel->visualItemRect(panel->item(row)).center());
  };
  click(22);
  EXPECT_FALSE(Chart().RunShown(22));
  EXPECT_TRUE(Chart().RunShown(21));
  EXPECT_EQ(panel->item(22)->foreground().color(), QColor(Qt::gray));
  const QImage hidden = (Chart().replot(), Chart().toPixmap().toImage());
  click(22);
  EXPECT_TRUE(Chart().RunShown(22));
  const QImage shown = (Chart().replot(), Chart().toPixmap().toImage());
  EXPECT_NE(hidden, shown) << "the run drawn again";
  EXPECT_EQ(boxes_.Size(), 0u);
}

// Each run a line in its colour with markers on every few points, not a band of markers.
TEST_F(ColoursPerRun, RunsAreLinesWithAMarkerEveryFewPoints) {
  Press("50000");
  Press("20000");
  Chart().SetColoursPerRun(true);
  Chart().replot();
  const auto* run = qobject_cast<QCPGraph*>(
      Chart().legend->item(0) != nullptr
          ? qobject_cast<QCPPlottableLegendItem*>(Chart().legend->item(0))->plottable()
          : nullptr);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->lineStyle(), QCPGraph::lsLine);
  EXPECT_EQ(run->pen().color(), RunColour(0));
  const std::size_t every = IvChart::MarkerSpacing(Chart().Runs().Runs()[0].points.size());
  EXPECT_GE(every, 20u) << "a shape to see between the markers";
  EXPECT_LE(every, 100u) << "and markers enough to tell the run by";
}

struct HoverCase {
  double V, I;          // where the pointer rests [V], [A]
  const char* tooltip;  // UTF-8; what it names, empty for none
  const char* why;
};

TEST_F(ColoursPerRun, HoveringAPointNamesItsRunOrTheMeasuredCurvesPoint) {
  Press("50000");
  RunSettings hot;
  hot.constants.T = 320;
  Form().ApplySettings(hot);
  Press("500");
  MeasuredCurve curve;
  curve.file = "/some/where/cell.csv";
  curve.points = {{0.1, -0.008}, {0.3, -0.009}};
  Chart().SetMeasuredCurve(curve);
  Chart().ResetView();
  const std::vector<StoredRun>& runs = Chart().Runs().Runs();
  const IvPoint first = runs[0].points[700];  // 0.499 V, 1 mA from the second run's curve
  const IvPoint second = runs[1].points[1];
  const HoverCase cases[] = {
      {0.3, -0.009, "cell.csv\n点 2 / 2\nV = 0.3 V\nI = -0.009 A", "the measured point on top"},
      {-0.1, 0.0008, "", "no marker there"},
  };
  for (const HoverCase& c : cases) {
    SCOPED_TRACE(c.why);
    const QPoint pixel(static_cast<int>(std::lround(Chart().xAxis->coordToPixel(c.V))),
                       static_cast<int>(std::lround(Chart().yAxis->coordToPixel(c.I))));
    EXPECT_EQ(Chart().PointToolTip(pixel), QString::fromUtf8(c.tooltip));
  }
  const auto at = [&](const IvPoint& point) {
    return Chart().PointToolTip(
        QPoint(static_cast<int>(std::lround(Chart().xAxis->coordToPixel(point.V))),
               static_cast<int>(std::lround(Chart().yAxis->coordToPixel(point.I)))));
  };
  // Of the run on top, the point nearest the pointer, found here by a search of all.
  const auto nearest = [&](const StoredRun& run, const IvPoint& pointer) {
    const double x = std::round(Chart().xAxis->coordToPixel(pointer.V));
    const double y = std::round(Chart().yAxis->coordToPixel(pointer.I));
    IvPoint best = run.points[0];
    double distance = 1e300;
    for (const IvPoint& p : run.points) {
      const double d =
          std::hypot(Chart().xAxis->coordToPixel(p.V) - x, Chart().yAxis->coordToPixel(p.I) - y);
      if (d < distance) best = p, distance = d;
    }
    return best;
  };
  EXPECT_EQ(at(second), RunPointToolTip(runs[1], 1, nearest(runs[1], second)))
      << "the later run's marker lies on top";
  EXPECT_TRUE(at(second).endsWith(QStringLiteral("S=0.5 Jo=1E-12 Jph=0.01 Rs=10 Rsh=500 T=320")));
  EXPECT_EQ(at(first), RunPointToolTip(runs[0], 0, nearest(runs[0], first)));
  EXPECT_TRUE(at(first).startsWith(QStringLiteral("実行 1\nV = 0.")));
  EXPECT_EQ(boxes_.Size(), 0u);
}

}  // namespace
}  // namespace solar
