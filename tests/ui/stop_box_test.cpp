#include "ui/stop_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace solar {
namespace {

struct ShownBox {
  bool found = false;
  QString caption, text;
  Qt::TextFormat format = Qt::AutoText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
};

/// Shows the real box and reads it from inside its own event loop, then presses its button.
ShownBox ShowAndRead(const QString& caption, const QString& text) {
  ShownBox shown;
  QTimer reader;
  reader.setInterval(10);
  QObject::connect(&reader, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    reader.stop();
    shown = {true, box->windowTitle(), box->text(), box->textFormat(), box->icon(), {}};
    for (QAbstractButton* button : box->buttons()) shown.buttons << button->text();
    box->buttons().value(0)->click();
  });
  reader.start();
  ShowStopBox(caption, text);
  return shown;
}

TEST(StopBox, ShowsTheTextAsItIsWithTheStopIconAndOneOkButton) {
  const QString typed = QStringLiteral("'<b>abc</b> &lt;' は浮動小数点数ではありません.");
  const ShownBox box = ShowAndRead(QStringLiteral("Solar-iv"), typed);
  ASSERT_TRUE(box.found);
  EXPECT_EQ(box.caption, QStringLiteral("Solar-iv"));
  EXPECT_EQ(box.text, typed);
  EXPECT_EQ(box.format, Qt::PlainText) << "typed markup must not be rendered";
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttons, QStringList{QStringLiteral("OK")});
}

}  // namespace
}  // namespace solar
