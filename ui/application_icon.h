#pragma once

#include <QIcon>

namespace solar {

/// The program's one icon, 32 × 32 pixels, for the window and the task bar.
QIcon ApplicationIcon();

}  // namespace solar
