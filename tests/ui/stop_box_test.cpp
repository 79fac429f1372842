/*
 * Tests that the stop box shows its caption and text unchanged, with a stop icon, an OK button and
 * optional details. ShowAndRead polls for the box from a timer, which fires inside the box's own
 * modal loop. It copies what the box shows into a ShownBox and then presses the accepting button,
 * so the box closes and the call returns.
 */
#include "ui/stop_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace solar {
namespace {

// Holds what was read from the box; found stays false if no modal message box was ever active.
struct ShownBox {
  bool found = false;
  QString caption, text;
  Qt::TextFormat format = Qt::AutoText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  QString details;
  QString defaultButton;
};

/// Shows the real box and reads it from inside its own event loop, then presses its button.
ShownBox ShowAndRead(const QString& caption, const QString& text,
                     const QString& details = QString()) {
  ShownBox shown;
  QTimer reader;
  reader.setInterval(10);
  // Fires every 10 ms until the active modal widget is a message box.
  QObject::connect(&reader, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    reader.stop();
    // The buttons and the default button are left empty here and filled from the box just below.
    shown = {true, box->windowTitle(),  box->text(), box->textFormat(), box->icon(),
             {},   box->detailedText(), {}};
    for (QAbstractButton* button : box->buttons()) shown.buttons << button->text();
    if (box->defaultButton() != nullptr) shown.defaultButton = box->defaultButton()->text();
    for (QAbstractButton* button : box->buttons()) {
      // Clicking the accepting button closes the box, which ends its modal loop and lets
      // ShowStopBox return.
      if (box->buttonRole(button) == QMessageBox::AcceptRole) button->click();
    }
  });
  reader.start();
  // An empty details text calls the two-argument form, so the test also covers the case where no
  // details are given.
  if (details.isEmpty()) {
    ShowStopBox(caption, text);
  } else {
    ShowStopBox(caption, text, details);
  }
  return shown;
}

TEST(StopBox, ShowsTheTextAsItIsWithTheStopIconAndOneOkButton) {
  const QString typed = QStringLiteral("'<b>abc</b> &lt;' は浮動小数点数ではありません.");
  const ShownBox box = ShowAndRead(QStringLiteral("Solar-iv"), typed);
  ASSERT_TRUE(box.found);
  EXPECT_EQ(box.caption, QStringLiteral("Solar-iv"));
  EXPECT_EQ(box.text, typed);
  // The typed text holds tags and an entity, so plain-text format is what keeps them shown as
  // typed.
  EXPECT_EQ(box.format, Qt::PlainText) << "typed markup must not be rendered";
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttons, QStringList{QStringLiteral("OK")});
  EXPECT_EQ(box.details, QString()) << "no details unless given";
}

TEST(StopBox, ShowsGivenDetailsBehindItsButtonAndEnterStillPressesOk) {
  const QString english = QStringLiteral("cell.csv: line 1: no voltage column");
  const ShownBox box =
      ShowAndRead(QStringLiteral("Solar-iv"), QStringLiteral("電圧の列がありません."), english);
  ASSERT_TRUE(box.found);
  EXPECT_EQ(box.text, QStringLiteral("電圧の列がありません."));
  EXPECT_EQ(box.details, english);
  EXPECT_TRUE(box.buttons.contains(QStringLiteral("OK")));
  // The default button is what Enter presses, even with the details button added.
  EXPECT_EQ(box.defaultButton, QStringLiteral("OK"));
}

}  // namespace
}  // namespace solar
