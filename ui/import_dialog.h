#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "curve/curve_read_options.h"
#include "curve/measured_curve.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace solar {

/// The start of a file as the import dialog previews it: at most kPreviewBytes, cut at the
/// last whole line, so that a file of a million points opens its dialog at once.
struct FilePreview {
  static constexpr std::size_t kPreviewBytes = 1 << 20;
  std::string text;       ///< whole lines only
  bool whole = true;      ///< false when the file goes on past `text`
  std::string openError;  ///< why the file could not be read, empty when it could
};
FilePreview ReadFilePreview(const std::string& path);

/// What makes two files "of the same form" for the choices offered again: this program's
/// listing, or the separator, decimal separator and header of a table.
std::string CurveFormOf(const MeasuredCurve& curve);

/// "測定データの読み込み": the file's first lines, the first points read, and each of the
/// reader's choices, detected or changed. Its default button takes the choices shown, so a
/// file the reader understands opens with Enter.
class ImportDialog : public QDialog {
  Q_OBJECT

 public:
  /// `base` holds what the window always tells the reader (the listing separator, S);
  /// `recalled` the choices last taken for a file of the form this one has, if any.
  using Recall = std::function<std::optional<CurveReadOptions>(const std::string& form)>;
  ImportDialog(const QString& fileName, const std::string& path, const CurveReadOptions& base,
               const Recall& recall, QWidget* parent = nullptr);

  /// The options the choices shown make, `base` included.
  CurveReadOptions Options() const;
  /// The form of the file as detected without any choice forced.
  const std::string& Form() const { return form_; }
  /// The curve the preview read with the choices shown, if it could be read.
  const std::optional<MeasuredCurve>& Preview() const { return preview_; }
  /// The batch command's options for the choices shown, as one line.
  QString BatchOptionsText() const;

  QComboBox* separatorBox = nullptr;
  QComboBox* decimalBox = nullptr;
  QComboBox* voltageBox = nullptr;
  QComboBox* currentBox = nullptr;
  QComboBox* unitBox = nullptr;
  QComboBox* signBox = nullptr;
  QComboBox* darkBox = nullptr;
  QComboBox* runBox = nullptr;
  QLabel* countLabel = nullptr;
  QLabel* warningLabel = nullptr;
  QLabel* unitWarning = nullptr;
  QPushButton* unitSwitch = nullptr;  ///< sets the unit the values suggest
  QLabel* batchLabel = nullptr;
  QPlainTextEdit* linesView = nullptr;
  QTableWidget* pointsTable = nullptr;

 signals:
  void importAccepted(const solar::CurveReadOptions& options, const std::string& form);

 private:
  /// `refused`: the reader refused the file as it is, and detected nothing.
  void fillChoices(const MeasuredCurve& detected, bool refused);
  void selectRecalled(const CurveReadOptions& options);
  void update();

  std::string path_;
  FilePreview file_;
  CurveReadOptions base_;
  std::string form_;
  std::optional<MeasuredCurve> preview_;
  std::optional<CurrentUnit> likelyUnit_;
  bool filling_ = false;
};

}  // namespace solar
