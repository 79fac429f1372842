#pragma once

#include <qcustomplot.h>

#include <cstdint>
#include <memory>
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
/// so after a hundred runs most stored points sit under a later marker, and a measured curve
/// of a million points draws no more markers than its pixels can show. A series whose
/// marker is not a pixmap is drawn as QCustomPlot draws it.
class MarkerSeries : public QCPGraph {
 public:
  /// What a draw works in. Series drawn one after another may share one, so that a chart of
  /// many series keeps a single grid of the plot area's size.
  struct Scratch {
    // Per pixel position of the area a draw covers, the draw that last claimed it; stamping
    // with a new number per draw saves clearing the grid.
    std::vector<std::uint32_t> claimed;
    std::uint32_t draw = 0;
    std::vector<QCPGraphDataContainer::const_iterator> kept;  // last first
  };

  /// Without a scratch, the series gets one of its own.
  MarkerSeries(QCPAxis* keyAxis, QCPAxis* valueAxis, std::shared_ptr<Scratch> scratch = nullptr);

  /// Markers only on every `every`-th point in store order, from the point numbered `phase`
  /// (from 0), as a curve drawn as a line shows them; 1 (as at start) marks every point.
  void SetMarkerSpacing(std::size_t every, std::size_t phase);

 protected:
  void getOptimizedScatterData(QVector<QCPGraphData>* scatterData,
                               QCPGraphDataContainer::const_iterator begin,
                               QCPGraphDataContainer::const_iterator end) const override;
  void drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                       const QCPScatterStyle& style) const override;
  /// The line cut at the plot area's edges before it is drawn: an SVG viewer does not clip
  /// as the painter asks, and a line beyond the current axis would cross the title.
  void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;

 private:
  std::shared_ptr<Scratch> scratch_;
  std::size_t markerEvery_ = 1;
  std::size_t markerPhase_ = 0;

  bool marked(QCPGraphDataContainer::const_iterator it) const;

  static QPoint Corner(const QPointF& centre, int w, int h);
};

}  // namespace solar
