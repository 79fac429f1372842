/*
 * Checks that installing Qt's own Japanese translation turns the standard context menu of a plain
 * text field into Japanese, and skips when the translation file is not installed. Afterwards it
 * deletes every translator under the application object, so later tests in the same process see
 * Qt's English texts again.
 */
#include "ui/qt_translation.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTranslator>
#include <memory>

namespace solar {
namespace {

// Returns true at the first character above 0x7F, and false for an empty or all-ASCII text.
bool AllNonAscii(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() > 0x7F) return true;
  }
  return false;
}

TEST(QtTranslation, TheMemosOwnMenuEntriesAreJapanese) {
  const QString file =
      QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm");
  if (!QFile::exists(file)) GTEST_SKIP() << "Qt's Japanese translation is not installed";
  ASSERT_TRUE(InstallQtTranslation());

  QPlainTextEdit memo;
  memo.setPlainText(QStringLiteral("text"));
  const std::unique_ptr<QMenu> menu(memo.createStandardContextMenu());
  int entries = 0;
  for (const QAction* action : menu->actions()) {
    // Separators carry no text, so only real entries are counted and checked.
    if (action->isSeparator()) continue;
    ++entries;
    EXPECT_TRUE(AllNonAscii(action->text())) << action->text().toStdString();
  }
  EXPECT_GE(entries, 6) << "undo, redo, cut, copy, paste, delete, select all";

  // The other tests see Qt's own texts as they are without the translation.
  qDeleteAll(QCoreApplication::instance()->findChildren<QTranslator*>());
  // The menu is built again after the translators are gone, to show the English texts are back.
  const std::unique_ptr<QMenu> english(memo.createStandardContextMenu());
  EXPECT_TRUE(english->actions().constFirst()->text().startsWith(QStringLiteral("&Undo")));
}

}  // namespace
}  // namespace solar
