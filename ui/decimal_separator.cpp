#include "ui/decimal_separator.h"

#include <QLocale>
#include <QString>

#include "measure/number_text.h"

namespace solar {

char DecimalSeparatorFrom(const QString& decimalPoint) {
  if (decimalPoint.size() != 1 || decimalPoint.front().unicode() > 0x7F) return '.';
  return static_cast<char>(decimalPoint.front().unicode());
}

void ReadSystemDecimalSeparator() {
  SetDecimalSeparator(DecimalSeparatorFrom(QLocale::system().decimalPoint()));
}

}  // namespace solar
