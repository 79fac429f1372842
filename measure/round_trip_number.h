#pragma once
// Numbers for other programs to read back: the points file and the machine-readable results
// of the batch command. Unlike FormatReal, which the listing's contract fixes, this text
// always uses "." and no locale, and reads back as exactly the same double.

#include <string>

namespace solar {

/// The shortest text that reads back (strtod, Python's float, any correct reader) as
/// exactly x: "." as the separator whatever the locale, an exponent as "e" where that is
/// shorter ("1e-07", "5e-324"). Negative zero keeps its sign ("-0"); "nan", "inf", "-inf"
/// for the values that have no number.
std::string FormatRoundTrip(double x);

}  // namespace solar
