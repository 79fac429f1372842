#include "ui/short_number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "measure/number_text.h"

namespace solar {

QString ShortNumberText(double x) {
  // Rounded to three digits in decimal, then written by the fields' own rule, so that the
  // form (fixed or "E", the separator) is theirs. to_chars and from_chars know no locale.
  double rounded = x;
  if (std::isfinite(x)) {
    char buffer[32];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, 2);
    std::from_chars(buffer, written.ptr, rounded);
  }
  return QString::fromStdString(FormatReal(rounded));
}

QString RoundedToError(double value, double error) {
  if (!std::isfinite(value) || !std::isfinite(error) || !(error > 0)) {
    return QString::fromStdString(FormatReal(value));
  }
  const int errorExponent = static_cast<int>(std::floor(std::log10(error)));
  const int exponent =
      value == 0 ? errorExponent : static_cast<int>(std::floor(std::log10(std::fabs(value))));
  // The value's last digit stands where the error's second does.
  const int decimals = std::max(0, exponent - errorExponent + 1);
  char buffer[64];
  std::string text;
  if (exponent < -4 || exponent >= 15) {
    std::snprintf(buffer, sizeof buffer, "%.*E", std::min(decimals, 15), value);
    text = buffer;
    // "1.000E-12", as the fields write exponents: no "+", no leading zeros.
    const std::size_t e = text.find('E');
    const int power = std::stoi(text.substr(e + 1));
    text = text.substr(0, e) + "E" + std::to_string(power);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(1 - errorExponent, 0, 17), value);
    text = buffer;
  }
  for (char& c : text) {
    if (c == '.') c = DecimalSeparator();
  }
  return QString::fromStdString(text);
}

}  // namespace solar
