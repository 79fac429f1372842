#pragma once

#include <qcustomplot.h>

#include <QString>
#include <string_view>

#include "ui/axis_label_pattern.h"

namespace solar {

/// The ticks of one chart axis, labelled by a number pattern with the system's separators.
/// The step between ticks is QCustomPlot's readable step for the tick count. With
/// firstTickAtMinimum the ticks start at the range's lower end itself (a fixed range shows
/// its minimum as the first label); otherwise they stand at multiples of the step.
class PatternAxisTicker final : public QCPAxisTicker {
 public:
  PatternAxisTicker(std::string_view pattern, bool firstTickAtMinimum);

  void SetSeparators(QChar decimalSeparator, const QString& groupSeparator);

  /// Whether the ticks start at the range's lower end (the set range) or stand at round
  /// multiples of the step (a view the user moved, zoomed or fitted).
  void SetFirstTickAtMinimum(bool atMinimum) { firstTickAtMinimum_ = atMinimum; }
  bool FirstTickAtMinimum() const { return firstTickAtMinimum_; }

 protected:
  QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                       int precision) override;
  QVector<double> createTickVector(double tickStep, const QCPRange& range) override;

 private:
  AxisLabelPattern pattern_;
  bool firstTickAtMinimum_;
  QChar decimalSeparator_ = u'.';
  QString groupSeparator_ = QStringLiteral(",");
};

}  // namespace solar
