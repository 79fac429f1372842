/*
 * Builds the program's icon from one XPM table held in the code, so no image file has to be
 * shipped. The first string is the XPM header: width, height, colour count and characters per
 * pixel. The next six strings map each character to a colour, and the remaining 32 strings are the
 * pixel rows. Both functions decode the same table on each call.
 */
#include "ui/application_icon.h"

#include <QImage>
#include <QPixmap>

namespace solar {
namespace {

// A sun over a solar panel, 32 × 32 pixels in six colours (one of them transparent).
const char* const kIconXpm[] = {
    "32 32 6 1",
    "  c None",
    "k c #000000",
    "b c #1a3a8a",
    "c c #8fb8e8",
    "y c #ffd800",
    "o c #ff8c00",
    "          o                     ",
    "     o         o                ",
    "      o  ooo  o                 ",
    "       ooyyyoo                  ",
    "       oyyyyyo                  ",
    "      oyyyyyyyo                 ",
    "   oo oyyyyyyyo oo              ",
    "      oyyyyyyyo                 ",
    "       oyyyyyo                  ",
    "       ooyyyoo                  ",
    "      o  ooo  o                 ",
    "     o         o                ",
    "    kkkkkkkkkkkkkkkkkkkkkkkkkk  ",
    "    kbbbbbcbbbbbcbbbbbcbbbbbck  ",
    "    kbbbbbcbbbbbcbbbbbcbbbbbck  ",
    "    kbbbbbcbbbbbcbbbbbcbbbbbck  ",
    "    kbbbbbcbbbbbcbbbbbcbbbbbck  ",
    "    kbbbbbcbbbbbcbbbbbcbbbbbck  ",
    "    kcccccccccccccccccccccccck  ",
    "    kbbbbbcbbbbbcbbbbbcbbbbbck  ",
    "    kbbbbbcbbbbbcbbbbbcbbbbbck  ",
    "    kbbbbbcbbbbbcbbbbbcbbbbbck  ",
    "    kbbbbbcbbbbbcbbbbbcbbbbbck  ",
    "    kbbbbbcbbbbbcbbbbbcbbbbbck  ",
    "    kcccccccccccccccccccccccck  ",
    "    kbbbbbcbbbbbcbbbbbcbbbbbck  ",
    "    kbbbbbcbbbbbcbbbbbcbbbbbck  ",
    "    kbbbbbcbbbbbcbbbbbcbbbbbck  ",
    "    kbbbbbcbbbbbcbbbbbcbbbbbck  ",
    "    kbbbbbcbbbbbcbbbbbcbbbbbck  ",
    "    kkkkkkkkkkkkkkkkkkkkkkkkkk  ",
    "                                ",
};

}  // namespace

// QPixmap needs a GUI application to exist, so this form is for use once the window system is up.
QIcon ApplicationIcon() {
  return QIcon(QPixmap(kIconXpm));
}

QImage ApplicationIconImage() {
  return QImage(kIconXpm);
}

}  // namespace solar
