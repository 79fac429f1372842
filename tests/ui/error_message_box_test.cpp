/*
 * Tests how errors reach the user. ErrorBoxText adds a closing full stop, decided by character
 * code. ErrorMessageOf turns an exception into its message. ErrorMessageBox and ShowingErrors show
 * one captured box captioned with the application title. A reader's or the fit's error is shown in
 * Japanese with its English text as the details, and any other error is shown as its own text.
 */
#include "ui/error_message_box.h"

#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <new>
#include <stdexcept>

#include "captured_boxes.h"
#include "core/error.h"
#include "curve/measured_curve_reader.h"
#include "fit/cell_fit.h"
#include "measure/measure_errors.h"
#include "ui/application_title.h"

namespace solar {
namespace {

struct FullStopCase {
  const char* why;
  const char* message;  // UTF-8
  const char* shown;
};

// The full stop is code 0x2E, and it is appended only when the last character's code is above it.
// So '/' (0x2F) gets one, while ',' (0x2C), '-' (0x2D), the space and ')' do not.
const FullStopCase kFullStopCases[] = {
    {"a message that ends in a full stop is shown as it is", "Done.", "Done."},
    {"a letter sorts after the full stop", "Failed", "Failed."},
    {"so does a digit", "Error 42", "Error 42."},
    {"and every non-ASCII character", "'abc' は浮動小数点数ではありません",
     "'abc' は浮動小数点数ではありません."},
    {"a closing parenthesis sorts before it", "(see above)", "(see above)"},
    {"so does the space", "trailing ", "trailing "},
    {"and the comma and hyphen, the signs just below it", "a,-", "a,-"},
    {"the slash is the first code above it", "a/b/", "a/b/."},
    {"an empty message stays empty", "", ""},
};

TEST(ErrorMessageBox, AppendsAFullStopAfterACharacterAboveIt) {
  for (const FullStopCase& c : kFullStopCases) {
    EXPECT_EQ(ErrorBoxText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown)) << c.why;
  }
}

TEST(ErrorMessageBox, ShowsAnErrorsOwnMessageAndOneForLackOfMemory) {
  // EZeroDivide carries its own Japanese text, which is shown unchanged.
  EXPECT_EQ(ErrorMessageOf(EZeroDivide()), QStringLiteral("0 による浮動小数点数除算"));
  // The text of std::bad_alloc's what() is implementation-defined, so kOutOfMemoryMessage is shown
  // in its place.
  EXPECT_EQ(ErrorMessageOf(std::bad_alloc()), QString::fromUtf8(kOutOfMemoryMessage))
      << "not the class name that std::bad_alloc gives";
  EXPECT_EQ(ErrorMessageOf(std::length_error("listing too long")),
            QStringLiteral("listing too long"));
}

TEST(ErrorMessageBox, IsCaptionedWithTheApplicationTitle) {
  // CapturedBoxes records each box shown while it lives, so nothing opens on screen; the test
  // binary's title is ui_tests.
  test::CapturedBoxes boxes;
  ErrorMessageBox(QStringLiteral("Out of paper"));
  ASSERT_EQ(boxes.Size(), 1u);
  EXPECT_EQ(boxes.At(0).caption, ApplicationTitle());
  EXPECT_EQ(boxes.At(0).text, QStringLiteral("Out of paper."));
  EXPECT_EQ(ApplicationTitle(), QStringLiteral("ui_tests"));
}

struct ShownErrorCase {
  const char* why;
  std::function<void()> raise;
  const char* text;     // UTF-8, as the box shows it
  const char* details;  // the English original behind "Show Details...", or ""
};

TEST(ErrorMessageBox, ShowsAReadersOrTheFitsErrorInJapaneseWithTheEnglishInItsDetails) {
  // ShowingErrors runs the callable and shows one box for whatever it throws. The details hold the
  // English text only when the box's text is a translation.
  const ShownErrorCase cases[] = {
      {"a reader's error: its place and quoted text filled in",
       [] { throw CurveReadError("/data/cell: 2.csv: line 3, column 2: 'abc' is not a number"); },
       "/data/cell: 2.csv: 3 行目 2 列目: 'abc' は数値ではありません.",
       "/data/cell: 2.csv: line 3, column 2: 'abc' is not a number"},
      {"the fit's error",
       [] { throw FitError("the curve has 3 points; the fit needs at least 5"); },
       "曲線には 3 点しかありません。フィットには 5 点以上が必要です.",
       "the curve has 3 points; the fit needs at least 5"},
      {"a reader's text no row knows is shown as it is, as every other box",
       [] { throw CurveReadError("cell.csv: a problem of tomorrow"); },
       "cell.csv: a problem of tomorrow.", ""},
      {"an English text that is no reader's or fit's error stays English",
       [] { throw std::length_error("cell.csv: no number"); }, "cell.csv: no number.", ""},
      {"a run's own Japanese message", [] { throw EConvertError("x"); },
       "'x' は浮動小数点数ではありません.", ""},
      {"lack of memory", [] { throw std::bad_alloc(); }, "メモリが足りません.", ""},
  };
  for (const ShownErrorCase& c : cases) {
    // A fresh capture for each case, so Size counts only this case's box.
    test::CapturedBoxes boxes;
    ShowingErrors(c.raise);
    ASSERT_EQ(boxes.Size(), 1u) << c.why;
    EXPECT_EQ(boxes.At(0).caption, ApplicationTitle()) << c.why;
    EXPECT_EQ(boxes.At(0).text, QString::fromUtf8(c.text)) << c.why;
    EXPECT_EQ(boxes.At(0).details, QString::fromUtf8(c.details)) << c.why;
  }
}

}  // namespace
}  // namespace solar
