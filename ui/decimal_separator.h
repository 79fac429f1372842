#pragma once

class QString;

namespace solar {

/// The decimal separator that a locale's decimal point text gives number text: its first
/// character when that is ASCII, "." otherwise (number text is ASCII apart from the
/// separator, and the listing file holds it as one byte).
char DecimalSeparatorFrom(const QString& decimalPoint);

/// Sets number text's decimal separator from the user's locale (QLocale::system()). Called
/// at start-up and whenever Qt reports a locale change.
void ReadSystemDecimalSeparator();

}  // namespace solar
