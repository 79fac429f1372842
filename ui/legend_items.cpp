/*
 * Draws a plottable's legend entry with its name split over two lines, or a given text in its
 * place. Text() feeds both draw and minimumOuterSizeHint, so the layout reserves exactly the
 * extent that is drawn. Drawing sets the text right of the icon, then the graph's marker clipped
 * to the icon, then the icon border.
 */
#include "ui/legend_items.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace solar {

TwoLineLegendItem::TwoLineLegendItem(QCPLegend* legend, QCPAbstractPlottable* plottable)
    : QCPPlottableLegendItem(legend, plottable) {}

TwoLineLegendItem::TwoLineLegendItem(QCPLegend* legend, QCPAbstractPlottable* plottable,
                                     const QString& text)
    : QCPPlottableLegendItem(legend, plottable), text_(text) {}

QString TwoLineLegendItem::Text() const {
  if (!text_.isEmpty()) return text_;
  QString name = mPlottable != nullptr ? mPlottable->name() : QString();
  // Only the first " Rs=" counts: its leading blank becomes a line break, so "7: S=0.5 Jph=0.01
  // Rs=10 n=1.2" ends its first line at "Jph=0.01".
  const qsizetype blank = name.indexOf(QStringLiteral(" Rs="));
  if (blank >= 0) name[blank] = u'\n';
  return name;
}

// As QCPPlottableLegendItem draws an entry of a point series, with the name of two lines in
// place of one.
void TwoLineLegendItem::draw(QCPPainter* painter) {
  if (mPlottable == nullptr) return;
  const QString text = Text();
  painter->setFont(getFont());
  painter->setPen(QPen(getTextColor()));
  const QSize icon = mParentLegend->iconSize();
  // A zero width with TextDontClip measures the whole multi-line text, the width of its longest
  // line and the height of all its lines.
  const QRect bounds =
      painter->fontMetrics().boundingRect(0, 0, 0, icon.height(), Qt::TextDontClip, text);
  painter->drawText(mRect.x() + icon.width() + mParentLegend->iconTextPadding(), mRect.y(),
                    bounds.width(), std::max(bounds.height(), icon.height()), Qt::TextDontClip,
                    text);
  const QRect iconRect(mRect.topLeft(), icon);
  // The save and restore scope the icon clip, so the border below is not cut to the icon.
  painter->save();
  painter->setClipRect(iconRect, Qt::IntersectClip);
  // The series' marker at the icon's centre, as a point series draws its icon; a series
  // drawn as a line gets the line through it.
  if (const auto* graph = qobject_cast<const QCPGraph*>(mPlottable)) {
    if (graph->lineStyle() != QCPGraph::lsNone) {
      painter->setPen(graph->pen());
      const int y = iconRect.center().y();
      painter->drawLine(QLineF(iconRect.left(), y, iconRect.right(), y));
    }
    const QCPScatterStyle& marker = graph->scatterStyle();
    marker.applyTo(painter, graph->pen());
    marker.drawShape(painter, QRectF(iconRect).center());
  }
  painter->restore();
  if (getIconBorderPen().style() != Qt::NoPen) {
    painter->setPen(getIconBorderPen());
    painter->setBrush(Qt::NoBrush);
    // Widens the clip by half the pen and a pixel, so the part of the border stroke lying outside
    // the outer rect still shows.
    const int halfPen = static_cast<int>(std::ceil(painter->pen().widthF() * 0.5)) + 1;
    painter->setClipRect(mOuterRect.adjusted(-halfPen, -halfPen, halfPen, halfPen));
    painter->drawRect(iconRect);
  }
}

QSize TwoLineLegendItem::minimumOuterSizeHint() const {
  if (mPlottable == nullptr) return {};
  const QSize icon = mParentLegend->iconSize();
  const QRect bounds =
      QFontMetrics(getFont()).boundingRect(0, 0, 0, icon.height(), Qt::TextDontClip, Text());
  // Uses the same bounds as draw, so a two-line name gets both lines' height.
  return QSize(icon.width() + mParentLegend->iconTextPadding() + bounds.width() + mMargins.left() +
                   mMargins.right(),
               std::max(bounds.height(), icon.height()) + mMargins.top() + mMargins.bottom());
}

}  // namespace solar
