#pragma once

class QString;

namespace solar {

/// The decimal separator that a locale's decimal point text gives number text, by the rule
/// of DecimalSeparatorOf: its first character when that is ASCII, "." otherwise.
char DecimalSeparatorFrom(const QString& decimalPoint);

/// Sets number text's decimal separator from the user's locale (QLocale::system()). Called
/// at start-up and whenever Qt reports a locale change.
void ReadSystemDecimalSeparator();

}  // namespace solar
