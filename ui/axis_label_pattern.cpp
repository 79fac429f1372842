/*
 * Turns a pattern string into digit counts and formats doubles with them. For example,
 * "#,###0.0##" gives grouping, one integer digit, one fraction digit always written and at most
 * three. With that pattern, Format(-1234.5006) gives "-1,234.501" and Format(-0.0001) gives "0.0".
 */
#include "ui/axis_label_pattern.h"

#include <charconv>
#include <cmath>
#include <string>

namespace solar {

AxisLabelPattern::AxisLabelPattern(std::string_view pattern) {
  bool fraction = false;
  for (const char c : pattern) {
    // Any "," after the "." is ignored, and so is a "#" in the integer part; neither changes any
    // count.
    if (c == '.') {
      fraction = true;
    } else if (c == ',' && !fraction) {
      grouping_ = true;
    } else if (c == '0') {
      ++(fraction ? minFractionDigits_ : minIntegerDigits_);
      if (fraction) ++maxFractionDigits_;
    } else if (c == '#' && fraction) {
      ++maxFractionDigits_;
    }
  }
}

QString AxisLabelPattern::Format(double value, QChar decimalSeparator,
                                 const QString& groupSeparator) const {
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");

  // to_chars rounds the exact binary value to the nearest text of that many fraction
  // digits, and writes "." whatever the C locale says. The largest double has 309 integer
  // digits.
  char buffer[400];
  // A 400-byte buffer covers the largest double's integer digits plus the fraction, so the
  // conversion does not run out of room.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::fixed, maxFractionDigits_);
  std::string digits(buffer, result.ptr);

  std::string integer = digits.substr(0, digits.find('.'));
  std::string fractionDigits =
      digits.find('.') == std::string::npos ? std::string() : digits.substr(digits.find('.') + 1);
  while (static_cast<int>(fractionDigits.size()) > minFractionDigits_ &&
         fractionDigits.back() == '0') {
    fractionDigits.pop_back();
  }
  // Checked after trimming, so a negative value that rounds to all zeros loses its minus sign.
  const bool zero = integer.find_first_not_of('0') == std::string::npos &&
                    fractionDigits.find_first_not_of('0') == std::string::npos;

  // Leading zeros only as far as the pattern writes integer digits always.
  const std::size_t significant = integer.find_first_not_of('0');
  // If the pattern writes no integer digit always, a value under one has an empty integer part:
  // 0.5 becomes ".5".
  integer = significant == std::string::npos ? std::string() : integer.substr(significant);
  if (static_cast<int>(integer.size()) < minIntegerDigits_) {
    integer.insert(0, static_cast<std::size_t>(minIntegerDigits_) - integer.size(), '0');
  }

  QString text;
  if (value < 0 && !zero) text += u'-';
  for (std::size_t i = 0; i < integer.size(); ++i) {
    // A separator goes before each digit with a multiple of three digits after it, so "1234"
    // becomes "1" then the separator then "234".
    if (grouping_ && i > 0 && (integer.size() - i) % 3 == 0) text += groupSeparator;
    text += QChar::fromLatin1(integer[i]);
  }
  if (!fractionDigits.empty()) {
    text += decimalSeparator;
    text +=
        QString::fromLatin1(fractionDigits.data(), static_cast<qsizetype>(fractionDigits.size()));
  }
  return text;
}

}  // namespace solar
