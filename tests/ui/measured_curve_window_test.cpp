// A measured curve in the window: the overlay over the runs, its legend entry and view,
// the chart's menu entries, the runs CSV's block, and files the reader refuses.

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "captured_boxes.h"
#include "curve/measured_curve.h"
#include "curve/measured_curve_reader.h"
#include "measure/measurement_run.h"
#include "measure/round_trip_number.h"
#include "support/separator_scope.h"
#include "ui/error_message_box.h"
#include "ui/import_dialog.h"
#include "ui/iv_chart.h"
#include "ui/main_form.h"
#include "ui/measured_curve_series.h"
#include "ui/open_file_dialog.h"
#include "ui/run_legend.h"
#include "ui/runs_csv.h"
#include "ui/save_file_dialog.h"
#include "wait_for_work.h"

namespace solar {
namespace {

std::string ReadFile(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll().toStdString();
}

void WriteFile(const QString& name, const std::string& bytes) {
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

/// A small curve of the initial cell's shape, with two points at one voltage, as a reader
/// would hand it over: sorted by voltage, the load's sign.
MeasuredCurve BenchCurve(std::string file = "/data/bench.csv") {
  MeasuredCurve curve;
  curve.file = std::move(file);
  curve.points = {{-0.2, -0.0050}, {0.1, -0.0049}, {0.4, -0.0046},
                  {0.4, -0.0047},  {0.55, -0.002}, {0.62, 0.0004}};
  return curve;
}

std::vector<IvPoint> SeriesPoints(const QCPGraph& series) {
  std::vector<IvPoint> points;
  for (const QCPGraphData& d : *series.data()) points.push_back({d.key, d.value});
  return points;
}

/// A shown window in a fresh directory; every error box captured, every open dialog
/// answered with `openAnswer_` and every save dialog with `saveAnswer_`.
class MeasuredCurveWindow : public testing::Test {
 protected:
  MeasuredCurveWindow() : previousDirectory_(QDir::currentPath()) {
    QDir::setCurrent(directory_.path());
    previousOpen_ = SetOpenFileDialog([this](QWidget*, const QString& caption, const QString&) {
      asked_.push_back(caption);
      return openAnswer_;
    });
    previousSave_ = SetSaveFileDialog(
        [this](QWidget*, const QString&, const QString&, const QString&) { return saveAnswer_; });
    form_ = std::make_unique<TForm1>();
    form_->show();
    form_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }
  ~MeasuredCurveWindow() override {
    form_.reset();
    SetSaveFileDialog(previousSave_);
    SetOpenFileDialog(previousOpen_);
    QDir::setCurrent(previousDirectory_);
  }

  TForm1& Form() { return *form_; }
  IvChart& Chart() { return *form_->Chart1; }
  QString Path(const QString& name) const { return directory_.filePath(name); }
  void Press() { QTest::mouseClick(form_->Button1, Qt::LeftButton); }
  void CtrlO() {
    QTest::keyClick(form_.get(), Qt::Key_O, Qt::ControlModifier);
    TakeImport();
  }
  /// Enter on the import dialog, if one opened: the detected choices.
  void TakeImport() {
    if (auto* dialog = form_->findChild<ImportDialog*>(); dialog != nullptr) {
      QTest::keyClick(dialog, Qt::Key_Return);
      QCoreApplication::processEvents();
    }
    test::WaitForWork(*form_);
  }

  /// The chart's state a user can see or save: its picture and its runs CSV.
  struct Visible {
    QImage picture;
    std::string csv;
    friend bool operator==(const Visible&, const Visible&) = default;
  };
  Visible Seen() {
    Chart().replot();
    saveAnswer_ = {Path(QStringLiteral("seen.csv")), QString()};
    Chart().SaveCsv();
    return {Chart().toPixmap().toImage(), ReadFile(Path(QStringLiteral("seen.csv")))};
  }

  test::CapturedBoxes boxes_;
  std::vector<QString> asked_;
  QString openAnswer_;
  SaveFileChoice saveAnswer_;

 private:
  QString previousDirectory_;
  QTemporaryDir directory_;
  OpenFileDialog previousOpen_;
  SaveFileDialog previousSave_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(MeasuredCurveWindow, TheOverlayDrawsEveryPointInItsOwnMarkerWithALegendEntry) {
  Press();
  const QImage runsOnly = (Chart().replot(), Chart().toPixmap().toImage());
  const MeasuredCurve curve = BenchCurve();
  Chart().SetMeasuredCurve(curve);

  const MeasuredCurveSeries* series = Chart().MeasuredSeries();
  ASSERT_NE(series, nullptr);
  // Every point, the two at 0.4 V in the reader's order.
  EXPECT_EQ(SeriesPoints(*series), curve.points);
  EXPECT_EQ(series->lineStyle(), QCPGraph::lsNone);
  EXPECT_EQ(series->scatterStyle().shape(), QCPScatterStyle::ssCircle);
  const QColor colour = series->scatterStyle().pen().color();
  EXPECT_NE(colour, QColor(Qt::red));
  for (std::size_t i = 0; i < kRunColourCount; ++i) {
    EXPECT_NE(colour, RunColour(i)) << "run colour " << i;
  }
  // Drawn above the runs' markers, whatever series the runs get later.
  EXPECT_GT(series->layer()->index(), Chart().layer(QStringLiteral("main"))->index());

  ASSERT_TRUE(Chart().legend->visible());
  ASSERT_EQ(Chart().legend->itemCount(), 1);
  EXPECT_EQ(qobject_cast<QCPPlottableLegendItem*>(Chart().legend->item(0))->plottable(), series);
  EXPECT_EQ(series->name(), QStringLiteral("測定データ: bench.csv (6 点)"));

  // The view is fitted to the runs and the curve together.
  for (const IvPoint& point : curve.points) {
    EXPECT_TRUE(Chart().xAxis->range().contains(point.V)) << point.V;
    EXPECT_TRUE(Chart().yAxis->range().contains(point.I)) << point.I;
  }
  Chart().replot();
  EXPECT_NE(Chart().toPixmap().toImage(), runsOnly) << "the picture shows the curve";
}

TEST_F(MeasuredCurveWindow, TheViewFitsACurveFarOutsideTheSetRanges) {
  // A module's curve: tens of volts and amperes, no run stored.
  MeasuredCurve curve;
  curve.file = "module.txt";
  curve.points = {{-1, -8.2}, {10, -8.1}, {20, -7.5}, {25, -3}, {27, 0.5}};
  Chart().SetMeasuredCurve(curve);
  for (const IvPoint& point : curve.points) {
    EXPECT_TRUE(Chart().xAxis->range().contains(point.V)) << point.V;
    EXPECT_TRUE(Chart().yAxis->range().contains(point.I)) << point.I;
  }
  EXPECT_LT(Chart().yAxis->range().lower, -8.2);
}

TEST_F(MeasuredCurveWindow, TheCurvesEntryStaysFirstWhileRunsAreToldApart) {
  Press();
  Chart().SetMeasuredCurve(BenchCurve());
  Chart().SetColoursPerRun(true);
  ASSERT_EQ(Chart().legend->itemCount(), 2);
  EXPECT_EQ(qobject_cast<QCPPlottableLegendItem*>(Chart().legend->item(0))->plottable(),
            Chart().MeasuredSeries());
  Press();
  ASSERT_EQ(Chart().legend->itemCount(), 3);
  EXPECT_EQ(qobject_cast<QCPPlottableLegendItem*>(Chart().legend->item(0))->plottable(),
            Chart().MeasuredSeries());
  Chart().SetColoursPerRun(false);
  EXPECT_TRUE(Chart().legend->visible()) << "the curve keeps its entry";
  ASSERT_EQ(Chart().legend->itemCount(), 1);
}

TEST_F(MeasuredCurveWindow, ACurveLoadedLaterReplacesTheFirst) {
  Chart().SetMeasuredCurve(BenchCurve("first.csv"));
  const int graphs = Chart().graphCount();
  MeasuredCurve second = BenchCurve("second.csv");
  second.points.pop_back();
  Chart().SetMeasuredCurve(second);
  EXPECT_EQ(Chart().graphCount(), graphs);
  ASSERT_NE(Chart().LoadedCurve(), nullptr);
  EXPECT_EQ(Chart().LoadedCurve()->file, "second.csv");
  EXPECT_EQ(SeriesPoints(*Chart().MeasuredSeries()), second.points);
  EXPECT_EQ(Chart().legend->itemCount(), 1);
}

TEST_F(MeasuredCurveWindow, TheMenuOpensACurveAndFitsOnlyALoadedOne) {
  std::unique_ptr<QMenu> menu(Chart().CreateContextMenu(nullptr));
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 11);
  const QAction* open = actions.at(9);
  const QAction* fit = actions.at(10);
  EXPECT_EQ(open->text(), QStringLiteral("測定データを開く…"));
  EXPECT_EQ(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  EXPECT_EQ(fit->text(), QStringLiteral("フィット"));
  EXPECT_FALSE(fit->isEnabled()) << "nothing to fit yet";

  // The entry asks for a file, as Ctrl+O does.
  actions.at(9)->trigger();
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_.back(), QStringLiteral("測定データを開く"));
  CtrlO();
  EXPECT_EQ(asked_.size(), 2u);
  EXPECT_EQ(boxes_.Size(), 0u) << "a cancelled dialog shows nothing";

  Chart().SetMeasuredCurve(BenchCurve());
  std::unique_ptr<QMenu> loaded(Chart().CreateContextMenu(nullptr));
  EXPECT_TRUE(loaded->actions().at(10)->isEnabled());
}

TEST_F(MeasuredCurveWindow, TheRunsCsvGetsTheCurveAsABlockAfterTheRuns) {
  Press();
  const std::string runs = Seen().csv;
  ASSERT_EQ(runs, RunsCsv(Chart().Runs().Runs()));
  MeasuredCurve curve;
  curve.file = "/bench/cell\n7.csv";  // a line end in a name must not start a row
  // Powers exact in double: -(V·I) needs no rounding.
  curve.points = {{-0.5, -0.25}, {0.25, -0.125}, {0.75, 0.5}};
  Chart().SetMeasuredCurve(curve);
  EXPECT_EQ(Seen().csv, runs +
                            "\n# measured: cell?7.csv (3 points)\n"
                            "V,I,P\n"
                            "-0.5,-0.25,-0.125\n"
                            "0.25,-0.125,0.03125\n"
                            "0.75,0.5,-0.375\n");
}

TEST_F(MeasuredCurveWindow, ABadFileShowsTheReadersMessageAndChangesNothing) {
  Press();
  const Visible before = Seen();
  openAnswer_ = Path(QStringLiteral("bad.csv"));
  WriteFile(openAnswer_, "V,I\n-0.2,-0.005\n0,abc\n0.2,-0.0049\n0.4,-0.004\n0.6,0.001\n");
  std::string message;
  try {
    ReadMeasuredCurve(QFile::encodeName(openAnswer_).toStdString(), CurveReadOptions{});
    FAIL() << "the reader takes the bad file";
  } catch (const CurveReadError& error) {
    message = error.what();
  }
  CtrlO();
  ASSERT_EQ(boxes_.Size(), 1u);
  // In Japanese, the file's name as it is; the English original behind "Show Details...".
  const QString path = QString::fromStdString(QFile::encodeName(openAnswer_).toStdString());
  EXPECT_EQ(boxes_.At(0).text,
            path + QStringLiteral(": 3 行目 2 列目: 'abc' は数値ではありません."));
  EXPECT_EQ(boxes_.At(0).details, QString::fromStdString(message));
  EXPECT_EQ(message, path.toStdString() + ": line 3, column 2: 'abc' is not a number");
  EXPECT_EQ(Chart().LoadedCurve(), nullptr);
  EXPECT_EQ(Chart().graphCount(), 1);
  EXPECT_FALSE(Chart().legend->visible());
  EXPECT_EQ(Seen(), before);
}

TEST_F(MeasuredCurveWindow, ACurveFileIsLoadedWithCtrlO) {
  // Generator's sign, as rigs write it: the window shows it in its own convention.
  openAnswer_ = Path(QStringLiteral("rig.csv"));
  const std::vector<IvPoint> generator = {{-0.1, 0.0050}, {0.0, 0.0050}, {0.2, 0.0049},
                                          {0.4, 0.0045},  {0.5, 0.0030}, {0.6, -0.0004}};
  std::string text = "Voltage (V),Current (A)\n";
  for (const IvPoint& p : generator)
    text += FormatRoundTrip(p.V) + "," + FormatRoundTrip(p.I) + "\n";
  WriteFile(openAnswer_, text);
  CtrlO();
  ASSERT_EQ(boxes_.Size(), 0u) << boxes_.At(0).text.toStdString();
  const MeasuredCurve* curve = Chart().LoadedCurve();
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->sign, CurrentSign::Generator);
  std::vector<IvPoint> load;
  for (const IvPoint& p : generator) load.push_back({p.V, -p.I});
  EXPECT_EQ(SeriesPoints(*Chart().MeasuredSeries()), load);
  EXPECT_EQ(Chart().MeasuredSeries()->name(), QStringLiteral("測定データ: rig.csv (6 点)"));
}

struct DropCase {
  bool file;      // a local file, or a web address
  bool accepted;  // whether the chart takes the drop
  const char* why;
};

TEST_F(MeasuredCurveWindow, AFileDroppedOnTheChartIsOpenedAsACurve) {
  const QString path = Path(QStringLiteral("dropped.csv"));
  WriteFile(path, "V,I\n-0.1,-0.005\n0,-0.005\n0.2,-0.0049\n0.4,-0.0045\n0.6,0.0004\n");
  const DropCase cases[] = {
      {false, false, "a web address is no file to read"},
      {true, true, "a local file is read as Ctrl+O reads it"},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.why);
    QMimeData data;
    data.setUrls({c.file ? QUrl::fromLocalFile(path)
                         : QUrl(QStringLiteral("https://example.org/dropped.csv"))});
    const QPoint at = Chart().rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Chart(), &enter);
    EXPECT_EQ(enter.isAccepted(), c.accepted);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Chart(), &drop);
    TakeImport();
    EXPECT_EQ(Chart().LoadedCurve() != nullptr, c.accepted);
  }
  ASSERT_NE(Chart().LoadedCurve(), nullptr);
  EXPECT_EQ(Chart().MeasuredSeries()->name(), QStringLiteral("測定データ: dropped.csv (5 点)"));
  EXPECT_EQ(boxes_.Size(), 0u);
}

TEST_F(MeasuredCurveWindow, TheWindowsOwnListingIsReadWithItsDecimalSeparator) {
  // The reader tells "." and "," apart by itself; any other separator the window may take
  // from a locale it must be told.
  const test::SeparatorScope semicolon(';');
  Form().Edit1->setText(QStringLiteral("0;5"));
  Form().Edit3->setText(QStringLiteral("0;01"));
  std::vector<IvPoint> listed;
  Form().Run().StoreListedPoints(&listed);
  Press();
  Form().Run().StoreListedPoints(nullptr);
  ASSERT_EQ(listed.size(), 1200u);
  openAnswer_ = Path(QStringLiteral("Memo.txt"));
  CtrlO();
  ASSERT_EQ(boxes_.Size(), 0u) << boxes_.At(0).text.toStdString();
  const MeasuredCurve* curve = Chart().LoadedCurve();
  ASSERT_NE(curve, nullptr);
  ASSERT_EQ(curve->points.size(), listed.size());
  // The listing holds 15 significant digits of each number.
  for (std::size_t i = 0; i < listed.size(); i += 100) {
    EXPECT_NEAR(curve->points[i].V, listed[i].V, 1e-14) << i;
    EXPECT_NEAR(curve->points[i].I, listed[i].I, 1e-14 * std::fabs(listed[i].I) + 1e-300) << i;
  }
}

TEST_F(MeasuredCurveWindow, WithoutACurveTheCsvAndThePictureAreAsBefore) {
  // The chart's menu gained entries; nothing else a user sees or saves may differ.
  Press();
  const Visible before = Seen();
  std::unique_ptr<QMenu> menu(Chart().CreateContextMenu(nullptr));
  menu.reset();
  CtrlO();  // cancelled
  EXPECT_EQ(Seen(), before);
  EXPECT_EQ(before.csv, RunsCsv(Chart().Runs().Runs(), nullptr));
  EXPECT_EQ(Chart().layer(QString::fromLatin1(MeasuredCurveSeries::kLayerName)), nullptr);
}

}  // namespace
}  // namespace solar
