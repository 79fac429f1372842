#include "ui/run_markers.h"

#include <QPainter>
#include <QPoint>
#include <QPolygon>
#include <array>

namespace solar {
namespace {

// The ten colours of matplotlib's "tab10" cycle, chosen for telling curves apart on white,
// then ten more chosen one at a time, each the colour of a 16-step sRGB grid farthest in
// CIELAB (ΔE*ab, D65) from every colour before it, among those of lightness 25 to 72 that
// stand at least 45 from the white background and 30 from the measured curve's navy. No
// two of the twenty are nearer than the nearest two of tab10 (ΔE 27.7).
constexpr std::array<QRgb, kRunColourCount> kColours = {
    0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b, 0xe377c2,
    0x7f7f7f, 0xbcbd22, 0x17becf, 0x0000ff, 0xff22ff, 0x224400, 0x0055ee,
    0xff0077, 0x886600, 0x8800aa, 0x77bb88, 0x770055, 0xff8888};

enum class Shape { Square, Circle, TriangleUp, Diamond, TriangleDown };
constexpr std::array<Shape, 5> kShapes = {Shape::Square, Shape::Circle, Shape::TriangleUp,
                                          Shape::Diamond, Shape::TriangleDown};

// As the red series' square: 4 pixels from the centre each way.
constexpr int kMarkerPixels = 9;

}  // namespace

QColor RunColour(std::size_t index) {
  return QColor::fromRgb(kColours[index % kColours.size()]);
}

QPixmap RunMarker(std::size_t index) {
  const QColor colour = RunColour(index);
  const Shape shape = kShapes[(index / kRunsPerShape) % kShapes.size()];
  QPixmap marker(kMarkerPixels, kMarkerPixels);
  marker.fill(Qt::transparent);
  QPainter painter(&marker);
  // Without antialiasing every pixel is the colour or transparent: no half-covered edge that
  // a second copy on top would darken.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(colour, 0));
  painter.setBrush(colour);
  constexpr int last = kMarkerPixels - 1;
  constexpr int mid = last / 2;
  switch (shape) {
    case Shape::Square:
      painter.fillRect(0, 0, kMarkerPixels, kMarkerPixels, colour);
      break;
    case Shape::Circle:
      painter.drawEllipse(0, 0, last, last);
      break;
    case Shape::TriangleUp:
      painter.drawPolygon(QPolygon({QPoint(mid, 0), QPoint(last, last), QPoint(0, last)}));
      break;
    case Shape::Diamond:
      painter.drawPolygon(
          QPolygon({QPoint(mid, 0), QPoint(last, mid), QPoint(mid, last), QPoint(0, mid)}));
      break;
    case Shape::TriangleDown:
      painter.drawPolygon(QPolygon({QPoint(0, 0), QPoint(last, 0), QPoint(mid, last)}));
      break;
  }
  return marker;
}

}  // namespace solar
