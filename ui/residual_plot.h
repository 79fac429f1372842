#pragma once

#include <qcustomplot.h>

#include <span>

#include "core/iv_point.h"

namespace solar {

class BackgroundScatterSeries;

/// The residual plot's dots of a curve, made off the window's thread for a long one: the
/// points (V [V], residual [A]) in the plot's own order, and the largest finite
/// |residual| [A].
struct ResidualDots {
  QVector<QCPGraphData> data;
  double largest = 0;
};

/// `residuals[i]` belongs to `points[i]`; of the two, as many as the shorter has.
ResidualDots ResidualDotsOf(std::span<const IvPoint> points, std::span<const double> residuals);

/// The fit dialog's small plot of the residuals: measured minus fitted current [A] against
/// the voltage [V], one dot per measured point, over a line at zero. Both axes span the
/// points; the current axis is symmetric about zero, so that a lean to one side shows.
/// The dots of a long curve are drawn off the window's thread (BackgroundScatterSeries).
class ResidualPlot final : public QCustomPlot {
  Q_OBJECT

 public:
  explicit ResidualPlot(QWidget* parent = nullptr);

  /// `residuals[i]` belongs to `points[i]`; the two have the same length.
  void SetResiduals(std::span<const IvPoint> points, std::span<const double> residuals);
  /// The same from the dots made beforehand. A hidden plot is drawn when it is shown.
  void SetResiduals(ResidualDots dots);

  QCPGraph* Dots() const;
  /// Whether the plot's picture shows every dot: false while they are drawn off the
  /// window's thread.
  bool DotsDrawn() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  RefreshPriority drawPriority() const;

  BackgroundScatterSeries* dots_ = nullptr;
  QCPItemStraightLine* zero_ = nullptr;
  bool drawOnShow_ = false;  ///< residuals set while hidden and not drawn since
};

}  // namespace solar
