// The chart's PDF and SVG pictures set their text at the sizes the screen and the PNG show
// it, and the SVG names fonts that a viewer on this machine finds.

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "captured_boxes.h"
#include "ui/chart_image.h"
#include "ui/iv_chart.h"
#include "ui/main_form.h"

namespace solar {
namespace {

QByteArray Bytes(const std::string& bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

/// Height [pixels] of the title's ink: the pixels of its blue (blended with white at the
/// edges of the letters), the one blue of the chart.
int TitleInkHeight(const QImage& picture) {
  int top = picture.height(), bottom = -1;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      if (c.blue() > 200 && c.blue() - c.red() > 60 && std::abs(c.red() - c.green()) < 30) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  return bottom < 0 ? 0 : bottom - top + 1;
}

/// Runs a poppler tool; its standard output, or an empty text where it is not installed.
QString Poppler(const char* tool, const QStringList& arguments) {
  const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool));
  if (program.isEmpty()) return {};
  QProcess process;
  process.start(program, arguments);
  EXPECT_TRUE(process.waitForFinished(60000)) << tool;
  EXPECT_EQ(process.exitCode(), 0) << tool;
  return QString::fromUtf8(process.readAllStandardOutput());
}

/// A shown window with one run of the initial cell, in a fresh directory.
class VectorPictures : public testing::Test {
 protected:
  VectorPictures() : previousDirectory_(QDir::currentPath()) {
    QDir::setCurrent(directory_.path());
    form_ = std::make_unique<TForm1>();
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
  }
  ~VectorPictures() override {
    form_.reset();
    QDir::setCurrent(previousDirectory_);
  }

  IvChart& Chart() { return *form_->Chart1; }
  QString Path(const char* name) const { return directory_.filePath(QString::fromLatin1(name)); }
  QImage Png() {
    QImage png;
    png.loadFromData(Bytes(RenderChart(Chart(), ImageFormat::Png, Chart().size())), "PNG");
    return png;
  }
  void Write(const char* name, ImageFormat format) {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Bytes(RenderChart(Chart(), format, Chart().size())));
  }

  test::CapturedBoxes boxes_;

 private:
  QString previousDirectory_;
  QTemporaryDir directory_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(VectorPictures, ThePdfsTallestTextIsThePngsWithinTwoPoints) {
  Write("chart.pdf", ImageFormat::Pdf);
  const QString words =
      Poppler("pdftotext", {QStringLiteral("-bbox"), Path("chart.pdf"), QStringLiteral("-")});
  if (words.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";

  // Each word's box, in points: a page point is a pixel of the chart.
  static const QRegularExpression kWord(QString::fromUtf8(
      R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re"));
  double tallest = 0;
  QString tallestWord;
  QSet<QString> seen;
  for (QRegularExpressionMatchIterator it = kWord.globalMatch(words); it.hasNext();) {
    const QRegularExpressionMatch word = it.next();
    const double width = word.captured(3).toDouble() - word.captured(1).toDouble();
    const double height = word.captured(4).toDouble() - word.captured(2).toDouble();
    // The left axis's title is set upwards: its box's width is its letters' height.
    const double letters = word.captured(5) == QStringLiteral("電流｛A｝") ? width : height;
    seen.insert(word.captured(5));
    if (letters > tallest) {
      tallest = letters;
      tallestWord = word.captured(5);
    }
  }
  ASSERT_TRUE(seen.contains(QStringLiteral("I-V"))) << words.toStdString();
  ASSERT_TRUE(seen.contains(QStringLiteral("電圧｛V｝"))) << words.toStdString();

  // The PNG's tallest text: the line height of the largest font it draws, at the chart's
  // own resolution, as the PNG is drawn.
  double pngTallest = 0;
  for (const QFont& font : {Chart().Title()->font(), Chart().xAxis->labelFont(),
                            Chart().xAxis->tickLabelFont(), Chart().yAxis->labelFont()}) {
    pngTallest = std::max(pngTallest, QFontMetricsF(font, &Chart()).height());
  }
  EXPECT_NEAR(tallest, pngTallest, 2.0) << "the PDF's tallest word: " << tallestWord.toStdString();

  // And the title's letters themselves: the PDF drawn at a pixel per point against the PNG.
  const QString prefix = Path("page");
  Poppler("pdftoppm", {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                       QStringLiteral("-singlefile"), Path("chart.pdf"), prefix});
  const QImage page(prefix + QStringLiteral(".png"));
  ASSERT_FALSE(page.isNull());
  const int pngTitle = TitleInkHeight(Png());
  ASSERT_GT(pngTitle, 5);
  EXPECT_NEAR(TitleInkHeight(page), pngTitle, 2);
  EXPECT_EQ(boxes_.Size(), 0u);
}

TEST_F(VectorPictures, TheSvgsTitleIsThePngsSize) {
  QSvgRenderer svg(Bytes(RenderChart(Chart(), ImageFormat::Svg, Chart().size())));
  ASSERT_TRUE(svg.isValid());
  QImage picture(Chart().size(), QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  svg.render(&painter);
  painter.end();
  const int pngTitle = TitleInkHeight(Png());
  ASSERT_GT(pngTitle, 5);
  EXPECT_NEAR(TitleInkHeight(picture), pngTitle, 2);
}

TEST_F(VectorPictures, TheSvgNamesOnlyFontsThatExistTheWindowsAmongThem) {
  const QString svg =
      QString::fromUtf8(Bytes(RenderChart(Chart(), ImageFormat::Svg, Chart().size())));
  static const QRegularExpression kFamily(QStringLiteral("font-family=\"([^\"]*)\""));
  const QStringList installed = QFontDatabase::families();
  QSet<QString> named;
  for (QRegularExpressionMatchIterator it = kFamily.globalMatch(svg); it.hasNext();) {
    named.insert(it.next().captured(1));
  }
  ASSERT_FALSE(named.isEmpty());
  for (const QString& family : named) {
    EXPECT_TRUE(installed.contains(family)) << family.toStdString() << " is not installed";
  }
  // The labels' face as the window draws it: the IPA font standing in for the designed one.
  const QString rendered = QFontInfo(Chart().xAxis->labelFont()).family();
  EXPECT_EQ(rendered, QStringLiteral("IPAPMincho"));
  EXPECT_TRUE(named.contains(rendered));
  EXPECT_FALSE(svg.contains(QStringLiteral("ＭＳ"))) << "no face that only Windows has";
}

}  // namespace
}  // namespace solar
