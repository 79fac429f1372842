/*
 * Two steps of start-up: AsksForHelpOrVersion scans the raw argv before any application object
 * exists, and ProcessCommandLine parses it with QCommandLineParser once one does, answering --help
 * and --version and rejecting any positional argument.
 */
#include "ui/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "measure/version.h"

namespace solar {

bool AsksForHelpOrVersion(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Whatever follows "--" is an argument, not an option, so "-- --help" answers false here and
    // is then rejected by ProcessCommandLine with status 1.
    if (arg == "--") return false;
    if (arg == "-h" || arg == "--help" || arg == "--help-all" || arg == "-v" ||
        arg == "--version") {
      return true;
    }
  }
  return false;
}

void ProcessCommandLine(const QCoreApplication& application) {
  // Set before process(), which prints this text for --version and exits.
  QCoreApplication::setApplicationVersion(
      QString::fromUtf8(kSolarIvVersion.data(), static_cast<qsizetype>(kSolarIvVersion.size())));
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Simulates the I-V characteristic of an illuminated solar cell with the\n"
                     "single-diode model, in a window. Every run's points are listed, plotted\n"
                     "and saved to Memo.txt in the current directory."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.process(application);
  if (!parser.positionalArguments().isEmpty()) {
    // As process() reports an unknown option: the message, then the exit status 1.
    std::fprintf(stderr, "%s: takes no arguments: %s\n",
                 qPrintable(QCoreApplication::applicationName()),
                 qPrintable(parser.positionalArguments().join(u' ')));
    // Reached only for leftovers after process() has accepted all options, e.g. "solar-iv x y"
    // prints "takes no arguments: x y".
    std::exit(1);
  }
}

}  // namespace solar
