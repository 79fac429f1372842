#pragma once

#include <QIcon>
#include <QImage>

namespace solar {

/// The program's one icon, 32 × 32 pixels, for the window and the task bar.
QIcon ApplicationIcon();

/// The same picture as an image, which needs no window system: the installed icon files
/// are made from it.
QImage ApplicationIconImage();

}  // namespace solar
