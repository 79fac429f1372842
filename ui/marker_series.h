#pragma once

#include <qcustomplot.h>

#include <cstdint>
#include <vector>

namespace solar {

/// A point series on a horizontal key axis that draws every point's pixmap marker centred
/// at the point, in store order, clipped at the plot area, and leaves out only the markers
/// that a later marker covers entirely: a later copy of the same opaque pixmap at the same
/// pixel position. The picture is the same as drawing every marker. QCustomPlot's adaptive
/// sampling, which thins dense series instead, and its choice of visible points both drop
/// markers whose centre lies outside the plot area but part of which reaches into it.
///
/// Many runs of a study share parts of their curves (and repeated runs share all of them),
/// so after a hundred runs most stored points sit under a later marker. Only pixmap markers
/// are drawn.
class MarkerSeries final : public QCPGraph {
 public:
  MarkerSeries(QCPAxis* keyAxis, QCPAxis* valueAxis);

 protected:
  void getOptimizedScatterData(QVector<QCPGraphData>* scatterData,
                               QCPGraphDataContainer::const_iterator begin,
                               QCPGraphDataContainer::const_iterator end) const override;
  void drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                       const QCPScatterStyle& style) const override;

 private:
  // Per pixel position of the area a draw covers, the draw that last claimed it; stamping
  // with a new number per draw saves clearing the grid.
  mutable std::vector<std::uint32_t> claimed_;
  mutable std::uint32_t draw_ = 0;
  mutable std::vector<QCPGraphDataContainer::const_iterator> kept_;  // last first

  static QPoint Corner(const QPointF& centre, int w, int h);
};

}  // namespace solar
