// The fit dialog from a given fit: what it shows, its residual plot, and what its button
// hands the window.

#include "ui/fit_dialog.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "captured_boxes.h"
#include "curve/fitted_cell.h"
#include "fit/cell_fit.h"
#include "measure/measurement_run.h"
#include "measure/number_text.h"
#include "measure/result_texts.h"
#include "measure/result_values.h"
#include "support/separator_scope.h"
#include "ui/error_message_box.h"
#include "ui/iv_chart.h"
#include "ui/main_form.h"
#include "ui/residual_plot.h"
#include "ui/short_number_text.h"
#include "wait_for_work.h"

namespace solar {
namespace {

// Five points whose currents are negative up to 0.5 V and positive at 0.6 V. The short-circuit
// current is 5 mA at 0 V, and the zero crossing falls between 0.5 V and 0.6 V; these are the
// figures the dialog's measured column shows.
MeasuredCurve Curve() {
  MeasuredCurve curve;
  curve.file = "cell.csv";
  curve.points = {{-0.2, -0.005}, {0.0, -0.005}, {0.3, -0.0048}, {0.5, -0.003}, {0.6, 0.0002}};
  curve.sign = CurrentSign::Generator;
  return curve;
}

// A parameter with its value and optional standard error; fixed and bound are left as
// FittedParameter sets them unless a test changes them afterwards.
FittedParameter Value(double value, std::optional<double> error) {
  FittedParameter p;
  p.value = value;
  p.stdError = error;
  return p;
}

/// A fit with every parameter inside its range and n fitted.
CellFit InteriorFit() {
  CellFit fit;
  fit.S = Value(0.5, std::nullopt);
  // A fixed parameter has no error, so the dialog shows a dash and the note 固定 for it.
  fit.S.fixed = true;
  fit.Jo = Value(1.0002e-12, 3.21e-14);
  fit.Jph = Value(0.0100001, 1.23456e-6);
  fit.Rs = Value(10.2, 0.0456);
  fit.Rsh = Value(49800, 1234.5);
  fit.n = Value(1.5012, 0.00321);
  fit.rmse = 1.23456e-6;
  // The largest residual as a (V, I) pair; the summary shows it as -2.5E-6 A at 0.3 V.
  fit.maxResidual = {0.3, -2.5e-6};
  // One residual for each point of Curve(), in the same order, as the plot test reads them.
  fit.residuals = {1e-6, -2e-7, -2.5e-6, 4e-7, 0};
  fit.points = 5;
  fit.iterations = 17;
  fit.evaluations = 240;
  return fit;
}

FittedCellTexts InteriorTexts() {
  return {"0.5", "1.0002E-12", "0.0100001", "10.2", "49800", "1.5012", false};
}

// Returns a placeholder naming the label when it is missing, so a failing expectation names the
// label instead of dereferencing null.
QString LabelText(const QWidget& dialog, const QString& name) {
  const auto* label = dialog.findChild<QLabel*>(name);
  return label != nullptr ? label->text() : QStringLiteral("<no label %1>").arg(name);
}

TEST(FitDialog, ShowsEachParameterWithItsErrorUnitAndNote) {
  const FitDialog dialog(Curve(), InteriorFit(), InteriorTexts(), RunSettings{});
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("フィットの結果"));
  struct Row {
    const char* name;
    const char* value;
    const char* error;
    const char* unit;
    const char* note;
  };
  // The values to the digits their errors support (the fields' texts in the tooltips);
  // errors to three digits.
  const Row rows[] = {
      {"S", "0.5", "—", "cm^2", "固定"},  // given in Edit1, not fitted
      {"Jo", "1.000E-12", "± 3.21E-14", "A/cm^2", ""},
      {"Jph", "0.0100001", "± 1.23E-6", "A/cm^2", ""},
      {"Rs", "10.200", "± 0.0456", "Ω", ""},
      {"Rsh", "49800", "± 1230", "Ω", ""},  // 1234.5 to three digits
      {"n", "1.5012", "± 0.00321", "", ""},
  };
  for (const Row& row : rows) {
    const QString name = QString::fromLatin1(row.name);
    EXPECT_EQ(LabelText(dialog, "Name" + name), name);
    EXPECT_EQ(LabelText(dialog, "Value" + name), QString::fromUtf8(row.value)) << row.name;
    EXPECT_EQ(LabelText(dialog, "Error" + name), QString::fromUtf8(row.error)) << row.name;
    EXPECT_EQ(LabelText(dialog, "Unit" + name), QString::fromUtf8(row.unit)) << row.name;
    EXPECT_EQ(LabelText(dialog, "Note" + name), QString::fromUtf8(row.note)) << row.name;
  }
  // Curve() leaves signDetected unset, and the last line then reports the sign as judged from the
  // data; compare the (指定) ending in the test where it is false.
  EXPECT_EQ(LabelText(dialog, QStringLiteral("Summary")),
            QStringLiteral("RMSE: 1.23E-6 A\n"
                           "最大残差: -2.5E-6 A (0.3 V)\n"
                           "5 点、反復 17 回、評価 240 回\n"
                           "ファイルの電流の向き: 発電が正 (データから判定)"));
  EXPECT_TRUE(dialog.Notes->isHidden()) << "no stand-in, no sweep of its own and no warning";
  // The tooltip is empty because there are no English warnings to give.
  EXPECT_EQ(dialog.Notes->toolTip(), QString());
}

TEST(FitDialog, CopiesTheWholeTableWithFullValuesAndTheMeasuredFiguresBesideTheFittedOnes) {
  FitDialog dialog(Curve(), InteriorFit(), InteriorTexts(), RunSettings{});
  const auto* jo = dialog.findChild<QLabel*>(QStringLiteral("ValueJo"));
  ASSERT_NE(jo, nullptr);
  EXPECT_EQ(jo->toolTip(), QStringLiteral("1.0002E-12")) << "the whole value beside the rounded";
  // The fitted figures arrive after construction through SetFittedFigures. Isc is in mA, like the
  // measured 5.
  ResultValues fitted;
  fitted.Isc = 5.01;
  fitted.Voc = 0.598;
  fitted.Pmax = 0.0021;
  fitted.FF = 0.7;
  fitted.Eta = 4.2;
  dialog.SetFittedFigures(fitted);
  // Curve(): 5 mA at 0 V, 0 A crossed between 0.5 V and 0.6 V, the most power 1.5 mW at
  // 0.5 V or along the line from there.
  EXPECT_EQ(LabelText(dialog, QStringLiteral("MeasuredIsc")), QStringLiteral("5"));
  EXPECT_EQ(LabelText(dialog, QStringLiteral("FittedIsc")), QStringLiteral("5.01"));
  // Voc by linear interpolation between (0.5, -0.003) and (0.6, 0.0002) is 0.5 + 0.1 · 0.003 /
  // 0.0032 = 0.59375 V, written with FormatReal just as the label is.
  EXPECT_EQ(LabelText(dialog, QStringLiteral("MeasuredVoc")),
            QString::fromStdString(FormatReal(0.5 + 0.1 * 0.003 / 0.0032)));
  dialog.show();
  QTest::mouseClick(dialog.ButtonCopy, Qt::LeftButton);
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_EQ(copied, dialog.TableText());
  const QStringList lines = copied.split(u'\n');
  ASSERT_GE(lines.size(), 16);
  EXPECT_EQ(lines[0], QStringLiteral("パラメータ\t値\t標準誤差\t単位\t備考"));
  EXPECT_EQ(lines[2], QStringLiteral("Jo\t1.0002E-12\t3.21E-14\tA/cm^2\t"))
      << "the full value and error, tab-separated";
  // n has no unit, so its row ends in two tabs: an empty unit and an empty note.
  EXPECT_EQ(lines[6], QStringLiteral("n\t1.5012\t0.00321\t\t"));
  // A figures row holds the name, the measured value, the fitted value, the unit and the note.
  EXPECT_TRUE(copied.contains(QStringLiteral("\nIsc\t5\t5.01\tmA\t\n")));
  dialog.close();
}

TEST(FitDialog, SaysWhereAParameterLiesOnABoundAndWhatStandsInForAnInfiniteShunt) {
  CellFit fit = InteriorFit();
  fit.Rs = Value(0, std::nullopt);
  // Rs on its zero bound has no error: its value shows 0, its error a dash, and its note names the
  // bound.
  fit.Rs.bound = FitBound::Zero;
  fit.Rsh = Value(0, std::nullopt);
  fit.Rsh.bound = FitBound::Infinity;
  // Fixing n and dropping its error gives it the 固定 note.
  fit.n.fixed = true;
  fit.n.stdError.reset();
  fit.warnings = {
      "only 2 points lie near the knee, from 0.52 V to 0.68 V: n, Jo and Rs rest on "
      "few points"};
  FittedCellTexts texts = InteriorTexts();
  texts.Rs = "0";
  texts.Rsh = "1E15";
  texts.shuntStandIn = true;
  MeasuredCurve curve = Curve();
  curve.warnings = {
      "cell.csv: no point at or below 0 V; the short-circuit current is extrapolated"};
  // A sign that was given rather than detected makes the summary end in (指定).
  curve.signDetected = false;
  curve.sign = CurrentSign::Load;

  RunSettings settings;
  // The sweep is start, end and step, as the notes line shows.
  settings.sweep = {-1, 27.5, 0.01};  // a module's curve, beyond the default grid
  const FitDialog dialog(curve, fit, texts, settings);
  EXPECT_EQ(LabelText(dialog, QStringLiteral("NoteRs")), QStringLiteral("下限 0 にあります"));
  EXPECT_EQ(LabelText(dialog, QStringLiteral("ValueRs")), QStringLiteral("0"));
  EXPECT_EQ(LabelText(dialog, QStringLiteral("ErrorRs")), QStringLiteral("—"));
  EXPECT_EQ(LabelText(dialog, QStringLiteral("NoteRsh")),
            QStringLiteral("無限大: 曲線にシャントが見えません"));
  EXPECT_EQ(LabelText(dialog, QStringLiteral("ValueRsh")), QStringLiteral("∞"))
      << "never the stand-in as if it were fitted";
  EXPECT_EQ(LabelText(dialog, QStringLiteral("Noten")), QStringLiteral("固定"));
  EXPECT_FALSE(dialog.Notes->isHidden());
  EXPECT_EQ(dialog.Notes->text(),
            QStringLiteral("Rsh は無限大です。欄には、どの測定点でもシャント電流が無視できる値 "
                           "1E15 Ω を入れます\n"
                           "測定の掃引: -1 V から 27.5 V まで 0.01 V 刻み\n"
                           "cell.csv: 0 V 以下の点がありません。短絡電流は外挿した値です\n"
                           "曲線の肩 (0.52 V 〜 0.68 V) にある点は 2 点だけです: "
                           "n、Jo、Rs は少ない点で決まっています"));
  // Only the warnings' English texts appear here, the curve's before the fit's, joined by
  // newlines.
  EXPECT_EQ(dialog.Notes->toolTip(),
            QString::fromStdString(curve.warnings[0] + "\n" + fit.warnings[0]))
      << "the warnings' English originals, for a bug report";
  EXPECT_TRUE(LabelText(dialog, QStringLiteral("Summary"))
                  .endsWith(QStringLiteral("ファイルの電流の向き: 発電が負 (指定)")));
}

TEST(FitDialog, NumbersTakeTheWindowsSeparator) {
  // SeparatorScope switches the shared decimal separator to ',' until the end of this test.
  const test::SeparatorScope comma(',');
  FittedCellTexts texts = InteriorTexts();
  texts.S = "0,5";  // as TextsOfFit writes them with the shared separator
  const FitDialog dialog(Curve(), InteriorFit(), texts, RunSettings{});
  // The S text is shown as given, so it must already carry the comma.
  EXPECT_EQ(LabelText(dialog, QStringLiteral("ValueS")), QStringLiteral("0,5"));
  EXPECT_EQ(LabelText(dialog, QStringLiteral("Valuen")), QStringLiteral("1,5012"))
      << "the settings' n text has \".\", the fields show the window's separator";
  EXPECT_EQ(LabelText(dialog, QStringLiteral("ErrorRs")), QStringLiteral("± 0,0456"));
  // The residual plot's labels too: V from -0.2 to 0.6 gets labels such as "0,2".
  dialog.Residuals->replot();
  // The tick labels are filled by the replot above; any decimal label must use the comma, and none
  // may use the full stop.
  const QVector<QString> labels = dialog.Residuals->xAxis->tickVectorLabels();
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                          [](const QString& label) { return label.contains(u','); }));
  for (const QString& label : labels) EXPECT_FALSE(label.contains(u'.')) << label.toStdString();
}

TEST(ShortNumberText, RoundsToThreeDigitsInTheFieldsForm) {
  struct Case {
    double x;
    const char* text;
  };
  // Three significant digits with trailing zeros dropped, so 0.00099951 rounds to 0.00100 and
  // prints as 0.001. Only magnitudes below 0.0001 take the E form, so -0.000123456 stays decimal.
  const Case cases[] = {
      {1.23456e-5, "1.23E-5"},  // below 0.0001, FormatReal's "E" form
      {0.0123456, "0.0123"},   {0.0456, "0.0456"},
      {1234.5, "1230"},        {0.00099951, "0.001"},  // rounding carries into a new digit
      {-2.5e-6, "-2.5E-6"},    {-0.000123456, "-0.000123"},
      {3.21e-14, "3.21E-14"},  {0, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortNumberText(c.x), QString::fromLatin1(c.text)) << c.x;
  }
}

TEST(FitDialog, ThePlotShowsMeasuredMinusFittedAgainstV) {
  const MeasuredCurve curve = Curve();
  const CellFit fit = InteriorFit();
  const FitDialog dialog(curve, fit, InteriorTexts(), RunSettings{});
  const QCPGraph* dots = dialog.Residuals->Dots();
  // One dot for each measured point, keyed by V, with the fit's residual at that point as its
  // value, in point order.
  ASSERT_EQ(dots->dataCount(), 5);
  int i = 0;
  for (const QCPGraphData& d : *dots->data()) {
    EXPECT_EQ(d.key, curve.points[static_cast<std::size_t>(i)].V);
    EXPECT_EQ(d.value, fit.residuals[static_cast<std::size_t>(i)]);
    ++i;
  }
  // The current axis is symmetric about zero and wider than the largest residual magnitude of
  // 2.5E-6 A; the voltage axis covers -0.2 V to 0.6 V.
  const QCPRange currents = dialog.Residuals->yAxis->range();
  EXPECT_EQ(currents.lower, -currents.upper) << "symmetric about zero";
  EXPECT_GT(currents.upper, 2.5e-6);
  EXPECT_TRUE(dialog.Residuals->xAxis->range().contains(-0.2));
  EXPECT_TRUE(dialog.Residuals->xAxis->range().contains(0.6));
}

TEST(FitDialog, TheButtonHandsTheTextsOnAndCloses) {
  RunSettings settings;
  // A non-default n shows that the settings pass through the signal unchanged.
  settings.constants.n = 1.25;
  FitDialog dialog(Curve(), InteriorFit(), InteriorTexts(), settings);
  dialog.show();
  // fitApplied carries the texts as its first argument and the settings as its second.
  QSignalSpy applied(&dialog, &FitDialog::fitApplied);
  QTest::mouseClick(dialog.ButtonApply, Qt::LeftButton);
  ASSERT_EQ(applied.count(), 1);
  EXPECT_EQ(applied.at(0).at(0).value<FittedCellTexts>().Rsh, "49800");
  EXPECT_EQ(applied.at(0).at(1).value<RunSettings>(), settings);
  // Applying also accepts and hides the dialog.
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.ButtonApply->text(), QStringLiteral("パラメータを欄に入れる"));
  EXPECT_EQ(dialog.ButtonClose->text(), QStringLiteral("閉じる"));
}

/// The window working in a fresh directory, error boxes captured.
class FitInWindow : public testing::Test {
 protected:
  // The current directory moves to a fresh temporary one before the form is built, so anything the
  // window reads or writes relative to it stays inside the test's directory.
  FitInWindow() : previousDirectory_(QDir::currentPath()) {
    QDir::setCurrent(directory_.path());
    form_ = std::make_unique<TForm1>();
    form_->show();
  }
  // The form is destroyed first, while its directory is still current. The old directory is then
  // restored before the temporary one is removed along with the members.
  ~FitInWindow() override {
    form_.reset();
    QDir::setCurrent(previousDirectory_);
  }
  TForm1& Form() { return *form_; }
  // The form's first FitDialog child, or nullptr when no fit has opened one.
  FitDialog* Dialog() { return form_->findChild<FitDialog*>(); }

  // Declared before the other members, so the capture is in place before the form is built and
  // outlives it.
  test::CapturedBoxes boxes_;

 private:
  QString previousDirectory_;
  // Constructed before the constructor's body runs, so its path exists when it is made current.
  QTemporaryDir directory_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(FitInWindow, AppliedTextsFillTheFieldsAndTheSettingsTakeEffect) {
  RunSettings settings;
  settings.constants.n = 1.30000000000001;
  // applyFit fills Edit1 to Edit5 with S, Jo, Jph, Rs and Rsh and makes the settings the run's. n
  // lives in the settings, so Label24 shows it with all its digits.
  Form().applyFit(InteriorTexts(), settings);
  EXPECT_EQ(Form().Edit1->text(), QStringLiteral("0.5"));
  EXPECT_EQ(Form().Edit2->text(), QStringLiteral("1.0002E-12"));
  EXPECT_EQ(Form().Edit3->text(), QStringLiteral("0.0100001"));
  EXPECT_EQ(Form().Edit4->text(), QStringLiteral("10.2"));
  EXPECT_EQ(Form().Edit5->text(), QStringLiteral("49800"));
  EXPECT_EQ(Form().Run().Settings(), settings);
  EXPECT_EQ(Form().Label24->text(), QStringLiteral("設定: n 1.30000000000001"));
  EXPECT_EQ(boxes_.Size(), 0u);
}

TEST_F(FitInWindow, SettingsTheRunsRefuseLeaveTheFieldsAsTheyWere) {
  RunSettings settings;
  settings.constants.n = 0;
  QString message;
  try {
    // The expected message comes from CheckRunSettings itself, so the test follows its wording.
    CheckRunSettings(settings);
  } catch (const std::exception& error) {
    message = ErrorMessageOf(error);
  }
  ASSERT_FALSE(message.isEmpty());
  Form().applyFit(InteriorTexts(), settings);
  ASSERT_EQ(boxes_.Size(), 1u);
  EXPECT_EQ(boxes_.At(0).text, ErrorBoxText(message));
  // Refused settings give one box and no change: the run keeps its default settings, and the
  // fields keep their starting texts 1E-12 and 50000.
  EXPECT_EQ(Form().Run().Settings(), RunSettings{});
  EXPECT_EQ(Form().Edit2->text(), QStringLiteral("1E-12"));
  EXPECT_EQ(Form().Edit5->text(), QStringLiteral("50000"));
}

TEST_F(FitInWindow, FitWithoutACurveDoesNothing) {
  Form().fit();
  // Waiting lets any work that fit() started finish before the checks run.
  test::WaitForWork(Form());
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_EQ(boxes_.Size(), 0u);
}

TEST_F(FitInWindow, AnAreaThatIsNotANumberIsShownAndNoFitRuns) {
  Form().Chart1->SetMeasuredCurve(Curve());
  Form().Edit1->setText(QStringLiteral("0.5x"));
  QString message;
  try {
    // ParseReal's own message for the same text, so the box is compared against the exact wording.
    ParseReal("0.5x");
  } catch (const std::exception& error) {
    message = ErrorMessageOf(error);
  }
  ASSERT_FALSE(message.isEmpty());
  Form().fit();
  test::WaitForWork(Form());
  ASSERT_EQ(boxes_.Size(), 1u);
  EXPECT_EQ(boxes_.At(0).text, ErrorBoxText(message));
  // The parse error stops everything before any dialog opens.
  EXPECT_EQ(Dialog(), nullptr);
}

TEST_F(FitInWindow, ACurveTheFitRefusesShowsTheFitsMessage) {
  // An area of 0 cm² in Edit1: the fit's own check names it.
  Form().Chart1->SetMeasuredCurve(Curve());
  Form().Edit1->setText(QStringLiteral("0"));
  // The fit is first called directly with an S of 0 to capture its English message. The box must
  // show a Japanese text, with that message as its details.
  FitOptions options;
  options.S = 0;
  QString message;
  try {
    FitCell(Curve().points, options);
  } catch (const FitError& error) {
    message = QString::fromStdString(error.what());
  }
  ASSERT_FALSE(message.isEmpty()) << "the fit takes an area of 0";
  Form().fit();
  test::WaitForWork(Form());
  ASSERT_EQ(boxes_.Size(), 1u);
  EXPECT_EQ(boxes_.At(0).text, QStringLiteral("面積 S は正の有限の数でなければなりません."));
  EXPECT_EQ(boxes_.At(0).details, message) << "the English original, for a bug report";
  EXPECT_EQ(Dialog(), nullptr) << "no パラメータを欄に入れる for a refused fit";
  EXPECT_EQ(Form().Chart1->FittedSeries(), nullptr) << "and no fitted curve";
  EXPECT_EQ(Form().Edit2->text(), QStringLiteral("1E-12")) << "the fields stay as they were";
}

/// Every `every`th point a run of the cell lists with `settings`, as a measured curve; the
/// run's figures in `figures`.
MeasuredCurve ListedCurve(TForm1& form, const RunSettings& settings, std::size_t every,
                          const std::array<const char*, 5>& cell, ResultTexts& figures) {
  // The run's settings are swapped in and then restored around a single Execute, so each call
  // leaves the form's settings as they were.
  const RunSettings previous = form.Run().Settings();
  form.Run().SetSettings(settings);
  std::vector<IvPoint> listed;
  // The run appends each point it lists to listed; the pointer is cleared again before listed goes
  // out of scope.
  form.Run().StoreListedPoints(&listed);
  figures = form.Run().Execute(cell[0], cell[1], cell[2], cell[3], cell[4]);
  form.Run().StoreListedPoints(nullptr);
  form.Run().SetSettings(previous);
  MeasuredCurve curve;
  curve.file = "listed.csv";
  // Keeps points 0, every, 2·every and so on; with every set to 40, a listing of 100 points gives
  // 3.
  for (std::size_t i = 0; i < listed.size(); i += every) curve.points.push_back(listed[i]);
  return curve;
}

// Parses the field's text with ParseReal, which throws when the text is not a number.
double Number(const QLineEdit* field) {
  return ParseReal(field->text().toStdString());
}

TEST_F(FitInWindow, TheFittedCellOfACellsCurveRunsWithTheDefaultSweep) {
  ResultTexts figures;
  const MeasuredCurve curve =
      ListedCurve(Form(), RunSettings{}, 40, {"0.5", "1E-12", "0.01", "10", "50000"}, figures);
  Form().Chart1->SetMeasuredCurve(curve);
  Form().fit();
  test::WaitForWork(Form());
  // The streamed message is evaluated only on failure, so At(0) is read only when a box exists.
  ASSERT_EQ(boxes_.Size(), 0u) << boxes_.At(0).text.toStdString();
  FitDialog* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->Residuals->Dots()->dataCount(), static_cast<int>(curve.points.size()));
  // The cell's curve needs no sweep beyond the default one.
  EXPECT_EQ(dialog->Settings().sweep, SweepRange{});
  // The fitted curve over the measured points, one point at each measured voltage, in the
  // legend after the measured curve.
  const QCPGraph* fitted = Form().Chart1->FittedSeries();
  ASSERT_NE(fitted, nullptr);
  ASSERT_EQ(fitted->dataCount(), static_cast<int>(curve.points.size()));
  for (int i = 0; i < fitted->dataCount(); ++i) {
    const IvPoint& measured = curve.points[static_cast<std::size_t>(i)];
    EXPECT_EQ(fitted->data()->at(i)->key, measured.V);
    EXPECT_NEAR(fitted->data()->at(i)->value, measured.I, 1e-6) << measured.V;
  }
  EXPECT_EQ(fitted->name(), QStringLiteral("フィット: listed.csv"));
  EXPECT_NE(Form().Chart1->legend->itemWithPlottable(fitted), nullptr);
  EXPECT_NE(LabelText(*dialog, QStringLiteral("FittedVoc")), QStringLiteral("—"))
      << "the fitted cell's figures beside the measured curve's";
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("DoubleTitle")), nullptr)
      << "the single-diode model fits one diode only";
  EXPECT_EQ(Form().Chart1->DoubleDiodeSeries(), nullptr);
  // Applying writes the fitted texts into the fields and puts n into the run's settings.
  QTest::mouseClick(dialog->ButtonApply, Qt::LeftButton);
  // The cell found again, to a few digits: the listed currents are the search's, within
  // some 1e-8 A of the model's.
  EXPECT_NEAR(Form().Run().Settings().constants.n, 1.5, 1e-4);
  // Rsh comes back within 50 Ω of the 50000 the curve was made with.
  EXPECT_NEAR(Number(Form().Edit5), 50000, 50);
  // Button1 runs the cell from the fields; its Voc in Edit7 must match the listed run's Voc to
  // within 1e-4 V.
  QTest::mouseClick(Form().Button1, Qt::LeftButton);
  EXPECT_EQ(boxes_.Size(), 0u);
  EXPECT_NEAR(Number(Form().Edit7), ParseReal(figures.Voc), 1e-4) << "Voc";
}

// A cell whose second diode carries the low-voltage current: the double-diode fit finds it
// beside the single one, the dialog shows both and the comparison, and the chart draws both
// curves, each with its own legend entry.
TEST_F(FitInWindow, TheDoubleDiodeModelFitsBothModelsAndDrawsEachCurve) {
  RunSettings settings;
  settings.model = DiodeModel::Double;
  settings.solver = Solver::Exact;
  // A second diode with a Jo2 of 1e-8. The exact solver makes the listed currents the model's
  // roots, which the close checks below rely on.
  settings.secondDiode = {1e-8, 2};
  ResultTexts figures;
  const MeasuredCurve curve =
      ListedCurve(Form(), settings, 40, {"0.5", "1E-12", "0.01", "10", "50000"}, figures);
  // ApplySettings makes the double model the run's, and the assertion confirms this before the
  // fit.
  Form().ApplySettings(settings);
  ASSERT_EQ(Form().Run().Settings(), settings);
  Form().Chart1->SetMeasuredCurve(curve);
  Form().fit();
  test::WaitForWork(Form());
  ASSERT_EQ(boxes_.Size(), 0u) << boxes_.At(0).text.toStdString();
  FitDialog* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(LabelText(*dialog, QStringLiteral("DoubleTitle")),
            QStringLiteral("二ダイオードモデル"));
  // The second diode found again: the listed currents are the exact solver's roots.
  const auto* jo2 = dialog->findChild<QLabel*>(QStringLiteral("DoubleValueJo2"));
  ASSERT_NE(jo2, nullptr);
  // The tooltip holds the whole Jo2, which is found again within 1e-9 of 1e-8.
  EXPECT_NEAR(ParseReal(jo2->toolTip().toStdString()), 1e-8, 1e-9) << "the whole value";
  EXPECT_TRUE(LabelText(*dialog, QStringLiteral("DoubleErrorJo2")).startsWith(u'±'));
  // The n2 row is not fitted, so its note is 固定.
  EXPECT_EQ(LabelText(*dialog, QStringLiteral("DoubleNoten2")), QStringLiteral("固定"));
  const QString summary = LabelText(*dialog, QStringLiteral("DoubleSummary"));
  EXPECT_TRUE(summary.contains(QStringLiteral("the second diode lowers the RMSE by")))
      << summary.toStdString();
  EXPECT_TRUE(summary.contains(QStringLiteral("and is justified"))) << summary.toStdString();
  EXPECT_TRUE(dialog->TableText().contains(QStringLiteral("\nJo2\t"))) << "the copy holds it too";
  // Both curves over the measured points; the double-diode one follows them closely.
  const QCPGraph* single = Form().Chart1->FittedSeries();
  const QCPGraph* twoDiodes = Form().Chart1->DoubleDiodeSeries();
  ASSERT_NE(single, nullptr);
  ASSERT_NE(twoDiodes, nullptr);
  ASSERT_EQ(twoDiodes->dataCount(), static_cast<int>(curve.points.size()));
  for (int i = 0; i < twoDiodes->dataCount(); ++i) {
    const IvPoint& measured = curve.points[static_cast<std::size_t>(i)];
    EXPECT_EQ(twoDiodes->data()->at(i)->key, measured.V);
    // The tolerance here is 1e-8 A, a hundred times tighter than the single-diode check, because
    // this model made the curve.
    EXPECT_NEAR(twoDiodes->data()->at(i)->value, measured.I, 1e-8) << measured.V;
  }
  EXPECT_EQ(twoDiodes->name(), QStringLiteral("フィット (二ダイオード): listed.csv"));
  EXPECT_NE(Form().Chart1->legend->itemWithPlottable(single), nullptr);
  EXPECT_NE(Form().Chart1->legend->itemWithPlottable(twoDiodes), nullptr);
  // The fields take the single-diode cell, whose runs have no second diode.
  EXPECT_EQ(dialog->Settings().model, DiodeModel::Double);
  // The dialog's settings keep the double model but set Jo2 to 0, so the applied fields run as the
  // single-diode cell.
  EXPECT_EQ(dialog->Settings().secondDiode.Jo2, 0.0);
  // A curve loaded next removes both.
  dialog->reject();
  Form().Chart1->SetMeasuredCurve(curve);
  EXPECT_EQ(Form().Chart1->FittedSeries(), nullptr);
  EXPECT_EQ(Form().Chart1->DoubleDiodeSeries(), nullptr);
}

TEST_F(FitInWindow, AModulesFittedCellGetsASweepOverItsCurveAndAllSevenFigures) {
  // 36 cells in series: n 43.2, the open-circuit voltage near 20 V, far beyond the default
  // grid's 0.999 V.
  RunSettings module;
  // 43.2 is 36 times 1.2.
  module.constants.n = 43.2;
  // The sweep from -0.5 V to 25 V covers the module's Voc near 20 V.
  module.sweep = {-0.5, 25, 0.01};
  ResultTexts figures;
  // Every 50th point of the module's listing, with an S of 156, Jo of 1E-10, Jph of 0.035, Rs of
  // 0.5 and Rsh of 1000.
  const MeasuredCurve curve =
      ListedCurve(Form(), module, 50, {"156", "1E-10", "0.035", "0.5", "1000"}, figures);
  // Edit1 gets the module's 156, so the fit uses the same area the curve was made with.
  Form().Edit1->setText(QStringLiteral("156"));
  Form().Chart1->SetMeasuredCurve(curve);
  Form().fit();
  test::WaitForWork(Form());
  ASSERT_EQ(boxes_.Size(), 0u) << boxes_.At(0).text.toStdString();
  ASSERT_NE(Dialog(), nullptr);
  // The dialog derives its own sweep, spanning at least the curve's first to last voltage.
  const SweepRange sweep = Dialog()->Settings().sweep;
  EXPECT_LE(sweep.start, curve.points.front().V);
  EXPECT_GE(sweep.end, curve.points.back().V);
  EXPECT_FALSE(Dialog()->Notes->isHidden()) << "the sweep is named";
  QTest::mouseClick(Dialog()->ButtonApply, Qt::LeftButton);
  // Applying hands that same sweep to the run.
  EXPECT_EQ(Form().Run().Settings().sweep, sweep);
  QTest::mouseClick(Form().Button1, Qt::LeftButton);
  EXPECT_EQ(boxes_.Size(), 0u) << "the run finds Isc and Voc inside its sweep";
  EXPECT_NEAR(Number(Form().Edit7), ParseReal(figures.Voc), 1e-3) << "Voc";
  // Isc is compared relative to its size, to 0.1 percent.
  EXPECT_NEAR(Number(Form().Edit6), ParseReal(figures.Isc),
              1e-3 * std::fabs(ParseReal(figures.Isc)))
      << "Isc";
}

}  // namespace
}  // namespace solar
