#include "ui/stop_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <utility>

namespace solar {
namespace {

StopBoxHandler& InstalledHandler() {
  static StopBoxHandler handler;
  return handler;
}

void ShowMessageBox(const QString& caption, const QString& text, const QString& details) {
  // Parented to the active window and application-modal: every window of the program is
  // disabled while the box is up, and the window that was active gets the focus back.
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::NoButton,
                  QApplication::activeWindow());
  box.setWindowModality(Qt::ApplicationModal);
  // Messages quote what the user typed; "<b>" in a field is text, not markup.
  box.setTextFormat(Qt::PlainText);
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  if (!details.isEmpty()) {
    box.setDetailedText(details);
    // Enter keeps closing the box, whichever of its two buttons would take the focus.
    box.setDefaultButton(ok);
  }
  // Enter held down on the box closes it once: the held-key guard holds the key back as
  // the box hides, so its repeats press nothing that has the focus next.
  box.exec();
}

}  // namespace

void ShowStopBox(const QString& caption, const QString& text) {
  ShowStopBox(caption, text, QString());
}

void ShowStopBox(const QString& caption, const QString& text, const QString& details) {
  if (const StopBoxHandler& handler = InstalledHandler()) {
    handler(caption, text, details);
  } else {
    ShowMessageBox(caption, text, details);
  }
}

StopBoxHandler SetStopBoxHandler(StopBoxHandler handler) {
  return std::exchange(InstalledHandler(), std::move(handler));
}

}  // namespace solar
