// The chart without colours per run, pixel for pixel as the window drew it before runs could
// be told apart by colour, marker and legend: the pictures in data/ were drawn by that
// window (offscreen, 96 dpi, the IPA fonts) and are never redrawn from this one.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "captured_boxes.h"
#include "ui/iv_chart.h"
#include "ui/main_form.h"

namespace solar {
namespace {

struct Cell {
  const char *S, *Jph, *Rs, *Rsh;
};

constexpr Cell kInitialCell{"0.5", "0.01", "10", "50000"};
constexpr Cell kLowShunt{"0.5", "0.01", "10", "500"};
constexpr Cell kTenAmpereCell{"243", "0.04", "0.005", "100"};

struct PictureCase {
  const char* why;
  const char* picture;  // in data/
  std::vector<Cell> runs;
  bool showAll;
  bool coloursOnAndOff;
};

const PictureCase kPictureCases[] = {
    {"one run at the set ranges", "red-one-run.png", {kInitialCell}, false, false},
    {"three runs fitted into view, a 10 A cell among them",
     "red-three-runs-fitted.png",
     {kInitialCell, kLowShunt, kTenAmpereCell},
     true,
     false},
    {"colours per run turned on and off again leave the red chart",
     "red-two-runs.png",
     {kInitialCell, kLowShunt},
     false,
     true},
};

/// How many pixels differ; the sizes must agree.
int DifferingPixels(const QImage& a, const QImage& b) {
  int differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
  }
  return differing;
}

TEST(RedChartPicture, IsPixelForPixelTheOneDrawnBeforeRunsWereToldApart) {
  test::CapturedBoxes boxes;
  const QString previous = QDir::currentPath();
  for (const PictureCase& c : kPictureCases) {
    SCOPED_TRACE(c.why);
    QTemporaryDir directory;
    QDir::setCurrent(directory.path());
    {
      TForm1 form;
      form.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
      for (const Cell& cell : c.runs) {
        form.Edit1->setText(QString::fromLatin1(cell.S));
        form.Edit3->setText(QString::fromLatin1(cell.Jph));
        form.Edit4->setText(QString::fromLatin1(cell.Rs));
        form.Edit5->setText(QString::fromLatin1(cell.Rsh));
        QTest::mouseClick(form.Button1, Qt::LeftButton);
      }
      IvChart& chart = *form.Chart1;
      if (c.showAll) chart.ShowAll();
      if (c.coloursOnAndOff) {
        chart.SetColoursPerRun(true);
        chart.SetColoursPerRun(false);
      }
      chart.replot();
      const QImage drawn = chart.toPixmap().toImage().convertToFormat(QImage::Format_RGB32);
      const QImage expected =
          QImage(QStringLiteral(SOLAR_IV_UI_TEST_DATA "/") + QString::fromLatin1(c.picture))
              .convertToFormat(QImage::Format_RGB32);
      ASSERT_FALSE(expected.isNull()) << c.picture;
      ASSERT_EQ(drawn.size(), expected.size());
      const int differing = DifferingPixels(drawn, expected);
      if (differing != 0) {
        // Kept beside the test for a look at what changed.
        drawn.save(QDir(previous).filePath(QString::fromLatin1(c.picture)));
      }
      EXPECT_EQ(differing, 0) << c.picture << ": the picture drawn is in "
                              << previous.toStdString();
    }
    QDir::setCurrent(previous);
  }
  EXPECT_EQ(boxes.Size(), 0u);
}

}  // namespace
}  // namespace solar
