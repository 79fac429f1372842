#include "ui/open_file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <utility>

namespace solar {
namespace {

OpenFileDialog& InstalledDialog() {
  static OpenFileDialog dialog;
  return dialog;
}

// A dialog object, as the save dialogs show, rather than QFileDialog's static function:
// it starts in the current directory, where the listing file is written too.
QString ShowDialog(QWidget* parent, const QString& caption, const QString& filters) {
  QFileDialog dialog(parent, caption, QDir::currentPath(), filters);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

}  // namespace

QString AskOpenFileName(QWidget* parent, const QString& caption, const QString& filters) {
  if (const OpenFileDialog& dialog = InstalledDialog()) return dialog(parent, caption, filters);
  return ShowDialog(parent, caption, filters);
}

OpenFileDialog SetOpenFileDialog(OpenFileDialog dialog) {
  return std::exchange(InstalledDialog(), std::move(dialog));
}

}  // namespace solar
