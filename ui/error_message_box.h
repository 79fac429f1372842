#pragma once

#include <QString>
#include <exception>

namespace solar {

/// The text the error box shows for a message: "." appended when the message is not empty
/// and its last character's code is above that of "." (0x2E). A message ending in ".",
/// ")", a space or any other sign below "." stays as it is; one ending in a letter, a
/// digit or any non-ASCII character gets the ".".
QString ErrorBoxText(const QString& message);

/// Shows an error's message modally: the stop box captioned ApplicationTitle().
void ErrorMessageBox(const QString& message);
/// The same with `details` behind the box's "Show Details..." button.
void ErrorMessageBox(const QString& message, const QString& details);

/// What the box says when memory runs out during a run or at start-up.
inline constexpr char kOutOfMemoryMessage[] = "メモリが足りません";  // UTF-8

/// The message an exception shows: a solar::Error's own text, kOutOfMemoryMessage for
/// std::bad_alloc, and what() for anything else.
QString ErrorMessageOf(const std::exception& error);

/// Shows an exception in the error box: a curve reader's or the fit's error in Japanese, its
/// English original in the box's details; any other as ErrorMessageOf gives it, without
/// details.
void ShowErrorOf(const std::exception& error);

/// Does what a menu entry asks; an error it raises ends it and is shown in the error box, as
/// a run's errors are. No exception may leave a slot: Qt's event dispatch cannot pass it on.
template <typename Action>
void ShowingErrors(Action&& action) {
  try {
    action();
  } catch (const std::exception& error) {
    ShowErrorOf(error);
  }
}

}  // namespace solar
