// Writes the program's icon as the files a desktop's icon theme takes: PNG pictures of
// 32 × 32 pixels and larger, each pixel of the 32 × 32 picture a square of whole pixels,
// and one scalable SVG picture of the same squares.
//
//   solar-iv-icons DIRECTORY   (writes DIRECTORY/32x32/apps/solar-iv.png … and
//                               DIRECTORY/scalable/apps/solar-iv.svg)

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <cstdio>

#include "ui/application_icon.h"

namespace {

// Whole multiples only: a picture of 32 × 32 pixels scaled by 1.5 would have pixels of
// uneven width.
constexpr int kSizes[] = {32, 64, 128, 256};  // [pixels]

/// Each row's runs of one colour as one rectangle; transparent pixels are left out.
QByteArray Svg(const QImage& icon) {
  QByteArray svg = QByteArrayLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" "
      "viewBox=\"0 0 32 32\" shape-rendering=\"crispEdges\">\n");
  for (int y = 0; y < icon.height(); ++y) {
    for (int x = 0; x < icon.width();) {
      const QRgb colour = icon.pixel(x, y);
      int end = x + 1;
      while (end < icon.width() && icon.pixel(end, y) == colour) ++end;
      if (qAlpha(colour) != 0) {
        svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"1\" fill=\"%4\"/>\n")
                   .arg(x)
                   .arg(y)
                   .arg(end - x)
                   .arg(QColor(colour).name())
                   .toUtf8();
      }
      x = end;
    }
  }
  svg += "</svg>\n";
  return svg;
}

bool Write(const QString& name, const QByteArray& bytes) {
  QFile file(name);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: solar-iv-icons DIRECTORY\n", stderr);
    return 2;
  }
  const QDir root(QString::fromLocal8Bit(argv[1]));
  const QImage icon = solar::ApplicationIconImage().convertToFormat(QImage::Format_ARGB32);
  for (const int size : kSizes) {
    const QString directory = root.filePath(QStringLiteral("%1x%1/apps").arg(size));
    const QString name = QDir(directory).filePath(QStringLiteral("solar-iv.png"));
    if (!QDir().mkpath(directory) ||
        !icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(name)) {
      std::fprintf(stderr, "solar-iv-icons: cannot write %s\n", qPrintable(name));
      return 1;
    }
  }
  const QString directory = root.filePath(QStringLiteral("scalable/apps"));
  const QString name = QDir(directory).filePath(QStringLiteral("solar-iv.svg"));
  if (!QDir().mkpath(directory) || !Write(name, Svg(icon))) {
    std::fprintf(stderr, "solar-iv-icons: cannot write %s\n", qPrintable(name));
    return 1;
  }
  return 0;
}
