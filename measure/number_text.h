#pragma once
// The conversions between numbers and the texts that the fields, the listing and the batch
// command show. Their exact form is compared digit for digit with earlier listings, so no
// other formatting (shortest round trip, fixed decimals, digit grouping) may stand in for
// them; docs/numerics.md ("Number texts") gives the rules.

#include <cstdint>
#include <string>
#include <string_view>

namespace solar {

/// The text of a double: 15 significant digits cut from its exact decimal value, halves
/// away from zero, trailing zeros dropped; fixed notation from 0.0001 up to below 10^15,
/// scientific ("1.5E-7", "1E15") beyond. "NAN", "INF", "-INF"; zeros give "0".
std::string FormatReal(double x);

/// Plain decimal text of an integer, "-" for a negative one.
std::string FormatInteger(std::int32_t n);

/// Reads a number text: spaces around it, an optional sign, digits with at most one decimal
/// separator, an optional exponent. Raises EConvertError when the text is not a number, and
/// EOverflow when its value does not fit a double.
double ParseReal(std::string_view text);

/// ParseReal with the given decimal separator in place of the shared one, for texts whose
/// format fixes it (a CSV table's numbers take "."). Touches no process-wide state, so
/// threads may read numbers side by side; the x87 state each call needs is set and given
/// back on the calling thread alone.
double ParseReal(std::string_view text, char separator);

/// The one decimal separator shared by FormatReal and ParseReal, "." unless set otherwise.
/// Only a visible ASCII character other than a digit, a sign, "E" or "e" is taken; anything
/// else (the space, a control character, a non-ASCII byte) sets ".".
void SetDecimalSeparator(char separator);
char DecimalSeparator();

}  // namespace solar
