#include "ui/save_file_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <utility>

namespace solar {
namespace {

SaveFileDialog& InstalledDialog() {
  static SaveFileDialog dialog;
  return dialog;
}

/// "png" of "PNG 画像 (*.png)"; empty when the filter names no single suffix.
QString SuffixOfFilter(const QString& filter) {
  static const QRegularExpression pattern(QStringLiteral(R"(\(\*\.(\w+)\))"));
  const QRegularExpressionMatch match = pattern.match(filter);
  return match.hasMatch() ? match.captured(1) : QString();
}

SaveFileChoice ShowDialog(QWidget* parent, const QString& caption, const QString& suggested,
                          const QString& filters) {
  QFileDialog dialog(parent, caption, QDir::current().filePath(suggested), filters);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The dialog appends the default suffix before it asks whether to replace a file, so the
  // name it confirms is the name that is written.
  dialog.setDefaultSuffix(SuffixOfFilter(dialog.selectedNameFilter()));
  QObject::connect(
      &dialog, &QFileDialog::filterSelected, &dialog,
      [&dialog](const QString& filter) { dialog.setDefaultSuffix(SuffixOfFilter(filter)); });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return {dialog.selectedFiles().constFirst(), dialog.selectedNameFilter()};
}

}  // namespace

SaveFileChoice AskSaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                               const QString& filters) {
  if (const SaveFileDialog& dialog = InstalledDialog()) {
    return dialog(parent, caption, suggested, filters);
  }
  return ShowDialog(parent, caption, suggested, filters);
}

SaveFileDialog SetSaveFileDialog(SaveFileDialog dialog) {
  return std::exchange(InstalledDialog(), std::move(dialog));
}

QString WithSuffix(const QString& fileName, const QString& suffix) {
  if (QFileInfo(fileName).suffix().compare(suffix, Qt::CaseInsensitive) == 0) return fileName;
  return fileName + u'.' + suffix;
}

std::string LocalFileName(const QString& fileName) {
  return QFile::encodeName(fileName).toStdString();
}

}  // namespace solar
