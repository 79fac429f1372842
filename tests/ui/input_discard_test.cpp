/*
 * Checks two input guards. In the first, posted mouse clicks and key presses wait in the event
 * queue, and DeliverPendingEventsDroppingInput must flush that queue, dropping the input while
 * still delivering queued calls and paint requests. In the second, InstallHeldKeyGuard is
 * installed once, and synthetic key events with window-system time stamps and repeat flags are
 * sent to a field's window. HoldBackHeldKeys, or a dialog or menu that hides, marks the keys held
 * at that moment, so their repeats type nothing until a release is seen. The text that ends up in
 * the field shows which presses got through.
 */
#include "ui/input_discard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <vector>

namespace solar {
namespace {

// Posts a press and then a release rather than sending them, so the click waits in the queue like
// real input; Qt takes ownership of each posted event, which is why they are allocated with new.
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
  // The field is moved below the button at the window's origin, and processEvents lets the shown
  // window settle before a test posts anything.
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
  // Without this baseline, a zero count in the next test could come from clicks that are never
  // delivered at all.
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 1);
}

TEST_F(QueuedInput, ClicksAndKeysQueuedDuringARunAreDropped) {
  PostClick(&button);
  PostClick(&button);
  QCoreApplication::postEvent(
      &field, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
  // Two clicks and a key are queued when the drop runs; the processEvents after it shows that
  // nothing was kept back for later delivery.
  DeliverPendingEventsDroppingInput();
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(field.text(), QString());

  // A click posted after the drop must count again, so the guard affects only what was already
  // queued.
  PostClick(&button);
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 1) << "input given after the run is handled again";
}

TEST_F(QueuedInput, OtherQueuedEventsAreStillDelivered) {
  bool delivered = false;
  // A queued call and an update request are the non-input events that must survive the drop.
  QMetaObject::invokeMethod(
      &window, [&] { delivered = true; }, Qt::QueuedConnection);
  window.update();
  DeliverPendingEventsDroppingInput();
  EXPECT_TRUE(delivered);
}

/// A key as X delivers it to a window: its keycode and the server's time stamp [ms].
struct KeyStep {
  // kHoldBack, kDialogHides and kMenuHides are not keys but actions taken between the key events.
  enum Kind { kPress, kRelease, kHoldBack, kDialogHides, kMenuHides } kind;
  unsigned long timestamp = 0;
  // Passed as the event's autorepeat flag.
  bool flaggedRepeat = false;
};

struct HeldKeyCase {
  const char* why;
  std::vector<KeyStep> steps;
  const char* typed;
};

// Each case is preceded by a release at 1 ms. In the first case: the press at 10 types 'a'; after
// the hold-back, the pairs at 700 and 740, the 760/761 pair and the flagged press at 780 type
// nothing; the release at 800 ends the hold; the press at 900 types the second 'a'.
const HeldKeyCase kHeldKeyCases[] = {
    {"repeats after the hold-back type nothing, as pairs of one time stamp with the flag "
     "cleared or set, pairs stamped a millisecond apart, or presses alone flagged as repeats; "
     "a later press is a press again",
     {{KeyStep::kPress, 10},
      {KeyStep::kHoldBack},
      {KeyStep::kRelease, 700},
      {KeyStep::kPress, 700},
      {KeyStep::kRelease, 740, true},
      {KeyStep::kPress, 740, true},
      {KeyStep::kRelease, 760},
      {KeyStep::kPress, 761},
      {KeyStep::kPress, 780, true},
      {KeyStep::kRelease, 800},
      {KeyStep::kPress, 900}},
     "aa"},
    {"the key of the latest event is held back too: a release that was the first half of a "
     "repeat's pair",
     {{KeyStep::kPress, 10},
      {KeyStep::kRelease, 700},
      {KeyStep::kHoldBack},
      {KeyStep::kPress, 700},
      {KeyStep::kRelease, 740},
      {KeyStep::kPress, 740},
      {KeyStep::kRelease, 760},
      {KeyStep::kPress, 1000}},
     "aa"},
    {"a release the program never saw (Qt drops keys while no window has the focus) holds "
     "nothing back for good: a press alone without the repeat flag is a new press",
     {{KeyStep::kPress, 10}, {KeyStep::kHoldBack}, {KeyStep::kPress, 900}},
     "aa"},
    {"a dialog or a menu that hides holds back the keys held down, which may have closed "
     "it: their unflagged pairs type nothing, a later press does",
     {{KeyStep::kPress, 10},
      {KeyStep::kDialogHides},
      {KeyStep::kRelease, 700},
      {KeyStep::kPress, 700},
      {KeyStep::kRelease, 800},
      {KeyStep::kPress, 900},
      {KeyStep::kMenuHides},
      {KeyStep::kRelease, 1600},
      {KeyStep::kPress, 1600},
      {KeyStep::kRelease, 1700},
      {KeyStep::kPress, 1800}},
     "aaa"},
    {"without a hold-back a pair with the flag cleared is what X says it is, a new press",
     {{KeyStep::kPress, 10}, {KeyStep::kRelease, 700}, {KeyStep::kPress, 700}},
     "aa"},
};

TEST(HeldKeyGuard, AKeyHeldDownSinceTheHoldBackPressesNothingUntilItIsReleased) {
  InstallHeldKeyGuard();
  for (const HeldKeyCase& c : kHeldKeyCases) {
    // A new field for each case, so each case's typed text starts from empty.
    QLineEdit field;
    field.show();
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    // Released before, whatever earlier tests did with the key.
    std::vector<KeyStep> steps = {{KeyStep::kRelease, 1}};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    for (const KeyStep& step : steps) {
      if (step.kind == KeyStep::kHoldBack) {
        HoldBackHeldKeys();
        continue;
      }
      if (step.kind == KeyStep::kDialogHides || step.kind == KeyStep::kMenuHides) {
        // Both are built every time, though only one is shown, and both are destroyed at the end
        // of the block.
        QDialog dialog;
        QMenu menu;
        QWidget& shown = step.kind == KeyStep::kDialogHides ? static_cast<QWidget&>(dialog)
                                                            : static_cast<QWidget&>(menu);
        shown.show();
        shown.hide();
        // Reactivating the field after the hide makes the following key events land on it again.
        field.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
        continue;
      }
      const QEvent::Type type =
          step.kind == KeyStep::kPress ? QEvent::KeyPress : QEvent::KeyRelease;
      // The native scan code, virtual key and modifier fields are filled in as a window system
      // would fill them, and the last argument sets the repeat flag.
      QKeyEvent event(type, Qt::Key_A, Qt::NoModifier, 38, 0x61, 0, QStringLiteral("a"),
                      step.flaggedRepeat);
      // The guard tells repeats from presses partly by time stamp, so each step sets its own time
      // stamp.
      event.setTimestamp(step.timestamp);
      // To the window, as the window system delivers a key.
      QApplication::sendEvent(field.windowHandle(), &event);
    }
    // Compared in full, so an extra or a missing 'a' both fail, with the case's reason in the
    // message.
    EXPECT_EQ(field.text(), QString::fromLatin1(c.typed)) << c.why;
  }
}

}  // namespace
}  // namespace solar
