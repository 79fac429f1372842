#include "ui/application_title.h"

#include <QCoreApplication>

namespace solar {
namespace {

// The longest caption the program was ever given; longer names are cut.
constexpr qsizetype kMaxTitleCharacters = 255;

/// Length in UTF-16 units of the first `count` characters, so that a cut never splits a
/// character outside the Basic Multilingual Plane.
qsizetype UnitsOfCharacters(const QString& text, qsizetype count) {
  qsizetype units = 0;
  for (qsizetype characters = 0; characters < count && units < text.size(); ++characters) {
    const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size() &&
                      text.at(units + 1).isLowSurrogate();
    units += pair ? 2 : 1;
  }
  return units;
}

}  // namespace

QString DeriveApplicationTitle(const QString& programFile) {
  QString name = programFile.mid(programFile.lastIndexOf(u'/') + 1);
  const qsizetype dot = name.indexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  const qsizetype first = UnitsOfCharacters(name, 1);
  QString title = name.left(first) + name.mid(first).toLower();
  // Cut last: lower-casing can lengthen a text ("İ" becomes "i" and a combining dot).
  title.truncate(UnitsOfCharacters(title, kMaxTitleCharacters));
  return title;
}

const QString& ApplicationTitle() {
  static const QString title = DeriveApplicationTitle(QCoreApplication::applicationFilePath());
  return title;
}

}  // namespace solar
