#pragma once

#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace solar {

/// Where the user chose to save, and the filter chosen with it; an empty name when the
/// dialog was cancelled.
struct SaveFileChoice {
  QString fileName;
  QString selectedFilter;
};

/// Asks for the name of a file to save, starting in the current directory with `suggested`
/// as the name. `filters` in QFileDialog's form ("PNG 画像 (*.png);;SVG 画像 (*.svg)"); the
/// first is chosen at first. A name typed without a suffix gets the chosen filter's, and
/// replacing an existing file is confirmed. Every save dialog of the program goes through
/// here.
SaveFileChoice AskSaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                               const QString& filters);

using SaveFileDialog = std::function<SaveFileChoice(
    QWidget* parent, const QString& caption, const QString& suggested, const QString& filters)>;

/// Replaces the dialog AskSaveFileName shows, so that tests can answer it instead of a
/// user; an empty dialog restores the real one. Returns the previous one.
SaveFileDialog SetSaveFileDialog(SaveFileDialog dialog);

/// The name with "." and the suffix appended, unless it ends with that suffix already (in
/// any case).
QString WithSuffix(const QString& fileName, const QString& suffix);

/// The file system's bytes for a file name the user chose.
std::string LocalFileName(const QString& fileName);

}  // namespace solar
