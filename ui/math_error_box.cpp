/*
 * Shows a math-error report in a stop box, reading the text as UTF-8 up to its view's length
 * rather than to a null.
 */
#include "ui/math_error_box.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

#include "ui/stop_box.h"

namespace solar {

void MathErrorBox::Show(std::string_view text) {
  ShowStopBox(QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
              QString::fromUtf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size()))));
}

}  // namespace solar
