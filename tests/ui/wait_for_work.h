#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include "ui/background_work.h"
#include "ui/main_form.h"

namespace solar::test {

/// Lets the window's event loop run until the reading or fit it started off its thread has
/// been shown (or failed), as a user waits for it.
inline void WaitForWork(TForm1& form) {
  while (form.Work().Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QCoreApplication::processEvents();
}

}  // namespace solar::test
