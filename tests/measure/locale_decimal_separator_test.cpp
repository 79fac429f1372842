/*
 * Checks DecimalSeparatorOf against decimal-point strings as a locale may report them. The first
 * byte is taken only when it is ASCII. A null pointer, an empty string or a non-ASCII first byte
 * gives '.', and any bytes after the first are ignored.
 */
#include "measure/locale_decimal_separator.h"

#include <gtest/gtest.h>

namespace solar {
namespace {

TEST(LocaleDecimalSeparator, IsTheFirstByteOfTheLocaleDecimalPointWhenItIsAscii) {
  struct Case {
    const char* why;
    const char* decimalPoint;
    char separator;
  };
  const Case cases[] = {
      {"a comma, as many European locales have", ",", ','},
      {"the point", ".", '.'},
      {"no locale information", nullptr, '.'},
      {"an empty decimal point", "", '.'},
      {"a two-byte UTF-8 character (Arabic decimal separator)", "\xD9\xAB", '.'},
      {"a single byte beyond ASCII", "\xB7", '.'},
      {"of more than one character the first is taken", ",.", ','},
  };
  for (const Case& c : cases) {
    // The case's reason follows a failure, so a mismatch names the locale form that broke.
    EXPECT_EQ(DecimalSeparatorOf(c.decimalPoint), c.separator) << c.why;
  }
}

}  // namespace
}  // namespace solar
