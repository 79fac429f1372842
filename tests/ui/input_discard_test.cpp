#include "ui/input_discard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

namespace solar {
namespace {

void PostClick(QWidget* widget) {
  const QPointF centre = QRectF(widget->rect()).center();
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QCoreApplication::postEvent(
        widget, new QMouseEvent(type, centre, widget->mapToGlobal(centre), Qt::LeftButton,
                                Qt::LeftButton, Qt::NoModifier));
  }
}

/// A window with a button that counts its clicks and a field, both shown.
class QueuedInput : public testing::Test {
 protected:
  QueuedInput() : button(&window), field(&window) {
    field.move(0, 40);
    QObject::connect(&button, &QPushButton::clicked, [this] { ++clicks; });
    window.show();
    QCoreApplication::processEvents();
  }
  QWidget window;
  QPushButton button;
  QLineEdit field;
  int clicks = 0;
};

TEST_F(QueuedInput, ADeliveredClickIsAClick) {
  // Checks the posted events themselves, so that the next test means something.
  PostClick(&button);
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 1);
}

TEST_F(QueuedInput, ClicksAndKeysQueuedDuringARunAreDropped) {
  PostClick(&button);
  PostClick(&button);
  QCoreApplication::postEvent(
      &field, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
  DeliverPendingEventsDroppingInput();
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(field.text(), QString());

  PostClick(&button);
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 1) << "input given after the run is handled again";
}

TEST_F(QueuedInput, OtherQueuedEventsAreStillDelivered) {
  bool delivered = false;
  QMetaObject::invokeMethod(
      &window, [&] { delivered = true; }, Qt::QueuedConnection);
  window.update();
  DeliverPendingEventsDroppingInput();
  EXPECT_TRUE(delivered);
}

}  // namespace
}  // namespace solar
