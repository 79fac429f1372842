#include "ui/chart_image.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPixmap>
#include <QSize>
#include <QSvgGenerator>

#include "measure/measure_errors.h"

namespace solar {
namespace {

struct FormatInfo {
  ImageFormat format;
  const char* suffix;
  const char* filter;  // UTF-8
};

const FormatInfo kFormats[] = {
    {ImageFormat::Png, "png", "PNG 画像 (*.png)"},
    {ImageFormat::Svg, "svg", "SVG 画像 (*.svg)"},
    {ImageFormat::Pdf, "pdf", "PDF 文書 (*.pdf)"},
};

const FormatInfo& InfoOf(ImageFormat format) {
  for (const FormatInfo& info : kFormats) {
    if (info.format == format) return info;
  }
  return kFormats[0];
}

std::string Bytes(const QByteArray& bytes) {
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The chart's own drawing, as toPainter gives it to a printer, without caching layers as
// pixmaps: a vector format keeps lines and text as such.
bool DrawVector(QCustomPlot& chart, QPaintDevice& device, const QSize& size) {
  QCPPainter painter;
  if (!painter.begin(&device)) return false;
  painter.setMode(QCPPainter::pmVectorized);
  painter.setMode(QCPPainter::pmNoCaching);
  painter.setWindow(0, 0, size.width(), size.height());
  chart.toPainter(&painter, size.width(), size.height());
  return painter.end();
}

std::string Svg(QCustomPlot& chart, const QSize& size) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(size);
  generator.setViewBox(QRect(QPoint(0, 0), size));
  generator.setTitle(QStringLiteral("I-V"));
  if (!DrawVector(chart, generator, size)) throw EWriteError();
  return Bytes(buffer.data());
}

std::string Pdf(QCustomPlot& chart, const QSize& size) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setTitle(QStringLiteral("I-V"));
    writer.setCreator(QStringLiteral("solar-iv"));
    // One page exactly the chart's size, a pixel to a point, as QCustomPlot's savePdf.
    writer.setPageLayout(
        QPageLayout(QPageSize(QSizeF(size), QPageSize::Point, QString(), QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    if (!DrawVector(chart, writer, size)) throw EWriteError();
  }  // the writer finishes the file when it goes
  return Bytes(buffer.data());
}

}  // namespace

QStringList ImageFilters() {
  QStringList filters;
  for (const FormatInfo& info : kFormats) filters << QString::fromUtf8(info.filter);
  return filters;
}

ImageFormat ImageFormatFor(const QString& fileName, const QString& selectedFilter) {
  const QString suffix = QFileInfo(fileName).suffix();
  for (const FormatInfo& info : kFormats) {
    if (suffix.compare(QLatin1StringView(info.suffix), Qt::CaseInsensitive) == 0) {
      return info.format;
    }
  }
  for (const FormatInfo& info : kFormats) {
    if (selectedFilter == QString::fromUtf8(info.filter)) return info.format;
  }
  return ImageFormat::Png;
}

QString SuffixOf(ImageFormat format) {
  return QString::fromLatin1(InfoOf(format).suffix);
}

QImage ChartImage(QCustomPlot& chart, const QSize& size, double scale) {
  return chart.toPixmap(size.width(), size.height(), scale).toImage();
}

std::string RenderChart(QCustomPlot& chart, ImageFormat format, const QSize& size, double scale) {
  if (size.isEmpty()) throw EWriteError();
  switch (format) {
    case ImageFormat::Svg:
      return Svg(chart, size);
    case ImageFormat::Pdf:
      return Pdf(chart, size);
    case ImageFormat::Png:
      break;
  }
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  if (!ChartImage(chart, size, scale).save(&buffer, "PNG")) throw EWriteError();
  return Bytes(buffer.data());
}

}  // namespace solar
