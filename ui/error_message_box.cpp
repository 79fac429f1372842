#include "ui/error_message_box.h"

#include "ui/application_title.h"
#include "ui/stop_box.h"

namespace solar {

QString ErrorBoxText(const QString& message) {
  // Code order is the whole rule: every non-ASCII character, whatever it is, sorts after
  // "." and so gets the full stop too.
  if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
  return message;
}

void ErrorMessageBox(const QString& message) {
  ShowStopBox(ApplicationTitle(), ErrorBoxText(message));
}

}  // namespace solar
