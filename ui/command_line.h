#pragma once

class QCoreApplication;

namespace solar {

/// Whether the command line asks only for the help or the version text (-h, --help,
/// --help-all, -v, --version before any "--"), which the program answers without a window
/// system, so that they work without a display.
bool AsksForHelpOrVersion(int argc, const char* const* argv);

/// The program's options: --help and --version, which print their text and end the
/// program with status 0, and no others; anything else on the command line ends it with
/// a message and status 1. Qt's own options (-platform, -style …) are taken by
/// QApplication before. Returns when the window is to be shown.
void ProcessCommandLine(const QCoreApplication& application);

}  // namespace solar
