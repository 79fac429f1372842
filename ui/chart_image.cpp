#include "ui/chart_image.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPixmap>
#include <QRegularExpression>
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

/// The SVG with every font-family naming the family the window draws that face with. On a
/// machine without the face the window asks for ("ＭＳ Ｐ明朝") the window draws the
/// substitute it installs (IPAPMincho); a viewer looking for the named face would set the
/// text in yet another font, whose letters overlap at the positions measured with this one.
QByteArray WithRenderedFamilies(const QByteArray& svg) {
  const QString text = QString::fromUtf8(svg);
  static const QRegularExpression kFamily(QStringLiteral("font-family=\"([^\"]*)\""));
  QString out;
  qsizetype from = 0;
  for (QRegularExpressionMatchIterator it = kFamily.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    const QString rendered = QFontInfo(QFont(match.captured(1))).family().toHtmlEscaped();
    out += QStringView(text).mid(from, match.capturedStart(1) - from);
    out += rendered;
    from = match.capturedEnd(1);
  }
  out += QStringView(text).mid(from);
  return out.toUtf8();
}

// Both vector formats resolve point sizes (the title's 9 points) at the chart's own
// resolution, so that the text has the size it has on screen and in the PNG: at the
// writers' defaults (72 dpi for SVG, 1200 for PDF) the title came out at 9 and at 150 of
// the picture's pixels, beside labels of 12.
std::string Svg(QCustomPlot& chart, const QSize& size) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setResolution(chart.logicalDpiY());
  generator.setSize(size);
  generator.setViewBox(QRect(QPoint(0, 0), size));
  generator.setTitle(QStringLiteral("I-V"));
  if (!DrawVector(chart, generator, size)) throw EWriteError();
  return Bytes(WithRenderedFamilies(buffer.data()));
}

std::string Pdf(QCustomPlot& chart, const QSize& size) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setTitle(QStringLiteral("I-V"));
    writer.setCreator(QStringLiteral("solar-iv"));
    writer.setResolution(chart.logicalDpiY());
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
