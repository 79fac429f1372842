#pragma once

#include <qcustomplot.h>

#include <QColor>
#include <QString>
#include <cstddef>

#include "curve/measured_curve.h"
#include "ui/marker_series.h"

namespace solar {

/// A loaded measured curve drawn over the runs: its points as navy rings filled white, not
/// joined, on a layer above the runs' markers, so that they stand out of a run's dense band
/// of red squares, with a legend entry that names the file and the number of
/// points ("測定データ: cell.csv (26 点)"). Holds the curve it shows.
///
/// A curve of more than kManyPoints points is drawn with the ring as a pixmap of whole
/// pixels, which MarkerSeries draws only where no later copy covers it: what the plot area's
/// pixels can show of it, the same picture as every ring drawn, so that zoom and pan stay
/// quick with a million points.
class MeasuredCurveSeries final : public MarkerSeries {
 public:
  static constexpr std::size_t kManyPoints = 20000;
  /// The layer the series is drawn on, created above the runs' layer on first use.
  static constexpr const char* kLayerName = "measured";
  /// The ring's diameter and outline [pixels]: it reaches 4.75 pixels from its centre, within
  /// the 5 pixels by which a fitted view keeps the outermost markers whole.
  static constexpr double kMarkerSize = 8;
  static constexpr double kMarkerPen = 1.5;
  static constexpr QRgb kMarkerColour = 0x000080;  ///< navy, apart from red and the run colours

  MeasuredCurveSeries(QCPAxis* keyAxis, QCPAxis* valueAxis, MeasuredCurve curve);

  const MeasuredCurve& Curve() const { return curve_; }

 private:
  MeasuredCurve curve_;
};

/// The name of the curve's file without its directories.
QString MeasuredCurveName(const MeasuredCurve& curve);

/// The legend's name of a measured curve: its file's name without the directories, and the
/// number of points.
QString MeasuredCurveLegendText(const MeasuredCurve& curve);

/// The tooltip of the curve's point `index` (from 0, in the curve's voltage order): the
/// file's name, the point's number of all and its V and I.
QString MeasuredPointToolTip(const MeasuredCurve& curve, std::size_t index);

}  // namespace solar
