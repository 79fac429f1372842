/*
 * Checks DeriveApplicationTitle against a table of program paths. The title is the file name after
 * the last '/', cut before its first dot, with the first character kept as it is and the rest
 * lowered, and it has at most 255 characters.
 */
#include "ui/application_title.h"

#include <gtest/gtest.h>

#include <QString>

namespace solar {
namespace {

struct TitleCase {
  const char* why;
  const char* programFile;  // UTF-8
  const char* title;        // UTF-8
};

// A leading dot or a trailing separator leaves nothing before the cut, which is why two of the
// cases expect an empty title.
const TitleCase kTitleCases[] = {
    {"the program as installed keeps its lower-case name", "/usr/bin/solar-iv", "solar-iv"},
    {"only the part after the last directory separator counts", "/a.b/c.d/Solar", "Solar"},
    {"a name with several dots is cut before the first", "/opt/Solar-IV.App.bin", "Solar-iv"},
    {"every character after the first goes to lower case", "/x/SOLAR-IV", "Solar-iv"},
    {"the first character keeps its case even when lower", "/x/sOLAR", "solar"},
    {"a backslash is an ordinary character on this system", "/x/A\\B.exe", "A\\b"},
    {"a name without directory is taken whole", "SolarIV", "Solariv"},
    {"a name that starts with a dot gives an empty title", "/x/.Hidden", ""},
    {"a path ending in a separator gives an empty title", "/x/", ""},
    {"non-ASCII letters are lowered too", "/x/ÄÖÜ", "Äöü"},
    {"a first character outside the BMP stays whole", "/x/\U0001D400AB", "\U0001D400ab"},
};

TEST(ApplicationTitle, FollowsTheFileNameRule) {
  for (const TitleCase& c : kTitleCases) {
    EXPECT_EQ(DeriveApplicationTitle(QString::fromUtf8(c.programFile)), QString::fromUtf8(c.title))
        << c.why;
  }
}

TEST(ApplicationTitle, HasAtMost255Characters) {
  // The 300 capitals are cut to 255: the first A keeps its case and the other 254 are lowered.
  const QString title = DeriveApplicationTitle(QStringLiteral("/x/") + QString(300, u'A'));
  EXPECT_EQ(title, QStringLiteral("A") + QString(254, u'a'));
  // A character outside the BMP counts once and is never split.
  const QString wide =
      DeriveApplicationTitle(QStringLiteral("/x/") + QString::fromUtf8("\U0001D400").repeated(300));
  // In a QString each of these characters is a surrogate pair, so 255 of them take 510 UTF-16
  // units and the limit counts characters, not units.
  EXPECT_EQ(wide, QString::fromUtf8("\U0001D400").repeated(255));
}

}  // namespace
}  // namespace solar
