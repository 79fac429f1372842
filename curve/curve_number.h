#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace solar {

/// A number of a measured curve's text or CSV: blanks (spaces, tabs) around it, an optional
/// sign, digits with "." as the decimal separator and an optional exponent, read to the
/// nearest double (so that this program's own shortest round-trip texts read back exactly).
/// A value too small for a double reads as 0. Returns nothing and sets `problem` to what is
/// wrong ("'abc' is not a number", "'inf' is not a finite number") otherwise.
std::optional<double> ReadCurveNumber(std::string_view text, std::string& problem);

/// The same with `decimal` ("." or ",") as the decimal separator: with ",", a "." is no part
/// of a number.
std::optional<double> ReadCurveNumber(std::string_view text, char decimal, std::string& problem);

/// The same for the numbers of a listing file, read as the program reads its own number
/// texts (ParseReal) with the listing's decimal separator.
std::optional<double> ReadListingNumber(std::string_view text, char separator,
                                        std::string& problem);

}  // namespace solar
