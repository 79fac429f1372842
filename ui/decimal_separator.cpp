#include "ui/decimal_separator.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

#include "measure/locale_decimal_separator.h"
#include "measure/number_text.h"

namespace solar {

char DecimalSeparatorFrom(const QString& decimalPoint) {
  // A character beyond ASCII starts with a byte beyond ASCII in UTF-8, so the rule for
  // bytes decides for Qt's text as well.
  return DecimalSeparatorOf(decimalPoint.toUtf8().constData());
}

void ReadSystemDecimalSeparator() {
  SetDecimalSeparator(DecimalSeparatorFrom(QLocale::system().decimalPoint()));
}

}  // namespace solar
