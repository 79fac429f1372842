#pragma once
// Where number text's decimal separator comes from on this platform: the decimal point of
// the user's locale. The one rule for turning that text into the separator, shared by the
// batch command (C locale data, bytes) and the window (Qt's locale, as UTF-8).

namespace solar {

/// The decimal separator for a locale's decimal point text: its first byte when that is
/// ASCII, "." otherwise (none, empty, or a multi-byte character). The first character
/// stands for the whole symbol; one beyond ASCII cannot be a byte of the listing's number
/// texts, which hold the separator as one byte.
char DecimalSeparatorOf(const char* decimalPoint);

/// Takes the decimal separator from the environment's locale (LC_ALL, LC_NUMERIC, LANG).
void UseEnvironmentDecimalSeparator();

}  // namespace solar
