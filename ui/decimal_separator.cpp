#include "ui/decimal_separator.h"

#include <QLocale>
#include <QString>

#include "measure/number_text.h"

namespace solar {

char DecimalSeparatorFrom(const QString& decimalPoint) {
  // The first character stands for the whole symbol; one beyond ASCII cannot be a byte of
  // the listing's number texts.
  if (decimalPoint.isEmpty() || decimalPoint.front().unicode() > 0x7F) return '.';
  return static_cast<char>(decimalPoint.front().unicode());
}

void ReadSystemDecimalSeparator() {
  SetDecimalSeparator(DecimalSeparatorFrom(QLocale::system().decimalPoint()));
}

}  // namespace solar
