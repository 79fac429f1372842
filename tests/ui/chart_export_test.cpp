// The chart's and the memo's context menus: pictures, CSV, fitting the view, runs told
// apart, and saves that fail.

#include <gtest/gtest.h>
#include <qcustomplot.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "captured_boxes.h"
#include "measure/measurement_listing.h"
#include "measure/measurement_run.h"
#include "measure/number_text.h"
#include "measure/plot_sink.h"
#include "support/text_lines.h"
#include "ui/application_title.h"
#include "ui/error_message_box.h"
#include "ui/iv_chart.h"
#include "ui/legend_items.h"
#include "ui/main_form.h"
#include "ui/save_file_dialog.h"

namespace solar {
namespace {

using test::Lines;

std::string ReadFile(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  const QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void WriteFile(const QString& name, const std::string& bytes) {
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::vector<std::string> Fields(const std::string& row) {
  std::vector<std::string> fields;
  std::istringstream in(row);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  return fields;
}

/// A number text read as a double; "<bad>" texts fail the test.
double Number(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  EXPECT_EQ(end, text.c_str() + text.size()) << "not a whole number text: " << text;
  return value;
}

/// Pixels of the picture that are not white.
int InkedPixels(const QImage& image) {
  int inked = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++inked;
    }
  }
  return inked;
}

bool HasColour(const QImage& image, QRgb colour) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
    }
  }
  return false;
}

/// The points a headless run plots, in the order it plots them: found without the window.
class RecordedPoints final : public PlotSink {
 public:
  void AddPoint(double voltage, double current) override { points.push_back({voltage, current}); }
  std::vector<IvPoint> points;
};

/// A shown window working in a fresh directory, every error box captured and every save
/// dialog answered with `answer`.
class ChartMenus : public testing::Test {
 protected:
  ChartMenus() : previousDirectory_(QDir::currentPath()) {
    QDir::setCurrent(directory_.path());
    previousDialog_ = SetSaveFileDialog(
        [this](QWidget*, const QString& caption, const QString&, const QString& filters) {
          asked_.push_back(caption + u'|' + filters);
          return answer_;
        });
    form_ = std::make_unique<TForm1>();
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  ~ChartMenus() override {
    form_.reset();
    SetSaveFileDialog(previousDialog_);
    QDir::setCurrent(previousDirectory_);
  }

  TForm1& Form() { return *form_; }
  IvChart& Chart() { return *form_->Chart1; }
  QString Path(const QString& name) const { return directory_.filePath(name); }

  void Press(const char* S, const char* Jph, const char* Rsh = "50000", const char* Rs = "10") {
    Form().Edit1->setText(QString::fromLatin1(S));
    Form().Edit3->setText(QString::fromLatin1(Jph));
    Form().Edit4->setText(QString::fromLatin1(Rs));
    Form().Edit5->setText(QString::fromLatin1(Rsh));
    QTest::mouseClick(Form().Button1, Qt::LeftButton);
  }
  void Answer(const QString& name, const QString& filter = QString()) { answer_ = {name, filter}; }

  test::CapturedBoxes boxes_;
  std::vector<QString> asked_;

 private:
  QString previousDirectory_;
  QTemporaryDir directory_;
  SaveFileDialog previousDialog_;
  SaveFileChoice answer_;
  std::unique_ptr<TForm1> form_;
};

QStringList ActionTexts(const QMenu& menu) {
  QStringList texts;
  for (const QAction* action : menu.actions()) {
    texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
  }
  return texts;
}

TEST_F(ChartMenus, TheChartsMenuHoldsItsEntriesInOrder) {
  std::unique_ptr<QMenu> menu(Chart().CreateContextMenu(nullptr));
  EXPECT_EQ(ActionTexts(*menu),
            QStringList({"画像を保存…", "画像をコピー", "データをCSVで保存…", "-", "全体を表示",
                         "初期の範囲に戻す", "-", "実行ごとに色分け", "-", "測定データを開く…",
                         "フィット"}));
  const QAction* colours = menu->actions().at(7);
  EXPECT_TRUE(colours->isCheckable());
  EXPECT_FALSE(colours->isChecked()) << "off by default";
}

TEST_F(ChartMenus, TheMemosMenuKeepsTheEditorsEntriesAndSavesTheRunsAsCsv) {
  Press("0.5", "0.01");
  std::unique_ptr<QMenu> menu(Form().CreateMemoMenu(nullptr));
  const QStringList texts = ActionTexts(*menu);
  ASSERT_GE(texts.size(), 3);
  EXPECT_FALSE(texts.filter(QStringLiteral("&Copy")).isEmpty()) << texts.join(u' ').toStdString();
  EXPECT_EQ(texts.last(), QStringLiteral("データをCSVで保存…"));

  Answer(Path(QStringLiteral("from-memo")));
  menu->actions().last()->trigger();
  EXPECT_EQ(boxes_.Size(), 0u);
  const std::vector<std::string> lines = Lines(ReadFile(Path(QStringLiteral("from-memo.csv"))));
  ASSERT_EQ(lines.size(), 2u + 1200u) << "one comment, the header and one run's rows";
  EXPECT_EQ(lines[1], "run,V,I,P");
}

// The rows are checked against the points a headless run of the same parameters plots,
// number by number and bit for bit; the power against −V·I formed here in extended
// precision.
TEST_F(ChartMenus, TheCsvHoldsEveryListedPointOfEveryRunExactly) {
  Press("0.5", "0.01");
  Press("0.5", "0.01", "x");             // not a number: a failed run, which stores nothing
  Press("243", "0.04", "100", "0.005");  // a 10 A cell
  ASSERT_EQ(boxes_.Size(), 1u) << boxes_.At(1).text.toStdString();
  ASSERT_EQ(Chart().Runs().Size(), 2u);

  // Whatever the window's separator, the file uses ".".
  SetDecimalSeparator(',');
  Answer(Path(QStringLiteral("runs.csv")));
  Chart().SaveCsv();
  SetDecimalSeparator('.');
  ASSERT_EQ(boxes_.Size(), 1u);
  EXPECT_EQ(asked_.back(), QStringLiteral("データをCSVで保存|CSV ファイル (*.csv)"));

  struct Expected {
    const char* S;
    const char* Jph;
    const char* Rs;
    const char* Rsh;
  };
  const Expected runs[] = {{"0.5", "0.01", "10", "50000"}, {"243", "0.04", "0.005", "100"}};
  const std::string csv = ReadFile(Path(QStringLiteral("runs.csv")));
  EXPECT_EQ(csv.find('\r'), std::string::npos) << "LF line ends";
  const std::vector<std::string> lines = Lines(csv);
  ASSERT_EQ(lines.size(), 3u + 2400u);
  EXPECT_EQ(lines[0], "# run 1: S=0.5 Jo=1e-12 Jph=0.01 Rs=10 Rsh=50000");
  EXPECT_EQ(lines[1], "# run 2: S=243 Jo=1e-12 Jph=0.04 Rs=0.005 Rsh=100");
  EXPECT_EQ(lines[2], "run,V,I,P");

  std::size_t line = 3;
  for (std::size_t r = 0; r < std::size(runs); ++r) {
    MeasurementListing listing;
    RecordedPoints plotted;
    MeasurementRun run(listing, &plotted, nullptr,
                       Path(QStringLiteral("headless.txt")).toStdString());
    run.Execute(runs[r].S, "1E-12", runs[r].Jph, runs[r].Rs, runs[r].Rsh);
    ASSERT_EQ(plotted.points.size(), 1201u);
    // The first plotted point is the starting point, which the memo does not list.
    for (std::size_t i = 1; i < plotted.points.size(); ++i, ++line) {
      const IvPoint& p = plotted.points[i];
      const std::vector<std::string> fields = Fields(lines.at(line));
      ASSERT_EQ(fields.size(), 4u) << lines[line];
      EXPECT_EQ(fields[0], std::to_string(r + 1));
      EXPECT_EQ(Number(fields[1]), p.V) << lines[line];
      EXPECT_EQ(Number(fields[2]), p.I) << lines[line];
      const double power =
          static_cast<double>(-(static_cast<long double>(p.V) * static_cast<long double>(p.I)));
      EXPECT_EQ(Number(fields[3]), power) << lines[line];
    }
  }
}

struct ImageCase {
  const char* why;
  const char* answered;  // the name the dialog gives
  int filter;            // the filter chosen in it
  const char* written;   // the file that must appear
  const char* kind;      // what it must be
};

const ImageCase kImageCases[] = {
    {"PNG by the filter, the suffix added", "chart", 0, "chart.png", "png"},
    {"SVG by the filter", "chart", 1, "chart.svg", "svg"},
    {"PDF by the filter", "chart", 2, "chart.pdf", "pdf"},
    {"a suffix the name has names the format over the filter", "named.SVG", 0, "named.SVG", "svg"},
    {"an unknown suffix keeps its name and takes the filter's", "plot.v1", 2, "plot.v1.pdf", "pdf"},
};

/// The first page of a PDF as a picture at one pixel per point, or a null image where
/// pdftoppm is not installed.
QImage PdfPage(const QString& pdf, const QString& directory) {
  const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  if (pdftoppm.isEmpty()) return {};
  const QString prefix = QDir(directory).filePath(QStringLiteral("page"));
  QProcess process;
  process.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                           QStringLiteral("-singlefile"), pdf, prefix});
  if (!process.waitForFinished(60000) || process.exitCode() != 0)
    return QImage(1, 1, QImage::Format_RGB32);
  return QImage(prefix + QStringLiteral(".png"));
}

TEST_F(ChartMenus, ThePictureIsSavedInTheChosenFormatAtTheChartsSize) {
  Press("0.5", "0.01");
  const QSize size = Chart().size();
  const QStringList filters = {"PNG 画像 (*.png)", "SVG 画像 (*.svg)", "PDF 文書 (*.pdf)"};
  for (const ImageCase& c : kImageCases) {
    SCOPED_TRACE(c.why);
    Answer(Path(QString::fromUtf8(c.answered)), filters[c.filter]);
    Chart().SaveImage();
    ASSERT_EQ(boxes_.Size(), 0u) << boxes_.At(0).text.toStdString();
    EXPECT_EQ(asked_.back(), QStringLiteral("画像を保存|") + filters.join(QStringLiteral(";;")));
    const QString written = Path(QString::fromUtf8(c.written));
    ASSERT_TRUE(QFile::exists(written)) << c.written;
    const std::string kind = c.kind;
    QImage picture;
    if (kind == "png") {
      picture = QImage(written, "PNG");
    } else if (kind == "svg") {
      QSvgRenderer svg(written);
      ASSERT_TRUE(svg.isValid());
      EXPECT_EQ(svg.viewBox(), QRect(QPoint(0, 0), size));
      picture = QImage(size, QImage::Format_RGB32);
      picture.fill(Qt::white);
      QPainter painter(&picture);
      svg.render(&painter);
    } else {
      const std::string bytes = ReadFile(written);
      EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
      EXPECT_NE(bytes.find("%%EOF", bytes.size() - 8), std::string::npos) << "a whole file";
      picture = PdfPage(written, Path(QString()));
      if (picture.isNull()) continue;  // no pdftoppm: the header and end are all to check
    }
    ASSERT_FALSE(picture.isNull()) << c.written;
    EXPECT_EQ(picture.size(), size) << c.written;
    // The red markers and black frame, not a blank page.
    EXPECT_GT(InkedPixels(picture), 5000) << c.written;
    EXPECT_TRUE(HasColour(picture, 0xFF0000) || kind != "png") << "red markers";
  }
}

TEST_F(ChartMenus, ThePictureIsCopiedToTheClipboard) {
  Press("0.5", "0.01");
  QApplication::clipboard()->clear();
  Chart().CopyImage();
  const QImage copied = QApplication::clipboard()->image();
  EXPECT_EQ(copied.size(), Chart().size());
  EXPECT_TRUE(HasColour(copied, 0xFF0000));
  EXPECT_EQ(copied, Chart().toPixmap().toImage()) << "what the chart shows";
}

struct FailedSaveCase {
  const char* why;
  void (IvChart::*save)();
  const char* name;
};

// The file the user protected stays as it is; and a file in a directory that does not
// exist cannot be made at all. Either way the box quotes the name as EFCreateError does.
TEST_F(ChartMenus, AFailedSaveShowsTheBoxAndKeepsTheOldFile) {
  Press("0.5", "0.01");
  const FailedSaveCase cases[] = {
      {"a protected picture", &IvChart::SaveImage, "old.png"},
      {"a protected CSV file", &IvChart::SaveCsv, "old.csv"},
      {"a picture in a directory that is not there", &IvChart::SaveImage, "none/chart.png"},
      {"a CSV file there", &IvChart::SaveCsv, "none/runs.csv"},
  };
  for (const FailedSaveCase& c : cases) {
    SCOPED_TRACE(c.why);
    boxes_.Clear();
    const QString name = Path(QString::fromLatin1(c.name));
    const bool protect = !name.contains(QStringLiteral("none/"));
    if (protect) {
      WriteFile(name, "the old file");
      ASSERT_EQ(chmod(QFile::encodeName(name).constData(), 0444), 0);
    }
    Answer(name);
    (Chart().*c.save)();
    ASSERT_EQ(boxes_.Size(), 1u);
    EXPECT_EQ(boxes_.At(0).caption, ApplicationTitle());
    EXPECT_EQ(boxes_.At(0).text,
              QStringLiteral("ファイル ") + name + QStringLiteral(" を作成できません."));
    if (protect) {
      EXPECT_EQ(ReadFile(name), "the old file");
      chmod(QFile::encodeName(name).constData(), 0644);
    } else {
      EXPECT_FALSE(QFile::exists(name));
    }
  }
  EXPECT_EQ(QDir(Path(QString())).entryList(QDir::Files | QDir::Hidden).filter(".tmp").size(), 0)
      << "no temporary file left";
}

TEST_F(ChartMenus, ACancelledDialogWritesNothing) {
  Press("0.5", "0.01");
  const QStringList before = QDir(Path(QString())).entryList(QDir::Files);
  Answer(QString());
  Chart().SaveImage();
  Chart().SaveCsv();
  EXPECT_EQ(QDir(Path(QString())).entryList(QDir::Files), before);
  EXPECT_EQ(boxes_.Size(), 0u);
}

// A 10 A cell (the benchmarks' S 243 cm², Jph 0.04 A/cm², Rs 0.005 Ω, Rsh 100 Ω) lies far
// below the set current range; fitted, every marker is drawn whole
// inside the plot area, the outermost ones 5 pixels from its edges.
TEST_F(ChartMenus, ShowAllPutsEveryPointOfATenAmpereCellInsideThePlotArea) {
  Press("243", "0.04", "100", "0.005");
  ASSERT_EQ(boxes_.Size(), 0u) << boxes_.At(0).text.toStdString();
  IvChart& chart = Chart();
  const std::vector<IvPoint>& points = chart.Store().Points();
  ASSERT_EQ(points.size(), 1201u);
  // The marker reaches 4 pixels from its centre; the centre's pixel coordinate may carry a
  // rounding error.
  const auto inside = [&chart](const IvPoint& p) {
    const QRect area = chart.axisRect()->rect();
    const double x = chart.xAxis->coordToPixel(p.V);
    const double y = chart.yAxis->coordToPixel(p.I);
    constexpr double kReach = 4 - 1e-6;
    return x - kReach >= area.left() && x + kReach <= area.right() && y - kReach >= area.top() &&
           y + kReach <= area.bottom();
  };
  EXPECT_FALSE(std::all_of(points.begin(), points.end(), inside)) << "not seen in the set range";

  chart.ShowAll();
  for (const IvPoint& p : points) ASSERT_TRUE(inside(p)) << p.V << " " << p.I;
  double lowest = points[0].I, highest = points[0].I;
  for (const IvPoint& p : points) {
    lowest = std::min(lowest, p.I);
    highest = std::max(highest, p.I);
  }
  // 5 pixels inside the ends of each axis, in the axis's own pixel coordinates.
  const auto pixels = [](const QCPAxis* axis, double value) { return axis->coordToPixel(value); };
  EXPECT_NEAR(pixels(chart.yAxis, lowest), pixels(chart.yAxis, chart.yAxis->range().lower) - 5,
              1e-6);
  EXPECT_NEAR(pixels(chart.yAxis, highest), pixels(chart.yAxis, chart.yAxis->range().upper) + 5,
              1e-6);
  EXPECT_NEAR(pixels(chart.xAxis, points.front().V),
              pixels(chart.xAxis, chart.xAxis->range().lower) + 5, 1e-6);
  EXPECT_NEAR(pixels(chart.xAxis, points.back().V),
              pixels(chart.xAxis, chart.xAxis->range().upper) - 5, 1e-6);

  // The view stays fitted over a further run, until the set ranges are asked for.
  Press("243", "0.04", "100", "0.005");
  EXPECT_LT(chart.yAxis->range().lower, -9.0);
  chart.ResetView();
  EXPECT_EQ(chart.yAxis->range().lower, IvChart::kCurrentAxisMinimum);
  EXPECT_EQ(chart.yAxis->range().upper, IvChart::kCurrentAxisMaximum);
}

/// Whether every tick of the left axis stands at a multiple of the step between them.
bool TicksAreRound(const QCPAxis& axis) {
  const QVector<double> ticks = axis.tickVector();
  if (ticks.size() < 2) return false;
  const double step = ticks[1] - ticks[0];
  for (const double tick : ticks) {
    const double steps = tick / step;
    if (std::fabs(steps - std::round(steps)) > 1e-6) return false;
  }
  return true;
}

TEST_F(ChartMenus, AMovedOrFittedViewIsLabelledAtRoundCurrents) {
  Press("0.5", "0.01");
  IvChart& chart = Chart();
  EXPECT_EQ(chart.yAxis->tickVector().first(), -0.01) << "the set range: at the minimum";

  chart.yAxis->setRange(-0.01234, 0.00321);  // as a drag or the wheel sets it
  chart.replot();
  EXPECT_TRUE(TicksAreRound(*chart.yAxis));
  EXPECT_GT(chart.yAxis->tickVector().first(), -0.01234);

  chart.ResetView();
  EXPECT_EQ(chart.yAxis->tickVector().first(), -0.01);

  chart.ShowAll();
  EXPECT_TRUE(TicksAreRound(*chart.yAxis));
  EXPECT_NE(chart.yAxis->tickVector().first(), chart.yAxis->range().lower);
}

TEST_F(ChartMenus, ColoursPerRunTellTheRunsApartAndOffLeaveTheChartAsItWas) {
  Press("0.5", "0.01");
  Press("0.5", "0.01", "500");
  IvChart& chart = Chart();
  chart.replot();
  const QImage red = chart.toPixmap().toImage();
  ASSERT_EQ(chart.graphCount(), 1);

  chart.SetColoursPerRun(true);
  EXPECT_TRUE(chart.ColoursPerRun());
  EXPECT_EQ(chart.graphCount(), 3) << "the hidden red series and one per run";
  EXPECT_FALSE(chart.Series()->visible());
  ASSERT_TRUE(chart.legend->visible());
  ASSERT_EQ(chart.legend->itemCount(), 2);
  auto* first = qobject_cast<QCPPlottableLegendItem*>(chart.legend->item(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->plottable()->name(),
            QStringLiteral("1: S=0.5 Jo=1E-12 Jph=0.01 Rs=10 Rsh=50000"));
  EXPECT_EQ(qobject_cast<QCPPlottableLegendItem*>(chart.legend->item(1))->plottable()->name(),
            QStringLiteral("2: S=0.5 Jo=1E-12 Jph=0.01 Rs=10 Rsh=500"));
  const QImage coloured = chart.toPixmap().toImage();
  EXPECT_FALSE(HasColour(coloured, 0xFF0000)) << "no red marker left";
  EXPECT_TRUE(HasColour(coloured, 0x1f77b4));
  EXPECT_TRUE(HasColour(coloured, 0xff7f0e));

  // Off again, the chart is exactly as it was: red markers with a black outline.
  chart.SetColoursPerRun(false);
  EXPECT_EQ(chart.graphCount(), 1);
  EXPECT_FALSE(chart.legend->visible());
  EXPECT_TRUE(chart.Series()->visible());
  EXPECT_EQ(chart.toPixmap().toImage(), red);

  // A further run gets its own series and colour at once; beyond six runs the legend names
  // every run short, by the words that set it apart.
  chart.SetColoursPerRun(true);
  Press("0.5", "0.01", "2000");
  EXPECT_EQ(chart.graphCount(), 4);
  EXPECT_EQ(chart.legend->itemCount(), 3);
  for (int i = 0; i < 9; ++i) Press("0.5", "0.01", "50000");
  ASSERT_EQ(chart.Runs().Size(), 12u);
  // A legend of columns counts its empty cells among its elements.
  QStringList texts;
  for (int i = 0; i < chart.legend->elementCount(); ++i) {
    if (auto* item = qobject_cast<TwoLineLegendItem*>(chart.legend->item(i))) texts << item->Text();
  }
  ASSERT_EQ(texts.size(), 12);
  EXPECT_EQ(texts[0], QStringLiteral("1: Rsh=50000"));
  EXPECT_EQ(texts[1], QStringLiteral("2: Rsh=500"));
  EXPECT_EQ(texts[11], QStringLiteral("12: Rsh=50000"));
}

}  // namespace
}  // namespace solar
