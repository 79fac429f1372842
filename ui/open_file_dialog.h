#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace solar {

/// Asks for the name of an existing file to open, starting in the current directory.
/// `filters` in QFileDialog's form; the first is chosen at first. Returns an empty name
/// when the dialog was cancelled. A full path typed into the name field and Enter opens
/// that file whatever the filter, as in every Qt file dialog.
QString AskOpenFileName(QWidget* parent, const QString& caption, const QString& filters);

using OpenFileDialog =
    std::function<QString(QWidget* parent, const QString& caption, const QString& filters)>;

/// Replaces the dialog AskOpenFileName shows, so that tests can answer it instead of a
/// user; an empty dialog restores the real one. Returns the previous one.
OpenFileDialog SetOpenFileDialog(OpenFileDialog dialog);

}  // namespace solar
