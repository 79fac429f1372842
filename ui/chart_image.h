#pragma once

#include <QString>
#include <QStringList>
#include <string>

class QCustomPlot;
class QImage;
class QSize;

namespace solar {

/// The picture formats the chart is saved in.
enum class ImageFormat { Png, Svg, Pdf };

/// The save dialog's filters, one per format, PNG first ("PNG 画像 (*.png)").
QStringList ImageFilters();

/// The format a file name asks for: the one its suffix names (any case), else the one of
/// the filter chosen in the dialog, else PNG.
ImageFormat ImageFormatFor(const QString& fileName, const QString& selectedFilter);

/// The suffix of the format's files, "png", "svg" or "pdf".
QString SuffixOf(ImageFormat format);

/// The chart drawn at `size` [pixels, PNG: at `scale` device pixels per pixel] as the
/// bytes of a file of that format: PNG with QCustomPlot's raster drawing, SVG and PDF as
/// vector drawings of the same size (PDF: one page of that many points). Raises
/// EWriteError when the picture cannot be made.
std::string RenderChart(QCustomPlot& chart, ImageFormat format, const QSize& size,
                        double scale = 1.0);

/// The chart drawn at `size` [pixels] for the clipboard.
QImage ChartImage(QCustomPlot& chart, const QSize& size, double scale = 1.0);

}  // namespace solar
