/*
 * Sets number text's decimal separator from the environment's locale:
 * UseEnvironmentDecimalSeparator asks the C library for the locale's decimal point, and
 * DecimalSeparatorOf narrows that text to one byte.
 */
#include "measure/locale_decimal_separator.h"

#include <clocale>

#include "measure/number_text.h"

namespace solar {

char DecimalSeparatorOf(const char* decimalPoint) {
  if (decimalPoint == nullptr || decimalPoint[0] == '\0') return '.';
  const auto c = static_cast<unsigned char>(decimalPoint[0]);
  return c < 0x80 ? decimalPoint[0] : '.';
}

void UseEnvironmentDecimalSeparator() {
  const char* decimalPoint = nullptr;
  // When setlocale fails, decimalPoint stays null and the separator falls back to '.'; when it
  // succeeds, the locale is switched for the whole process.
  if (std::setlocale(LC_ALL, "") != nullptr) decimalPoint = std::localeconv()->decimal_point;
  SetDecimalSeparator(DecimalSeparatorOf(decimalPoint));
}

}  // namespace solar
