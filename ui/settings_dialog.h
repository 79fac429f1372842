#pragma once

#include <QDialog>

#include "core/run_settings.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;

namespace solar {

/// The "設定…" dialog: the model's constants n, T and Pin, the choice of the exact SI values
/// for k and q, the sweep's start, end and step, the solver, and the model (one diode, or
/// two with the second's Jo2 and n2, solved exactly), for the runs of this session. The
/// fields read and write numbers as the parameter fields do, with the locale's separator.
/// OK keeps the dialog open while a field is not a number or a setting breaks its rule,
/// and shows why in the error box.
class SettingsDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit SettingsDialog(const RunSettings& settings, QWidget* parent = nullptr);

  /// The settings the dialog was opened with, or those accepted.
  const RunSettings& Settings() const { return settings_; }

  QLineEdit *EditN, *EditT, *EditPin, *EditStart, *EditEnd, *EditStep;
  QCheckBox* CheckSi;
  /// The solver: item 0 the stepping search (the default), item 1 the exact root.
  QComboBox* ComboSolver;
  /// The model: item 0 the single-diode model (the default), item 1 the double-diode model,
  /// whose fields EditJo2 and EditN2 are enabled only then; choosing it chooses the exact
  /// solver.
  QComboBox* ComboModel;
  QLineEdit *EditJo2, *EditN2;
  QPushButton *ButtonDefaults, *ButtonOk, *ButtonCancel;

 signals:
  void settingsAccepted(const solar::RunSettings& settings);

 public slots:
  void accept() override;
  /// Fills the fields with the defaults; they take effect with OK.
  void restoreDefaults();

 private:
  void createFields();
  void createButtons();
  QLineEdit* addField(int row, const char* name, const char* objectName, const char* unit);
  void showSettings(const RunSettings& settings);
  void showModel(int index);

  RunSettings settings_;
  QGridLayout* grid_ = nullptr;
};

}  // namespace solar
