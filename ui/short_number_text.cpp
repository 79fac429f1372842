#include "ui/short_number_text.h"

#include <charconv>
#include <cmath>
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

}  // namespace solar
