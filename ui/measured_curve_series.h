#pragma once

#include <qcustomplot.h>

#include <QColor>
#include <QString>

#include "curve/measured_curve.h"

namespace solar {

/// A loaded measured curve drawn over the runs: its points as navy rings filled white, not
/// joined, on a layer above the runs' markers, so that they stand out of a run's dense band
/// of red squares, with a legend entry that names the file and the number of
/// points ("測定データ: cell.csv (26 点)"). Holds the curve it shows.
class MeasuredCurveSeries final : public QCPGraph {
 public:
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

}  // namespace solar
