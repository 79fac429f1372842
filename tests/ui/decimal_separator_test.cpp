/*
 * Checks that DecimalSeparatorFrom takes the first character of a locale's decimal-point text when
 * that character is ASCII, and falls back to '.' when it is not ASCII or the text is empty.
 */
#include "ui/decimal_separator.h"

#include <gtest/gtest.h>

#include <QString>

namespace solar {
namespace {

struct SeparatorCase {
  const char* why;
  const char* decimalPoint;  // UTF-8, as QLocale gives it
  char separator;
};

// The empty case must give '.', not a null character.
const SeparatorCase kSeparatorCases[] = {
    {"English and the C locale", ".", '.'},
    {"German, French and most of Europe", ",", ','},
    {"Arabic's own separator is not ASCII", "٫", '.'},
    {"of a symbol of two characters the first is taken", ",.", ','},
    {"no separator at all", "", '.'},
};

TEST(DecimalSeparator, IsTheFirstCharacterOfTheLocalesWhenItIsAscii) {
  for (const SeparatorCase& c : kSeparatorCases) {
    EXPECT_EQ(DecimalSeparatorFrom(QString::fromUtf8(c.decimalPoint)), c.separator) << c.why;
  }
}

}  // namespace
}  // namespace solar
