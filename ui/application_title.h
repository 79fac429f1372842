#pragma once

#include <QString>

namespace solar {

/// The title a program file name gives: what follows its last "/", cut before its first ".",
/// every character after the first in lower case, at most 255 characters. So
/// "/opt/bin/Solar-IV.App.bin" gives "Solar-iv".
QString DeriveApplicationTitle(const QString& programFile);

/// This program's title, derived once from the running executable's path; the caption of
/// every error box. Needs the QCoreApplication to exist on first call.
const QString& ApplicationTitle();

}  // namespace solar
