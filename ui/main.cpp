// The program's entry routine: the window and its event loop under one error guard.

#include <QApplication>
#include <QCoreApplication>
#include <exception>

#include "ui/application_icon.h"
#include "ui/command_line.h"
#include "ui/error_message_box.h"
#include "ui/main_form.h"
#include "ui/qt_translation.h"

int main(int argc, char* argv[]) {
  if (solar::AsksForHelpOrVersion(argc, argv)) {
    const QCoreApplication application(argc, argv);
    solar::ProcessCommandLine(application);  // prints the text and ends the program
  }
  QApplication application(argc, argv);
  solar::ProcessCommandLine(application);
  QApplication::setWindowIcon(solar::ApplicationIcon());
  solar::InstallQtTranslation();  // without it Qt's own texts stay English
  try {
    solar::TForm1 form;
    form.show();
    QApplication::exec();
  } catch (const std::exception& error) {
    solar::ErrorMessageBox(solar::ErrorMessageOf(error));
  }
  // Closing the window, or an error at start-up, ends the program the same way.
  return 0;
}
