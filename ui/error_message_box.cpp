#include "ui/error_message_box.h"

#include <new>
#include <optional>

#include "curve/measured_curve_reader.h"
#include "fit/cell_fit.h"
#include "ui/application_title.h"
#include "ui/japanese_message.h"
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

void ErrorMessageBox(const QString& message, const QString& details) {
  ShowStopBox(ApplicationTitle(), ErrorBoxText(message), details);
}

void ShowErrorOf(const std::exception& error) {
  const QString message = ErrorMessageOf(error);
  const bool english = dynamic_cast<const CurveReadError*>(&error) != nullptr ||
                       dynamic_cast<const FitError*>(&error) != nullptr;
  // A message no row knows is shown as it is, as every other box.
  if (const std::optional<QString> japanese = english ? JapaneseOf(message) : std::nullopt) {
    ErrorMessageBox(*japanese, message);
  } else {
    ErrorMessageBox(message);
  }
}

}  // namespace solar
