#include "ui/measured_curve_series.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QVector>
#include <utility>

#include "measure/number_text.h"

namespace solar {

namespace {

// The ring in whole pixels: 9 × 9, a navy outline two pixels thick around a white inside,
// every pixel opaque or transparent.
QPixmap RingPixmap() {
  constexpr int kPixels = 9;
  QPixmap ring(kPixels, kPixels);
  ring.fill(Qt::transparent);
  QPainter painter(&ring);
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QColor navy = QColor::fromRgb(MeasuredCurveSeries::kMarkerColour);
  painter.setPen(QPen(navy, 0));
  painter.setBrush(Qt::white);
  painter.drawEllipse(0, 0, kPixels - 1, kPixels - 1);
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(1, 1, kPixels - 3, kPixels - 3);
  return ring;
}

}  // namespace

MeasuredCurveSeries::MeasuredCurveSeries(QCPAxis* keyAxis, QCPAxis* valueAxis, MeasuredCurve curve)
    : MarkerSeries(keyAxis, valueAxis), curve_(std::move(curve)) {
  setObjectName(QStringLiteral("MeasuredSeries"));
  QCustomPlot* plot = parentPlot();
  if (plot->layer(QString::fromLatin1(kLayerName)) == nullptr) {
    plot->addLayer(QString::fromLatin1(kLayerName), plot->layer(QStringLiteral("main")),
                   QCustomPlot::limAbove);
  }
  setLayer(QString::fromLatin1(kLayerName));
  setLineStyle(QCPGraph::lsNone);
  // A curve is drawn point by point, as the runs' markers are: thinning it would hide the
  // measured scatter, which is what the user looks at.
  if (curve_.points.size() > kManyPoints) {
    setScatterStyle(QCPScatterStyle(RingPixmap()));
    setAntialiasedScatters(false);
  } else {
    setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle,
                                    QPen(QColor::fromRgb(kMarkerColour), kMarkerPen), Qt::white,
                                    kMarkerSize));
  }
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

QString MeasuredPointToolTip(const MeasuredCurve& curve, std::size_t index) {
  const IvPoint& point = curve.points[index];
  return QStringLiteral("%1\n点 %2 / %3\nV = %4 V\nI = %5 A")
      .arg(MeasuredCurveName(curve))
      .arg(index + 1)
      .arg(curve.points.size())
      .arg(QString::fromStdString(FormatReal(point.V)),
           QString::fromStdString(FormatReal(point.I)));
}

}  // namespace solar
