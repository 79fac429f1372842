#include "ui/measured_curve_series.h"

#include <QFile>
#include <QFileInfo>
#include <QPen>
#include <QVector>
#include <utility>

namespace solar {

MeasuredCurveSeries::MeasuredCurveSeries(QCPAxis* keyAxis, QCPAxis* valueAxis, MeasuredCurve curve)
    : QCPGraph(keyAxis, valueAxis), curve_(std::move(curve)) {
  setObjectName(QStringLiteral("MeasuredSeries"));
  QCustomPlot* plot = parentPlot();
  if (plot->layer(QString::fromLatin1(kLayerName)) == nullptr) {
    plot->addLayer(QString::fromLatin1(kLayerName), plot->layer(QStringLiteral("main")),
                   QCustomPlot::limAbove);
  }
  setLayer(QString::fromLatin1(kLayerName));
  setLineStyle(QCPGraph::lsNone);
  setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle,
                                  QPen(QColor::fromRgb(kMarkerColour), kMarkerPen), Qt::white,
                                  kMarkerSize));
  // A curve of many points is drawn point by point, as the runs' markers are: thinning it
  // would hide the measured scatter, which is what the user looks at.
  setAdaptiveSampling(false);
  setName(MeasuredCurveLegendText(curve_));

  QVector<QCPGraphData> pointData;
  pointData.reserve(static_cast<qsizetype>(curve_.points.size()));
  for (const IvPoint& point : curve_.points) pointData.append(QCPGraphData(point.V, point.I));
  // The reader sorted the points by voltage, equal voltages in file order, which the
  // series' own sort would not keep.
  data()->set(pointData, true);
}

QString MeasuredCurveName(const MeasuredCurve& curve) {
  return QFileInfo(QFile::decodeName(QByteArray::fromStdString(curve.file))).fileName();
}

QString MeasuredCurveLegendText(const MeasuredCurve& curve) {
  return QStringLiteral("測定データ: %1 (%2 点)")
      .arg(MeasuredCurveName(curve))
      .arg(curve.points.size());
}

}  // namespace solar
