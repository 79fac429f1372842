#pragma once

namespace solar {

/// Gives Qt's own texts (the file dialog, its question before a file is replaced, the
/// editors' context menus) in Japanese, as the window's are: Qt's Japanese translation from
/// Qt's translations directory (Debian's qt6-translations-l10n), whatever the locale.
/// Returns false, and Qt keeps its English texts, where the translation is not installed.
/// Needs the application object; the translation lives as long as it does.
bool InstallQtTranslation();

}  // namespace solar
