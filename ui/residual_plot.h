#pragma once

#include <qcustomplot.h>

#include <span>

#include "core/iv_point.h"

namespace solar {

/// The fit dialog's small plot of the residuals: measured minus fitted current [A] against
/// the voltage [V], one dot per measured point, over a line at zero. Both axes span the
/// points; the current axis is symmetric about zero, so that a lean to one side shows.
class ResidualPlot final : public QCustomPlot {
  Q_OBJECT

 public:
  explicit ResidualPlot(QWidget* parent = nullptr);

  /// `residuals[i]` belongs to `points[i]`; the two have the same length.
  void SetResiduals(std::span<const IvPoint> points, std::span<const double> residuals);

  QCPGraph* Dots() const { return dots_; }

 private:
  QCPGraph* dots_ = nullptr;
  QCPItemStraightLine* zero_ = nullptr;
};

}  // namespace solar
