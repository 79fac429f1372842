#include "ui/error_message_box.h"

#include <new>

#include "ui/application_title.h"
#include "ui/stop_box.h"

namespace solar {

QString ErrorBoxText(const QString& message) {
  // Code order is the whole rule: every non-ASCII character, whatever it is, sorts after
  // "." and so gets the full stop too.
  if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
  return message;
}

QString ErrorMessageOf(const std::exception& error) {
  // std::bad_alloc's own text is an English class name, not a message for the user.
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    return QString::fromUtf8(kOutOfMemoryMessage);
  }
  return QString::fromUtf8(error.what());
}

void ErrorMessageBox(const QString& message) {
  ShowStopBox(ApplicationTitle(), ErrorBoxText(message));
}

}  // namespace solar
