#pragma once

#include <qcustomplot.h>

#include <memory>

namespace solar {

/// A point series whose scatters, beyond kDrawnAtOnce of them, are drawn off the window's
/// thread: a million antialiased dots take seconds. A draw takes the plot's pixels as they
/// stand under the scatters, and a thread of its own draws every scatter over a copy of
/// them, in order, with the painter's transformation, clipping and hints, exactly as
/// QCustomPlot would; the plot is drawn again once that picture is ready, which then takes
/// the place of the scatters while nothing under them or of them has changed. Until then the
/// scatters are left out. Pictures without pixels of their own (vector files), and series of
/// fewer scatters, are drawn as QCustomPlot draws them.
class BackgroundScatterSeries final : public QCPGraph {
 public:
  static constexpr int kDrawnAtOnce = 20000;

  BackgroundScatterSeries(QCPAxis* keyAxis, QCPAxis* valueAxis);
  ~BackgroundScatterSeries() override;

  /// Whether the latest draw showed every scatter.
  bool Drawn() const;

 protected:
  void drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                       const QCPScatterStyle& style) const override;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace solar
