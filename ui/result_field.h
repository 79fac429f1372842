#pragma once

#include <QLineEdit>

class QEnterEvent;
class QEvent;
class QFocusEvent;
class QPaintEvent;

namespace solar {

/// A result field: a line edit whose text, when the field is not being edited, is shown from
/// its first character, where a number's leading digits are. The whole text is its tooltip.
/// A text cut at the right edge gets a mark there ("…") while the pointer rests on the field,
/// so that a reader looking closer sees that it goes on; at rest the field looks as a plain
/// line edit does.
class ResultField final : public QLineEdit {
  Q_OBJECT

 public:
  explicit ResultField(QWidget* parent = nullptr);

  /// Whether the text is wider than the room the field gives it.
  bool TextCut() const;
  /// Whether the mark of a cut text is drawn now.
  bool ShowsCutMark() const;

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int textRoom() const;  ///< [pixels] the width the text is drawn in
};

}  // namespace solar
