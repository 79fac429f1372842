#include "ui/axis_tickers.h"

#include <cmath>

namespace solar {

PatternAxisTicker::PatternAxisTicker(std::string_view pattern, bool firstTickAtMinimum)
    : pattern_(pattern), firstTickAtMinimum_(firstTickAtMinimum) {}

void PatternAxisTicker::SetSeparators(QChar decimalSeparator, const QString& groupSeparator) {
  decimalSeparator_ = decimalSeparator;
  groupSeparator_ = groupSeparator;
}

QString PatternAxisTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
  return pattern_.Format(tick, decimalSeparator_, groupSeparator_);
}

QVector<double> PatternAxisTicker::createTickVector(double tickStep, const QCPRange& range) {
  if (!firstTickAtMinimum_ || !(tickStep > 0) || !std::isfinite(range.size())) {
    return QCPAxisTicker::createTickVector(tickStep, range);
  }
  // The steps are added to the minimum by multiplication, not summed, so that the error
  // does not grow along the axis. A last tick that lands a rounding error above the
  // maximum (-0.01 + 11 × 0.001 is 0.0010000000000000009) is the maximum: QCustomPlot
  // drops every tick outside the range.
  const double steps = std::floor(range.size() / tickStep + 1e-9);
  QVector<double> ticks;
  for (double k = 0; k <= steps; ++k)
    ticks.append(std::min(range.lower + k * tickStep, range.upper));
  return ticks;
}

}  // namespace solar
