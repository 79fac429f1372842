#include "ui/error_message_box.h"

#include <gtest/gtest.h>

#include <QString>
#include <new>
#include <stdexcept>

#include "captured_boxes.h"
#include "core/error.h"
#include "ui/application_title.h"

namespace solar {
namespace {

struct FullStopCase {
  const char* why;
  const char* message;  // UTF-8
  const char* shown;
};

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
  EXPECT_EQ(ErrorMessageOf(EZeroDivide()), QStringLiteral("0 による浮動小数点数除算"));
  EXPECT_EQ(ErrorMessageOf(std::bad_alloc()), QString::fromUtf8(kOutOfMemoryMessage))
      << "not the class name that std::bad_alloc gives";
  EXPECT_EQ(ErrorMessageOf(std::length_error("listing too long")),
            QStringLiteral("listing too long"));
}

TEST(ErrorMessageBox, IsCaptionedWithTheApplicationTitle) {
  test::CapturedBoxes boxes;
  ErrorMessageBox(QStringLiteral("Out of paper"));
  ASSERT_EQ(boxes.Size(), 1u);
  EXPECT_EQ(boxes.At(0).caption, ApplicationTitle());
  EXPECT_EQ(boxes.At(0).text, QStringLiteral("Out of paper."));
  EXPECT_EQ(ApplicationTitle(), QStringLiteral("ui_tests"));
}

}  // namespace
}  // namespace solar
