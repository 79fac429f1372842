/*
 * Drives the main window TForm1 through Qt's test tools and checks its layout, texts, focus order,
 * runs, listing file, error boxes and settings dialog. The Window fixture makes a fresh temporary
 * directory the working directory, so each run's listing file lands there, then shows and
 * activates the form. Tests press Button1 through Press() and compare the form's Listing text, the
 * file's bytes, the memo's text and the chart store's size against golden sets or a headless
 * MeasurementRun. The second namespace block adds tests of the settings dialog, opened by Button2
 * or Ctrl+Comma.
 */
#include "ui/main_form.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <string>

#include "captured_boxes.h"
#include "core/run_settings.h"
#include "measure/measurement_listing.h"
#include "measure/measurement_run.h"
#include "measure/number_text.h"
#include "support/golden_sets.h"
#include "ui/application_title.h"
#include "ui/iv_chart.h"
#include "ui/listing_codec.h"
#include "ui/result_field.h"
#include "ui/settings_dialog.h"
#include "ui/stop_box.h"
#include "ui/window_fonts.h"

namespace solar {
namespace {

// The memo's first line without its line break, used to check how the memo starts after the user
// typed into it.
const QString kHeaderLine = QStringLiteral("電圧値（V）　　　　電流（A）");

// Copies by explicit size, so zero bytes and code page 932 double-byte sequences survive; building
// from constData() alone would stop at the first zero byte.
std::string Bytes(const QByteArray& bytes) {
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

/// The memo's view of listing bytes: one "\n" per CR LF.
QString AsMemoText(const std::string& listing) {
  // Decodes the code page 932 bytes and then folds each CR LF into one "\n", so comparing a memo's
  // text with this checks that memo and file agree line for line.
  return DecodeListingText(listing).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

/// What typing a text gives a focused widget, for texts QTest cannot type (non-ASCII).
void Type(QWidget* widget, const QString& text) {
  // Qt::Key_unknown with a text makes the widget insert the event's text. sendEvent delivers
  // synchronously, so the text is in place when Type returns.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &press);
}

/// A shown, active window whose listing file goes to a fresh directory, with every error
/// box captured.
class Window : public testing::Test {
 protected:
  // The old directory is captured in the initializer list, before the body changes it, so the
  // destructor can put it back.
  Window() : previousDirectory_(QDir::currentPath()) {
    // The listing file is named relatively (kListingFileName), so every run during a test writes
    // into this temporary directory.
    QDir::setCurrent(directory_.path());
    form_ = std::make_unique<TForm1>();
    form_->show();
    form_->activateWindow();
    // Keyboard tests (Tab, Enter, Ctrl+Comma) need the window to be active.
    EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }
  // Members are destroyed after this body runs, so the working directory is restored before
  // directory_ removes the temporary directory.
  ~Window() override {
    // The form goes first, while the temporary directory is still current.
    form_.reset();
    QDir::setCurrent(previousDirectory_);
  }

  TForm1& Form() { return *form_; }
  // A real left click, so the run starts through the button's own click handling. The tests read
  // results right after it, so the run has ended when this returns.
  void Press() { QTest::mouseClick(form_->Button1, Qt::LeftButton); }
  bool FileExists() const { return QFile::exists(directory_.filePath(kListingFileName)); }
  std::string FileBytes() const {
    QFile file(directory_.filePath(kListingFileName));
    // On failure the unopened file's readAll() gives an empty array, and the comparisons that
    // follow fail as well.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return Bytes(file.readAll());
  }

  // Protected so tests can read each captured box's text and caption and clear them between cases.
  test::CapturedBoxes boxes_;

 private:
  QString previousDirectory_;
  QTemporaryDir directory_;
  std::unique_ptr<TForm1> form_;
};

// The designed name, text, position and size of one child control.
struct ControlPlace {
  const char* name;
  const char* text;  // UTF-8; the caption, label text or initial text
  int left, top;
  int width, height;  // 0 for a label, which sizes itself to its text
};

// Chart1 and Memo1 hold their designed sizes here; the resize test shows that both grow with the
// window.
const ControlPlace kControlPlaces[] = {
    {"Label1", "S", 32, 32, 0, 0},
    {"Label2", "cm^2", 184, 32, 0, 0},
    {"Label3", "Jo", 32, 64, 0, 0},
    {"Label4", "A/cm^2", 184, 64, 0, 0},
    {"Label5", "Jph", 32, 96, 0, 0},
    {"Label6", "A/cm^2", 184, 96, 0, 0},
    {"Label7", "Rs", 32, 128, 0, 0},
    {"Label8", "Rsh", 32, 160, 0, 0},
    {"Label9", "Ω", 184, 128, 0, 0},
    {"Label10", "Ω", 184, 168, 0, 0},
    {"Label11", "Iｓｃ", 256, 32, 0, 0},
    {"Label12", "Voc", 256, 64, 0, 0},
    {"Label13", "Pmax", 256, 96, 0, 0},
    {"Label14", "FF", 256, 128, 0, 0},
    {"Label15", "η", 256, 160, 0, 0},
    {"Label16", "Roc", 472, 32, 0, 0},
    {"Label17", "Rsc", 472, 72, 0, 0},
    {"Label18", "Ω", 640, 40, 0, 0},
    {"Label19", "Ω", 640, 72, 0, 0},
    {"Label20", "mA", 424, 40, 0, 0},
    {"Label21", "V", 432, 72, 0, 0},
    {"Label22", "W", 432, 104, 0, 0},
    {"Label23", "％", 432, 168, 0, 0},
    {"Edit1", "0.5", 56, 32, 121, 20},
    {"Edit2", "1E-12", 56, 64, 121, 20},
    {"Edit3", "0.01", 56, 96, 121, 20},
    {"Edit4", "10", 56, 128, 121, 20},
    {"Edit5", "50000", 56, 160, 121, 20},
    {"Edit6", "", 296, 32, 121, 20},
    {"Edit7", "", 296, 64, 121, 20},
    {"Edit8", "", 296, 96, 121, 20},
    {"Edit9", "", 296, 128, 121, 20},
    {"Edit10", "", 296, 160, 121, 20},
    {"Edit11", "", 504, 32, 121, 20},
    {"Edit12", "", 504, 64, 121, 20},
    {"Button1", "測定", 672, 32, 75, 25},
    {"Memo1", "電圧値（V）　　　　電流（A）\n", 480, 104, 265, 65},
    {"Chart1", "", 24, 184, 729, 314},
};

// A widget of any other kind, such as the chart, gives an empty QString, which equals the ""
// entries of the table.
QString TextOf(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (const auto* field = qobject_cast<const QLineEdit*>(widget)) return field->text();
  if (const auto* button = qobject_cast<const QPushButton*>(widget)) return button->text();
  if (const auto* memo = qobject_cast<const QPlainTextEdit*>(widget)) return memo->toPlainText();
  return QString();
}

// An ASSERT here returns from this helper only, so a missing control ends this check but not the
// calling test.
void ExpectControlsInPlace(const TForm1& form, const char* when) {
  for (const ControlPlace& c : kControlPlaces) {
    const auto* widget = form.findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_NE(widget, nullptr) << c.name;
    EXPECT_EQ(widget->pos(), QPoint(c.left, c.top)) << c.name << " " << when;
    if (c.width > 0) {
      EXPECT_EQ(widget->size(), QSize(c.width, c.height)) << c.name << " " << when;
    }
  }
}

TEST_F(Window, StartsWithItsDesignedControlsTextsAndFocus) {
  EXPECT_EQ(Form().windowTitle(), QStringLiteral("太陽電池のI-V特性"));
  EXPECT_EQ(Form().pos(), QPoint(TForm1::kLeft, TForm1::kTop));
  EXPECT_EQ(Form().size(), QSize(TForm1::kClientWidth, TForm1::kClientHeight));
  ExpectControlsInPlace(Form(), "at start");
  for (const ControlPlace& c : kControlPlaces) {
    EXPECT_EQ(TextOf(Form().findChild<QWidget*>(QString::fromLatin1(c.name))),
              QString::fromUtf8(c.text))
        << c.name;
  }
  // Edit1 starts focused with its whole text selected, so the first typing replaces "0.5".
  EXPECT_EQ(QApplication::focusWidget(), Form().Edit1);
  EXPECT_EQ(Form().Edit1->selectedText(), QStringLiteral("0.5"));

  // Before any run the listing holds only the header line and its CR LF.
  EXPECT_EQ(Form().Listing().Text(), std::string(kListingHeader) + "\r\n");
  EXPECT_EQ(Form().Chart1->Store().Size(), 0u);
  EXPECT_EQ(Form().Series1->data()->size(), 0);
  EXPECT_EQ(Form().Series1->objectName(), QStringLiteral("Series1"));
  EXPECT_EQ(boxes_.Size(), 0u);
  EXPECT_FALSE(FileExists()) << "nothing is written before a run";
}

// The size asked for and the size taken differ when the request is below the window's least size.
struct ResizeCase {
  QSize asked;        // the window's size asked for
  QSize window;       // the size it takes
  QRect chart, memo;  // where the growing controls stand then
  const char* why;
};

// The designed window is 775×513 with a chart of 729×314. At 1162×770 it is 387 wider and 257
// higher, so the chart becomes 729+387=1116 by 314+257=571 and the memo 265+387=652 wide, still 65
// high. Asked for 300×200, the chart keeps its least height of 200, so the window is 513−114=399
// high and keeps its width of 775.
const ResizeCase kResizeCases[] = {
    {{1162, 770},
     {1162, 770},
     {24, 184, 1116, 571},
     {480, 104, 652, 65},
     "one and a half times the designed size: the chart takes the room, the memo its width"},
    {{1200, 513}, {1200, 513}, {24, 184, 1154, 314}, {480, 104, 690, 65}, "wider only"},
    {{775, 450},
     {775, 450},
     {24, 184, 729, 251},
     {480, 104, 265, 65},
     "lower: the chart gives up height"},
    {{300, 200},
     {775, 399},
     {24, 184, 729, 200},
     {480, 104, 265, 65},
     "smaller than the least size: the chart keeps its least height"},
    {{775, 513},
     {775, 513},
     {24, 184, 729, 314},
     {480, 104, 265, 65},
     "back at the designed size, all as designed"},
};

// Button2 and the fixed-size edits and labels must keep their places while only the chart and the
// memo grow.
TEST_F(Window, ResizingGrowsTheChartAndTheMemoAndMovesNothing) {
  const char* const fixed[] = {"Edit1",   "Edit5",   "Edit6",  "Edit12",
                               "Button1", "Button2", "Label1", "Label23"};
  std::vector<QRect> places;
  // Geometries are recorded once at the designed size; each case compares against them.
  for (const char* name : fixed) places.push_back(Form().findChild<QWidget*>(name)->geometry());
  for (const ResizeCase& c : kResizeCases) {
    SCOPED_TRACE(c.why);
    Form().resize(c.asked);
    // Gives pending events, such as layout requests, a chance to run before any geometry is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(Form().size(), c.window);
    EXPECT_EQ(Form().Chart1->geometry(), c.chart);
    EXPECT_EQ(Form().Memo1->geometry(), c.memo);
    // QRect::bottom() is top+height−1, so bottom()+1 puts Label24 right under the chart:
    // 184+314=498 at the designed size, with the chart's width and a height of 15.
    EXPECT_EQ(Form().Label24->geometry(), QRect(24, c.chart.bottom() + 1, c.chart.width(), 15));
    for (std::size_t i = 0; i < std::size(fixed); ++i) {
      EXPECT_EQ(Form().findChild<QWidget*>(fixed[i])->geometry(), places[i]) << fixed[i];
    }
  }
  // The last case returns to the designed size, so the whole designed table has to hold again.
  ExpectControlsInPlace(Form(), "back at the designed size");
}

TEST_F(Window, PicturesKeepTheirSizeWhateverTheWindowsSize) {
  // A run first, so the chart has points and fitted ranges before the window grows.
  Press();
  Form().resize(1162, 770);
  QCoreApplication::processEvents();
  const QRect plotArea = Form().Chart1->axisRect()->rect();
  const QCPRange voltages = Form().Chart1->xAxis->range();
  // The copied picture has IvChart::kPictureSize whatever the window is, and afterwards the
  // on-screen plot area and voltage range are as before.
  Form().Chart1->CopyImage();
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), IvChart::kPictureSize);
  EXPECT_EQ(Form().Chart1->axisRect()->rect(), plotArea) << "the screen's layout again";
  EXPECT_EQ(Form().Chart1->xAxis->range(), voltages);
}

TEST_F(Window, JapaneseFacesResolveToTheIpaFonts) {
  // QFontInfo reports the family actually matched, not the face asked for.
  EXPECT_EQ(QFontInfo(Form().Label11->font()).family(), QStringLiteral("IPAPGothic"));
  EXPECT_EQ(QFontInfo(PixelFont(kMinchoFace, 12)).family(), QStringLiteral("IPAPMincho"));
  EXPECT_EQ(QFontInfo(Form().Chart1->xAxis->labelFont()).family(), QStringLiteral("IPAPMincho"));
}

TEST_F(Window, TabWalksTheDesignedOrderSelectingEachFieldsText) {
  // Each field gets its own name as text, so the selection check compares a non-empty text; with
  // empty fields an empty selection would match trivially.
  for (QLineEdit* field : Form().findChildren<QLineEdit*>()) field->setText(field->objectName());
  // The walk starts after Edit1 and wraps back to it. Tab on Memo1 has to move focus to Edit1
  // rather than insert a tab character.
  const char* const order[] = {"Edit2",   "Edit3",  "Edit4",  "Edit5", "Button1",
                               "Button2", "Edit6",  "Edit7",  "Edit8", "Edit9",
                               "Edit10",  "Edit11", "Edit12", "Memo1", "Edit1"};
  Form().Edit1->setFocus(Qt::MouseFocusReason);
  for (const char* name : order) {
    // The key goes to whichever widget holds focus now, as a real Tab would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), QString::fromLatin1(name));
    if (auto* field = qobject_cast<QLineEdit*>(focused)) {
      EXPECT_EQ(field->selectedText(), field->text()) << name;
    }
  }
}

TEST_F(Window, OnePressShowsResultsListingPointsAndWritesTheFile) {
  // A result field is filled beforehand to show that the run overwrites it.
  Form().Edit6->setText(QStringLiteral("typed by the user"));
  Press();
  // The streamed text is evaluated only when the assertion fails, so At(0) is read only when a box
  // exists.
  ASSERT_EQ(boxes_.Size(), 0u) << boxes_.At(0).text.toStdString();

  // The golden run of the initial texts: what the window must show, found without it.
  const test::GoldenSet& golden = test::Golden("initial");
  // Edit6 to Edit12 are the result fields beside the labels Isc, Voc, Pmax, FF, η, Roc and Rsc, in
  // the order of golden.results.
  const QLineEdit* const fields[] = {Form().Edit6,  Form().Edit7,  Form().Edit8, Form().Edit9,
                                     Form().Edit10, Form().Edit11, Form().Edit12};
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    EXPECT_EQ(fields[i]->text().toStdString(), golden.results[i])
        << fields[i]->objectName().toStdString();
  }
  // Spot checks that do not rest on the golden data: Isc begins 4.999 and Voc 0.89277.
  EXPECT_TRUE(Form().Edit6->text().startsWith(QStringLiteral("4.999")));
  EXPECT_TRUE(Form().Edit7->text().startsWith(QStringLiteral("0.89277")));

  // Compared with ==, so a failure does not print the long listing.
  EXPECT_TRUE(Form().Listing().Text() == golden.listing);
  EXPECT_TRUE(FileBytes() == golden.listing);
  EXPECT_EQ(Form().Memo1->toPlainText(), AsMemoText(golden.listing));
  // One block for the header, 1200 for the listed points, and an empty last block after the final
  // line break.
  EXPECT_EQ(Form().Memo1->document()->blockCount(), 1202) << "header, 1200 lines, empty end";
  // After a run the memo's cursor sits at the end with nothing selected.
  EXPECT_TRUE(Form().Memo1->textCursor().atEnd());
  EXPECT_FALSE(Form().Memo1->textCursor().hasSelection());

  EXPECT_EQ(Form().Chart1->Store().Size(), 1201u) << "the starting point and 1200 listed ones";
  EXPECT_EQ(Form().Series1->data()->size(), 1201);
}

TEST_F(Window, ResultFieldsShowTheirNumbersFromTheStartAndWholeInTheTooltip) {
  Press();
  // qobject_cast gives nullptr when a field is not a ResultField, which the ASSERT below catches.
  const std::vector<ResultField*> fields = {
      qobject_cast<ResultField*>(Form().Edit6), qobject_cast<ResultField*>(Form().Edit7),
      qobject_cast<ResultField*>(Form().Edit8), qobject_cast<ResultField*>(Form().Edit12)};
  for (ResultField* field : fields) {
    ASSERT_NE(field, nullptr);
    // Position 0 means the field shows the start of its number; the tooltip shows the whole text.
    EXPECT_EQ(field->cursorPosition(), 0) << field->objectName().toStdString();
    EXPECT_EQ(field->toolTip(), field->text());
    EXPECT_TRUE(field->TextCut()) << "the run's numbers are longer than the field";
    EXPECT_FALSE(field->ShowsCutMark()) << "no mark while the pointer is elsewhere";
  }
  // Visited and left at the end of the text: shown from its start again.
  Form().Edit7->setFocus(Qt::MouseFocusReason);
  // End puts the cursor after the last character; moving focus to Edit8 has to bring Edit7 back to
  // position 0.
  QTest::keyClick(Form().Edit7, Qt::Key_End);
  EXPECT_EQ(Form().Edit7->cursorPosition(), Form().Edit7->text().size());
  Form().Edit8->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(Form().Edit7->cursorPosition(), 0);
  // A short text is not cut, and the tooltip follows the new text.
  Form().Edit7->setText(QStringLiteral("1"));
  EXPECT_FALSE(fields[1]->TextCut());
  EXPECT_EQ(Form().Edit7->toolTip(), QStringLiteral("1"));
}

TEST_F(Window, TwoPressesAccumulateListingPointsAndFile) {
  Press();
  Press();
  ASSERT_EQ(boxes_.Size(), 0u);
  // 2402 is two runs of 1201 points each.
  EXPECT_EQ(Form().Chart1->Store().Size(), 2402u);
  // One header block, 2×1200 listed lines and the empty end block, 2402 in all.
  EXPECT_EQ(Form().Memo1->document()->blockCount(), 2402);
  // The file holds what both runs listed, exactly as the form's listing holds it.
  EXPECT_EQ(FileBytes(), Form().Listing().Text());
  EXPECT_EQ(Form().Memo1->toPlainText(), AsMemoText(Form().Listing().Text()));
}

struct FailureCase {
  const char* why;
  const char* field;
  const char* text;
  const char* shown;  // UTF-8
};

// The texts are compared verbatim, the Japanese messages and their final full stops included.
const FailureCase kFailureCases[] = {
    {"a parameter that is not a number", "Edit3", "abc", "'abc' は浮動小数点数ではありません."},
    {"Rsh 0 divides by zero at the first evaluation", "Edit5", "0", "0 による浮動小数点数除算."},
};

TEST_F(Window, ARunErrorIsShownAndTheWindowStaysUsable) {
  for (const FailureCase& c : kFailureCases) {
    auto* field = Form().findChild<QLineEdit*>(QString::fromLatin1(c.field));
    const QString previous = field->text();
    // A snapshot taken before the bad press, to show that the failure adds nothing.
    const std::string listingBefore = Form().Listing().Text();
    const std::size_t pointsBefore = Form().Chart1->Store().Size();
    field->setText(QString::fromUtf8(c.text));
    // Cleared so only this press's boxes are counted.
    boxes_.Clear();
    Press();
    ASSERT_EQ(boxes_.Size(), 1u) << c.why;
    EXPECT_EQ(boxes_.At(0).text, QString::fromUtf8(c.shown)) << c.why;
    EXPECT_EQ(boxes_.At(0).caption, ApplicationTitle()) << c.why;
    EXPECT_EQ(Form().Listing().Text(), listingBefore) << c.why << ": nothing listed";
    EXPECT_EQ(Form().Chart1->Store().Size(), pointsBefore) << c.why << ": nothing plotted";
    // Edit6 is empty before each failing press, since there was no run yet or the loop's end
    // cleared it, so this checks that the failing run puts no result there.
    EXPECT_EQ(Form().Edit6->text(), QString()) << c.why;
    // The loop's end removes the file the successful press wrote, so this check stays meaningful
    // for the next case.
    EXPECT_FALSE(FileExists()) << c.why;

    field->setText(previous);
    boxes_.Clear();
    Press();
    EXPECT_EQ(boxes_.Size(), 0u) << c.why << ": the next press runs normally";
    // The normal press adds the usual 1201 points on top of what was there.
    EXPECT_EQ(Form().Chart1->Store().Size(), pointsBefore + 1201) << c.why;
    // The relative name resolves inside the temporary directory, the current one.
    ASSERT_TRUE(QFile::remove(kListingFileName));
    Form().Edit6->clear();
  }
}

TEST_F(Window, TheExponentialsReportIsCaptionedWithTheProgramFile) {
  // A series resistance of 1E10 Ω turns the first trial current step into a junction
  // voltage of about 100 V, far beyond the exponential's limit.
  Form().Edit4->setText(QStringLiteral("1E10"));
  Press();
  // More boxes may follow the first; only the first one is checked.
  ASSERT_GE(boxes_.Size(), 1u);
  // The caption is the test program's file name, not ApplicationTitle().
  EXPECT_EQ(boxes_.At(0).caption, QStringLiteral("ui_tests"));
  EXPECT_EQ(boxes_.At(0).text, QStringLiteral("exp: OVERFLOW error"));
}

TEST_F(Window, WhatTheUserTypesIntoTheMemoReachesTheFile) {
  Form().Memo1->setFocus(Qt::MouseFocusReason);
  Form().Memo1->moveCursor(QTextCursor::End);
  // QTest cannot type non-ASCII text, so the text arrives in a single key event.
  Type(Form().Memo1, QStringLiteral("メモé"));
  // Return ends the typed line, so the run's lines follow on a new one.
  QTest::keyClick(Form().Memo1, Qt::Key_Return);
  Press();
  ASSERT_EQ(boxes_.Size(), 0u);

  // The header with its CR LF, then the typed line in code page 932 with "é" as "?", then CR LF.
  const std::string typed = std::string(kListingHeader) + "\r\n\x83\x81\x83\x82?\r\n";
  const std::string file = FileBytes();
  ASSERT_GT(file.size(), typed.size());
  EXPECT_EQ(file.substr(0, typed.size()), typed) << "\"é\" has no code in code page 932";
  // The run's first listed line, "-0.2" and five spaces, starts right after the typed line.
  EXPECT_EQ(file.substr(typed.size(), 9), "-0.2     ");
  EXPECT_EQ(file, Form().Listing().Text());
  // The memo keeps "é" even though the file holds "?" in its place.
  EXPECT_TRUE(Form().Memo1->toPlainText().startsWith(kHeaderLine + QStringLiteral("\nメモé\n")))
      << "the memo keeps what the user typed";
}

TEST_F(Window, TheFinalLineBreakRemovedInTheMemoStaysRemoved) {
  Form().Memo1->setFocus(Qt::MouseFocusReason);
  Form().Memo1->moveCursor(QTextCursor::End);
  // Backspace at the end removes the line break that follows the header.
  QTest::keyClick(Form().Memo1, Qt::Key_Backspace);
  Press();
  const std::string file = FileBytes();
  // The 28 header bytes and a CR LF make 30; the header still ends in a line break once the run
  // has appended.
  EXPECT_EQ(file.substr(0, 30), std::string(kListingHeader) + "\r\n");
  // The file must not end in CR LF: the removed final line break does not come back after the run.
  EXPECT_NE(file.substr(file.size() - 2), "\r\n") << "the run appended after a new CR LF";
  EXPECT_EQ(Form().Memo1->toPlainText(), AsMemoText(file));
}

// Enter and Escape on a line edit start nothing, since the window has no default or cancel button;
// on Button1 Return and Space each start one run of 1201 points.
TEST_F(Window, EnterRunsOnlyOnTheButtonAndEscapeNothing) {
  QTest::keyClick(Form().Edit1, Qt::Key_Return);
  QTest::keyClick(Form().Edit1, Qt::Key_Escape);
  EXPECT_EQ(Form().Chart1->Store().Size(), 0u) << "there is no default button";

  Form().Button1->setFocus(Qt::TabFocusReason);
  QTest::keyClick(Form().Button1, Qt::Key_Escape);
  EXPECT_EQ(Form().Chart1->Store().Size(), 0u) << "there is no cancel button";
  QTest::keyClick(Form().Button1, Qt::Key_Return);
  EXPECT_EQ(Form().Chart1->Store().Size(), 1201u);
  QTest::keyClick(Form().Button1, Qt::Key_Space);
  EXPECT_EQ(Form().Chart1->Store().Size(), 2402u);
}

TEST_F(Window, AClickQueuedDuringARunStartsNoFurtherRun) {
  // A click that reached the queue while the run blocked the loop: the press and release
  // of a user who pressed the button again meanwhile.
  const QPointF centre = QRectF(Form().Button1->rect()).center();
  // Posted, not sent: the press and release wait in the queue, as a click made while a run blocked
  // the loop would.
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QCoreApplication::postEvent(Form().Button1,
                                new QMouseEvent(type, centre, Form().Button1->mapToGlobal(centre),
                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  }
  // The run starts directly; the queued press and release are delivered only by the processEvents
  // that follows.
  Form().Button1Click();
  QCoreApplication::processEvents();
  // 1201 points mean one run; the queued click started none.
  EXPECT_EQ(Form().Chart1->Store().Size(), 1201u);
}

TEST_F(Window, ARunawayShowsOneOverflowBoxThenTheErrorAndTheWindowStaysUsable) {
  // Rs -10: the last search runs into the exponential's overflow and owes 1,881,049,592
  // reports before its step bound.
  Form().Edit4->setText(QStringLiteral("-10"));
  Press();
  // Exactly two boxes: a single overflow report despite the runaway, then the error box.
  ASSERT_EQ(boxes_.Size(), 2u);
  EXPECT_EQ(boxes_.At(0).caption, QStringLiteral("ui_tests"));
  EXPECT_EQ(boxes_.At(0).text, QStringLiteral("exp: OVERFLOW error"));
  EXPECT_EQ(boxes_.At(1).caption, ApplicationTitle());
  EXPECT_EQ(boxes_.At(1).text,
            QStringLiteral("電圧 0.895000000000001 V で動作点が見つかりません."));
  // The run stops at the voltage named in the box, after 1095 listed points and the starting one.
  EXPECT_EQ(Form().Chart1->Store().Size(), 1096u) << "the starting point and 1095 listed";

  Form().Edit4->setText(QStringLiteral("10"));
  boxes_.Clear();
  Press();
  EXPECT_EQ(boxes_.Size(), 0u);
  // With Rs 10 the next run adds its full 1201 points to the 1096 already there.
  EXPECT_EQ(Form().Chart1->Store().Size(), 1096u + 1201);
}

/// Key events as the window system delivers a key held down: repeated presses flagged as
/// such, or, where it cannot tell, plain press and release pairs.
void PostHeldEnter(QWidget* widget) {
  // Two press and release pairs flagged as auto-repeat, then one plain pair, which covers both
  // ways a window system may report a held key.
  for (const bool autoRepeat : {true, true, false}) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      // Posted, so the keys are delivered only after the box handler returns and the loop runs
      // again.
      QCoreApplication::postEvent(
          widget, new QKeyEvent(type, Qt::Key_Return, Qt::NoModifier, QString(), autoRepeat));
    }
  }
}

TEST_F(Window, EnterHeldDownOnTheErrorBoxStartsNoFurtherRun) {
  // Rsh 0 makes the run fail at once, so it shows an error box.
  Form().Edit5->setText(QStringLiteral("0"));
  Form().Button1->setFocus(Qt::TabFocusReason);
  int shown = 0;
  // The counting handler stands in for the box; the handler it replaces is returned so it can be
  // restored.
  const StopBoxHandler previous =
      SetStopBoxHandler([&](const QString&, const QString&, const QString&) {
        ++shown;
        // Enter closed the box on its first press; the key is still held.
        PostHeldEnter(Form().Button1);
      });
  // Return on Button1 starts the one run; processEvents then delivers the posted held-Enter keys.
  QTest::keyClick(Form().Button1, Qt::Key_Return);
  QCoreApplication::processEvents();
  SetStopBoxHandler(previous);
  EXPECT_EQ(shown, 1) << "one run, one box";

  // Edit5 still holds 0, so any run started here would show an error box.
  QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(Form().Button1, &repeated);
  QKeyEvent repeatedSpace(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(Form().Button1, &repeatedSpace);
  EXPECT_EQ(boxes_.Size(), 0u) << "an auto-repeated key on the button starts no run";
}

TEST_F(Window, ACloseAskedForDuringARunTakesEffectWhenItEndsWithoutABox) {
  struct Case {
    const char* why;
    const char* Rs;
    const char* Rsh;
    std::size_t points;
  };
  // Rsh 0 ends at once with an error box and no points; Rs −10 runs away as in the runaway test
  // and stops at 1096 points.
  const Case cases[] = {
      {"a run that ends with an error box", "10", "0", 0},
      {"a run that would show the overflow box, then the error box", "-10", "50000", 1096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A form of its own, so closing it does not touch the fixture's form.
    TForm1 form;
    form.show();
    form.Edit4->setText(QString::fromLatin1(c.Rs));
    form.Edit5->setText(QString::fromLatin1(c.Rsh));
    // The window system's close request, queued while the run blocks the loop.
    ASSERT_NE(form.windowHandle(), nullptr);
    // Posted to the window handle, the close request waits in the queue while Button1Click blocks.
    QCoreApplication::postEvent(form.windowHandle(), new QCloseEvent);
    form.Button1Click();
    // With the close pending, neither the overflow box nor the error box is shown.
    EXPECT_EQ(boxes_.Size(), 0u);
    EXPECT_FALSE(form.isVisible()) << "the window closed when the run ended";
    EXPECT_EQ(form.Chart1->Store().Size(), c.points) << "the run itself went to its end";
  }
}

TEST_F(Window, TheChartShowsItsSetRangesAndReturnsToThem) {
  Press();
  IvChart& chart = *Form().Chart1;
  const QCPRange current = chart.yAxis->range();
  // The y range is the set one, −0.01 to 0.001, not one fitted to the data.
  EXPECT_EQ(current.lower, -0.01);
  EXPECT_EQ(current.upper, 0.001);
  ASSERT_FALSE(chart.yAxis->tickVector().isEmpty());
  EXPECT_EQ(chart.yAxis->tickVector().first(), -0.01) << "the first label at the minimum";
  EXPECT_EQ(chart.yAxis->tickVectorLabels().first(), QStringLiteral("-0.01"));
  EXPECT_EQ(chart.yAxis->tickVectorLabels().last(), QStringLiteral("0.001"));

  // The outermost markers' centres stand 5 pixels inside the plot area, and the title is
  // centred over it.
  const std::vector<IvPoint>& points = chart.Store().Points();
  const QRect area = chart.axisRect()->rect();
  EXPECT_EQ(chart.Title()->rect().left(), area.left());
  EXPECT_EQ(chart.Title()->rect().right(), area.right());
  EXPECT_NEAR(chart.xAxis->coordToPixel(points.front().V), area.left() + 5, 1e-6);
  EXPECT_NEAR(chart.xAxis->coordToPixel(points.back().V), area.left() + area.width() - 5, 1e-6);
  // The fitted voltage range, saved so the double click's restore can be checked.
  const QCPRange voltage = chart.xAxis->range();

  // A drag or zoom of the user's moves the view, and stays over a redraw.
  chart.xAxis->setRange(0, 0.5);
  chart.yAxis->setRange(-0.1, 0.1);
  chart.replot();
  EXPECT_EQ(chart.xAxis->range().upper, 0.5);

  // A double click in the plot area brings back the fitted x range and the set y range.
  QTest::mouseDClick(&chart, Qt::LeftButton, Qt::NoModifier, area.center());
  EXPECT_EQ(chart.xAxis->range().lower, voltage.lower);
  EXPECT_EQ(chart.xAxis->range().upper, voltage.upper);
  EXPECT_EQ(chart.yAxis->range().lower, -0.01);
  EXPECT_EQ(chart.yAxis->range().upper, 0.001);
}

TEST_F(Window, ALocaleChangeIsReadAgain) {
  // The separator is changed first, so that reading it again has something to undo.
  SetDecimalSeparator(',');
  QEvent change(QEvent::LocaleChange);
  // The application's LocaleChange event makes the separator be read again from the locale, which
  // is the C locale here and gives '.'.
  QCoreApplication::sendEvent(qApp, &change);
  EXPECT_EQ(DecimalSeparator(), '.') << "the C locale's separator, read again";
}

}  // namespace
}  // namespace solar

namespace solar {
namespace {

/// The settings dialog the window has open, after the dialogs closed before it are gone.
SettingsDialog* OpenDialog(const TForm1& form) {
  // Deletes objects whose deletion was deferred, such as dialogs closed earlier, so findChildren
  // no longer lists them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  SettingsDialog* dialog = nullptr;
  // The last visible dialog wins; nullptr when none is open, as after OK or Cancel.
  for (SettingsDialog* d : form.findChildren<SettingsDialog*>()) {
    if (d->isVisible()) dialog = d;
  }
  return dialog;
}

QStringList FieldTexts(const SettingsDialog& d) {
  // The order n, T, Pin, sweep start, end and step matches kDefaultFieldTexts.
  return {d.EditN->text(),     d.EditT->text(),   d.EditPin->text(),
          d.EditStart->text(), d.EditEnd->text(), d.EditStep->text()};
}

const QStringList kDefaultFieldTexts = {"1.5", "300", "0.1", "-0.2", "1", "0.001"};

TEST_F(Window, TheSettingsDialogChangesTheRunShowsTheNoticeAndRestoresTheDefaults) {
  EXPECT_EQ(Form().Button2->text(), QStringLiteral("設定…"));
  EXPECT_EQ(Form().Button2->geometry(), QRect(672, 64, 75, 25));
  // While every setting is at its default, Label24 stays hidden.
  EXPECT_FALSE(Form().Label24->isVisible()) << "with the defaults nothing tells of settings";

  QTest::mouseClick(Form().Button2, Qt::LeftButton);
  SettingsDialog* dialog = OpenDialog(Form());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(FieldTexts(*dialog), kDefaultFieldTexts);
  EXPECT_FALSE(dialog->CheckSi->isChecked());
  dialog->EditN->setText(QStringLiteral("1.2"));
  dialog->EditT->setText(QStringLiteral("320"));
  QTest::mouseClick(dialog->ButtonOk, Qt::LeftButton);
  // OK with valid fields closes the dialog without any box.
  EXPECT_EQ(OpenDialog(Form()), nullptr);
  ASSERT_EQ(boxes_.Size(), 0u);
  EXPECT_TRUE(Form().Label24->isVisible());
  EXPECT_EQ(Form().Label24->text(), QStringLiteral("設定: n 1.2, T 320 K"));

  // The run uses them: its results are those of a headless run with the same settings.
  Press();
  ASSERT_EQ(boxes_.Size(), 0u);
  RunSettings hot;
  hot.constants.n = 1.2;
  hot.constants.T = 320;
  MeasurementListing hotListing;
  // A headless run into its own listing and file name, with nullptr in the form's places, serves
  // as the reference.
  MeasurementRun hotRun(hotListing, nullptr, nullptr, "headless-hot.txt");
  hotRun.SetSettings(hot);
  // The same five parameter texts that Edit1 to Edit5 start with.
  const ResultTexts expectedHot = hotRun.Execute("0.5", "1E-12", "0.01", "10", "50000");
  EXPECT_EQ(Form().Edit7->text().toStdString(), expectedHot.Voc);
  EXPECT_EQ(Form().Edit9->text().toStdString(), expectedHot.FF);
  EXPECT_EQ(Form().Listing().Text(), hotListing.Text());

  // Opened again from the keyboard it shows them; its button brings the defaults back.
  Form().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form()));
  QTest::keyClick(Form().Edit1, Qt::Key_Comma, Qt::ControlModifier);
  dialog = OpenDialog(Form());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->EditN->text(), QStringLiteral("1.2"));
  EXPECT_EQ(dialog->EditT->text(), QStringLiteral("320"));
  // The defaults button only fills in the default texts; the OK below applies them.
  QTest::mouseClick(dialog->ButtonDefaults, Qt::LeftButton);
  EXPECT_EQ(FieldTexts(*dialog), kDefaultFieldTexts);
  QTest::mouseClick(dialog->ButtonOk, Qt::LeftButton);
  // The n 1.2 run is still on the chart: the line goes on describing it, and tells the next
  // run's defaults apart.
  EXPECT_TRUE(Form().Label24->isVisible());
  // Label24 still describes the run on the chart and adds that the next run uses the defaults.
  EXPECT_EQ(Form().Label24->text(), QStringLiteral("設定: n 1.2, T 320 K（次の実行は初期値）"));
  Press();
  const test::GoldenSet& golden = test::Golden("initial");
  EXPECT_EQ(Form().Edit7->text().toStdString(), golden.results[1]);
  // The part after the first run equals the golden default listing without its 30 bytes of header
  // and CR LF.
  EXPECT_TRUE(Form().Listing().Text().substr(hotListing.Text().size()) == golden.listing.substr(30))
      << "the second run lists what a default run lists";
  // After the second run, the notice names each run's settings in turn.
  EXPECT_EQ(Form().Label24->text(),
            QStringLiteral("設定: 実行 1 は n 1.2, T 320 K、実行 2 は初期値（次の実行は初期値）"));
}

TEST_F(Window, TheNoticeNamesEverySettingThatDiffersAndTheChartFollowsTheSweep) {
  QTest::mouseClick(Form().Button2, Qt::LeftButton);
  SettingsDialog* dialog = OpenDialog(Form());
  ASSERT_NE(dialog, nullptr);
  dialog->EditN->setText(QStringLiteral("43.2"));
  dialog->EditPin->setText(QStringLiteral("0.08"));
  dialog->CheckSi->setChecked(true);
  dialog->EditStart->setText(QStringLiteral("0"));
  dialog->EditEnd->setText(QStringLiteral("25"));
  dialog->EditStep->setText(QStringLiteral("0.01"));
  QTest::mouseClick(dialog->ButtonOk, Qt::LeftButton);
  ASSERT_EQ(boxes_.Size(), 0u);
  EXPECT_EQ(Form().Label24->text(),
            QStringLiteral("設定: n 43.2, k と q は SI の厳密値, Pin 0.08 W/cm^2, "
                           "掃引 0 V〜25 V 刻み 0.01 V"));
  // The chart's x range follows the new 0 V to 25 V sweep once it is redrawn.
  Form().Chart1->replot();
  EXPECT_EQ(Form().Chart1->xAxis->range().lower, 0);
  EXPECT_EQ(Form().Chart1->xAxis->range().upper, 25);

  // Cancel changes nothing.
  QTest::mouseClick(Form().Button2, Qt::LeftButton);
  dialog = OpenDialog(Form());
  ASSERT_NE(dialog, nullptr);
  // The dialog reopens with what the last OK applied.
  EXPECT_TRUE(dialog->CheckSi->isChecked());
  dialog->EditN->setText(QStringLiteral("2"));
  QTest::mouseClick(dialog->ButtonCancel, Qt::LeftButton);
  // Cancel leaves n at 43.2, the 2 just typed is dropped.
  EXPECT_TRUE(Form().Label24->text().startsWith(QStringLiteral("設定: n 43.2,")));
}

struct BadSettingCase {
  const char* field;
  const char* text;
  const char* shown;  // UTF-8
};

TEST_F(Window, ABadSettingIsShownInTheErrorBoxAndTheDialogStaysOpen) {
  // "1E400" overflows a double. A step of 1E-9 over the default −0.2 V to 1 V sweep gives 1.2/1E-9
  // = 1.2e9 points, above the limit of 1000000.
  const BadSettingCase cases[] = {
      {"EditN", "0", "理想係数 n は 0 より大きくなければなりません."},
      {"EditT", "-300", "温度 T は 0 より大きくなければなりません."},
      {"EditPin", "abc", "'abc' は浮動小数点数ではありません."},
      {"EditT", "1E400", "浮動小数点数のオーバーフロー."},
      {"EditStep", "0", "掃引の電圧刻みは 0 より大きくなければなりません."},
      {"EditEnd", "-1", "掃引の終了電圧は開始電圧以上でなければなりません."},
      {"EditStep", "1E-9", "掃引の点数は 1000000 以下でなければなりません."},
  };
  for (const BadSettingCase& c : cases) {
    SCOPED_TRACE(c.text);
    QTest::mouseClick(Form().Button2, Qt::LeftButton);
    SettingsDialog* dialog = OpenDialog(Form());
    ASSERT_NE(dialog, nullptr);
    // Only one field changes per case; the others keep the defaults the dialog shows.
    dialog->findChild<QLineEdit*>(QString::fromLatin1(c.field))->setText(QString::fromUtf8(c.text));
    boxes_.Clear();
    QTest::mouseClick(dialog->ButtonOk, Qt::LeftButton);
    ASSERT_EQ(boxes_.Size(), 1u);
    EXPECT_EQ(boxes_.At(0).text, QString::fromUtf8(c.shown));
    EXPECT_EQ(boxes_.At(0).caption, ApplicationTitle());
    // The dialog stays open after the box so the user can correct the field; Cancel then leaves
    // every default as it was.
    EXPECT_TRUE(dialog->isVisible()) << "the user corrects the field";
    QTest::mouseClick(dialog->ButtonCancel, Qt::LeftButton);
    EXPECT_FALSE(Form().Label24->isVisible());
  }
  Press();
  // 1201 points, the count of a run with the default sweep.
  EXPECT_EQ(Form().Chart1->Store().Size(), 1201u) << "the run keeps the defaults";
}

}  // namespace
}  // namespace solar
