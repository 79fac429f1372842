#include "ui/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace solar {

bool InstallQtTranslation() {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return false;
  // Owned by the application; "qt_ja" loads the catalogues of Qt's modules.
  auto* translator = new QTranslator(application);
  if (!translator->load(QStringLiteral("qt_ja"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  return true;
}

}  // namespace solar
