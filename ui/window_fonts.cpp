/*
 * Maps the designed Japanese faces to IPA P fallbacks and builds fonts of a fixed pixel height
 * from a face name.
 */
#include "ui/window_fonts.h"

#include <QFont>
#include <QStringList>

namespace solar {

void InstallFontSubstitutions() {
  // The check makes a second call leave the substitution list unchanged.
  if (!QFont::substitutes(kGothicFace).contains(QStringLiteral("IPAPGothic"))) {
    QFont::insertSubstitution(kGothicFace, QStringLiteral("IPAPGothic"));
  }
  if (!QFont::substitutes(kMinchoFace).contains(QStringLiteral("IPAPMincho"))) {
    QFont::insertSubstitution(kMinchoFace, QStringLiteral("IPAPMincho"));
  }
}

QFont PixelFont(const QString& face, int pixels) {
  QFont font(face);
  font.setPixelSize(pixels);
  font.setStyleHint(QFont::AnyStyle, QFont::PreferDefault);
  return font;
}

}  // namespace solar
