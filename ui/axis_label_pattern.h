#pragma once

#include <QString>
#include <string_view>

namespace solar {

/// A number pattern of the chart's axis labels, such as "#,###0.############". In the
/// integer part "0" is a digit always written and "#" one written only when significant,
/// and a "," anywhere asks for the digits in groups of three. After the "." each "0" is a
/// fraction digit always written and each "#" one written only when not a trailing zero.
class AxisLabelPattern {
 public:
  explicit AxisLabelPattern(std::string_view pattern);

  /// The label of a value: the value brought to the nearest number with at most the
  /// pattern's fraction digits, trailing zeros dropped down to the digits the pattern
  /// always writes, no decimal separator without a fraction, "-" before a negative value
  /// that does not come out as zero. Infinities and NaN as number text writes them.
  QString Format(double value, QChar decimalSeparator, const QString& groupSeparator) const;

  int MaxFractionDigits() const { return maxFractionDigits_; }

 private:
  int minIntegerDigits_ = 0;
  int minFractionDigits_ = 0;
  int maxFractionDigits_ = 0;
  bool grouping_ = false;
};

}  // namespace solar
