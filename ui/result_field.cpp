/*
 * Keeps the field's tooltip equal to its text and measures whether the text is wider than the
 * contents rectangle. While the pointer rests on the field and it lacks focus, an ellipsis is
 * painted over the right edge. Text changes, entering and leaving repaint the field so that the
 * mark appears and vanishes; losing focus moves the cursor back to the start.
 */
#include "ui/result_field.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace solar {
namespace {

// QLineEdit's own horizontal margin inside its contents rectangle [pixels].
constexpr int kLineEditMargin = 2;

}  // namespace

ResultField::ResultField(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
    setToolTip(text);
    update();
  });
}

// The contents rectangle's width less the text margins and QLineEdit's 2-pixel margin on each
// side; for example 120 − 0 − 0 − 4 = 116 pixels.
int ResultField::textRoom() const {
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  const QMargins margins = textMargins();
  return contents.width() - margins.left() - margins.right() - 2 * kLineEditMargin;
}

bool ResultField::TextCut() const {
  return fontMetrics().horizontalAdvance(text()) > textRoom();
}

bool ResultField::ShowsCutMark() const {
  return underMouse() && !hasFocus() && TextCut();
}

// After a visit the text is shown from its start again, not from where the cursor was left.
void ResultField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  setCursorPosition(0);
  update();
}

void ResultField::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  if (!ShowsCutMark()) return;
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  const QString mark = QStringLiteral("…");
  // The mark's box is the ellipsis width plus one margin, flush with the right edge of the
  // contents. It is filled with the base colour so that it hides the cut text beneath it.
  const int width = fontMetrics().horizontalAdvance(mark) + kLineEditMargin;
  const QRect markRect(contents.right() + 1 - width, contents.top(), width, contents.height());
  QPainter painter(this);
  painter.fillRect(markRect, palette().color(QPalette::Base));
  painter.setPen(palette().color(QPalette::PlaceholderText));
  painter.drawText(markRect, Qt::AlignCenter, mark);
}

void ResultField::enterEvent(QEnterEvent* event) {
  QLineEdit::enterEvent(event);
  update();
}

void ResultField::leaveEvent(QEvent* event) {
  QLineEdit::leaveEvent(event);
  update();
}

}  // namespace solar
