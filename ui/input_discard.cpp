#include "ui/input_discard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace solar {
namespace {

class InputDropper final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
        return true;
      default:
        return QObject::eventFilter(watched, event);
    }
  }
};

}  // namespace

void DeliverPendingEventsDroppingInput() {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return;
  // An application-wide filter sees the window-system input before any window or widget
  // does, so a dropped press never starts a drag or a mouse grab either.
  InputDropper dropper;
  application->installEventFilter(&dropper);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  application->removeEventFilter(&dropper);
}

}  // namespace solar
