#include "ui/legend_items.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace solar {

LegendNote::LegendNote(QCPLegend* legend, const QString& text)
    : QCPAbstractLegendItem(legend), text_(text) {
  setSelectable(false);
}

// The entries put their text after the icon and its padding; the note starts there too.
void LegendNote::draw(QCPPainter* painter) {
  painter->setFont(mParentLegend->font());
  painter->setPen(QPen(mParentLegend->textColor()));
  const int indent = mParentLegend->iconSize().width() + mParentLegend->iconTextPadding();
  const QRect text = mRect.adjusted(indent, 0, 0, 0);
  painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, text_);
}

QSize LegendNote::minimumOuterSizeHint() const {
  const QFontMetrics metrics(mParentLegend->font());
  const QSize text = metrics.boundingRect(0, 0, 0, 0, Qt::TextDontClip, text_).size();
  const int indent = mParentLegend->iconSize().width() + mParentLegend->iconTextPadding();
  return QSize(indent + text.width() + mMargins.left() + mMargins.right(),
               std::max(text.height(), mParentLegend->iconSize().height()) + mMargins.top() +
                   mMargins.bottom());
}

TwoLineLegendItem::TwoLineLegendItem(QCPLegend* legend, QCPAbstractPlottable* plottable)
    : QCPPlottableLegendItem(legend, plottable) {}

QString TwoLineLegendItem::Text() const {
  QString name = mPlottable != nullptr ? mPlottable->name() : QString();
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
  const QRect bounds =
      painter->fontMetrics().boundingRect(0, 0, 0, icon.height(), Qt::TextDontClip, text);
  painter->drawText(mRect.x() + icon.width() + mParentLegend->iconTextPadding(), mRect.y(),
                    bounds.width(), std::max(bounds.height(), icon.height()), Qt::TextDontClip,
                    text);
  const QRect iconRect(mRect.topLeft(), icon);
  painter->save();
  painter->setClipRect(iconRect, Qt::IntersectClip);
  // The series' marker at the icon's centre, as a point series draws its icon.
  if (const auto* graph = qobject_cast<const QCPGraph*>(mPlottable)) {
    const QCPScatterStyle& marker = graph->scatterStyle();
    marker.applyTo(painter, graph->pen());
    marker.drawShape(painter, QRectF(iconRect).center());
  }
  painter->restore();
  if (getIconBorderPen().style() != Qt::NoPen) {
    painter->setPen(getIconBorderPen());
    painter->setBrush(Qt::NoBrush);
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
  return QSize(icon.width() + mParentLegend->iconTextPadding() + bounds.width() + mMargins.left() +
                   mMargins.right(),
               std::max(bounds.height(), icon.height()) + mMargins.top() + mMargins.bottom());
}

}  // namespace solar
