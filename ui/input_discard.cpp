#include "ui/input_discard.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <optional>
#include <vector>

namespace solar {
namespace {

bool IsKeyEvent(const QEvent* event) {
  return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
}

/// Follows each key's presses and releases as the window system delivered them, and holds
/// back the presses of a key that is held down since HoldBack.
class HeldKeyGuard final : public QObject {
 public:
  explicit HeldKeyGuard(QObject* parent) : QObject(parent) {}

  /// Takes note of a key event; true when it is the press of a held-back key that is still
  /// held, which must reach no widget.
  bool HoldsBack(const QKeyEvent& event) {
    Key& key = KeyOf(event);
    latest_ = &key - keys_.data();
    if (event.type() == QEvent::KeyRelease) {
      key.down = false;
      key.releasedAt = event.timestamp();
      return false;  // a release acts only where its press got through
    }
    // A press alone is a repeat where the window system says so. Otherwise it is a new one:
    // a release can be lost (Qt drops the keys that come while no window has the focus, as
    // when a box goes), and a key must not stay held back for want of it.
    const bool repeated =
        key.heldBack && (event.isAutoRepeat() ||
                         (key.releasedAt && event.timestamp() - *key.releasedAt <= kRepeatPairGap));
    key.down = true;
    key.releasedAt.reset();
    if (repeated) return true;
    key.heldBack = false;
    return false;
  }

  void HoldBack() {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      Key& key = keys_[i];
      if (key.down || (latest_ && *latest_ == static_cast<std::ptrdiff_t>(i))) {
        key.heldBack = true;
      }
    }
  }

 protected:
  // The window's delivery only: the same event then passes the filter once more for each
  // widget it is sent on to.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched->isWindowType() && IsKeyEvent(event) &&
        HoldsBack(*static_cast<const QKeyEvent*>(event))) {
      return true;
    }
    // A dialog or a menu that goes may have gone at a key's press (Enter on its default
    // button or entry); held down, that key's repeats then reach the window below, where
    // the focus may be on 測定, and X does not flag them all as repeats when the machine
    // is busy.
    if (event->type() == QEvent::Hide && watched->isWidgetType() &&
        (qobject_cast<QDialog*>(watched) != nullptr || qobject_cast<QMenu*>(watched) != nullptr)) {
      HoldBack();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  struct Key {
    quint32 scanCode;  ///< the window system's code of the physical key; 0 when unknown
    int code;          ///< Qt's key, for events without a scan code
    bool down = false;
    bool heldBack = false;
    /// Time stamp [ms] of the release since the latest press, if any.
    std::optional<quint64> releasedAt;
  };

  Key& KeyOf(const QKeyEvent& event) {
    const quint32 scanCode = event.nativeScanCode();
    for (Key& key : keys_) {
      const bool same =
          scanCode != 0 && key.scanCode != 0 ? key.scanCode == scanCode : key.code == event.key();
      if (same) return key;
    }
    keys_.push_back(Key{scanCode, event.key(), false, false, std::nullopt});
    return keys_.back();
  }

  std::vector<Key> keys_;  // one per key ever used: a keyboard's few hundred at most
  std::optional<std::ptrdiff_t> latest_;
};

QPointer<HeldKeyGuard>& InstalledGuard() {
  static QPointer<HeldKeyGuard> guard;
  return guard;
}

class InputDropper final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        // Installed after the guard, so seen first: the guard must still learn of the key.
        if (watched->isWindowType() && InstalledGuard()) {
          InstalledGuard()->HoldsBack(*static_cast<const QKeyEvent*>(event));
        }
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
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

void InstallHeldKeyGuard() {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr || InstalledGuard()) return;
  // Owned by the application, so that it goes before the application does.
  InstalledGuard() = new HeldKeyGuard(application);
  application->installEventFilter(InstalledGuard());
}

void HoldBackHeldKeys() {
  if (HeldKeyGuard* guard = InstalledGuard()) guard->HoldBack();
}

}  // namespace solar
