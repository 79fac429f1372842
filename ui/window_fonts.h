#pragma once

#include <QString>

class QFont;

namespace solar {

/// The faces the window was designed with. Where they are missing, Qt's family
/// substitution maps them to the IPA P fonts (Debian fonts-ipafont-gothic/-mincho), which
/// have the same proportional metrics class and every Japanese character the window shows.
inline const QString kGothicFace = QStringLiteral("ＭＳ Ｐゴシック");
inline const QString kMinchoFace = QStringLiteral("ＭＳ Ｐ明朝");

/// Registers the substitutions; repeated calls change nothing.
void InstallFontSubstitutions();

/// A regular face of the given pixel height (character height without internal leading).
QFont PixelFont(const QString& face, int pixels);

}  // namespace solar
