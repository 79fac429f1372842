/*
 * Builds the settings dialog's fields row by row in a grid, fills them from a RunSettings, and on
 * OK reads them back into a fresh RunSettings, checks it, and only then stores and emits it. The
 * constructor's order matters: createFields installs the vertical layout that createButtons
 * appends to through layout(), and showSettings needs every widget to exist. A field that is not a
 * number, or settings that break a rule, show in the error box and keep the dialog open.
 */
#include "ui/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <exception>
#include <string>

#include "measure/number_text.h"
#include "ui/error_message_box.h"
#include "ui/window_fonts.h"

namespace solar {
namespace {

QString FromBytes(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// The field's number; on a text that is not a number the field takes the focus with its
/// text selected, so that the user sees which one the box means.
double Read(QLineEdit* field) {
  // The same exception is rethrown, so accept's catch shows its message; the focus moves first,
  // and fields after the first bad one are never read.
  try {
    return ParseReal(field->text().toStdString());
  } catch (...) {
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    throw;
  }
}

}  // namespace

SettingsDialog::SettingsDialog(const RunSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setObjectName(QStringLiteral("SettingsDialog"));
  setWindowTitle(QStringLiteral("設定"));
  setFont(PixelFont(kGothicFace, 12));
  createFields();
  createButtons();
  showSettings(settings_);
}

void SettingsDialog::createFields() {
  grid_ = new QGridLayout;
  EditN = addField(0, "理想係数 n", "EditN", "");
  EditT = addField(1, "温度 T", "EditT", "K");
  EditPin = addField(2, "入射光の電力密度 Pin", "EditPin", "W/cm^2");
  EditStart = addField(3, "掃引の開始電圧", "EditStart", "V");
  EditEnd = addField(4, "掃引の終了電圧", "EditEnd", "V");
  EditStep = addField(5, "掃引の電圧刻み", "EditStep", "V");

  // k and q are offered only as the two sets that mean something: the program's five
  // digits, with which every listing so far was made, or the exact SI values.
  const QString si =
      QStringLiteral("k と q に SI の厳密値を使う (k %1 J/K, q %2 C)")
          .arg(FromBytes(FormatReal(kExactBoltzmann)), FromBytes(FormatReal(kExactCharge)));
  CheckSi = new QCheckBox(si, this);
  CheckSi->setObjectName(QStringLiteral("CheckSi"));
  grid_->addWidget(CheckSi, 6, 0, 1, 3);

  // In the order of Solver: the index is the enumerator.
  ComboSolver = new QComboBox(this);
  ComboSolver->setObjectName(QStringLiteral("ComboSolver"));
  ComboSolver->addItem(QStringLiteral("ステップ探索 (これまでの一覧と同じ値)"));
  ComboSolver->addItem(QStringLiteral("厳密解 (モデルの方程式の根)"));
  auto* solverLabel = new QLabel(QStringLiteral("解法"), this);
  solverLabel->setBuddy(ComboSolver);
  grid_->addWidget(solverLabel, 7, 0);
  grid_->addWidget(ComboSolver, 7, 1, 1, 2);

  // In the order of DiodeModel: the index is the enumerator.
  ComboModel = new QComboBox(this);
  ComboModel->setObjectName(QStringLiteral("ComboModel"));
  ComboModel->addItem(QStringLiteral("単一ダイオード"));
  ComboModel->addItem(QStringLiteral("二ダイオード"));
  auto* modelLabel = new QLabel(QStringLiteral("モデル"), this);
  modelLabel->setBuddy(ComboModel);
  grid_->addWidget(modelLabel, 8, 0);
  grid_->addWidget(ComboModel, 8, 1, 1, 2);
  EditJo2 = addField(9, "第二ダイオードの飽和電流密度 Jo2", "EditJo2", "A/cm^2");
  EditN2 = addField(10, "第二ダイオードの理想係数 n2", "EditN2", "");
  // activated fires only on the user's choice, not on setCurrentIndex, so filling the fields in
  // showSettings never forces the solver; going back to one diode leaves the solver as it is.
  connect(ComboModel, &QComboBox::activated, this, [this](int index) {
    // The stepping search's band is the single diode's: two diodes are solved exactly.
    if (index == 1) ComboSolver->setCurrentIndex(1);
    showModel(index);
  });

  // Constructed with this, it becomes the dialog's layout; createButtons reaches it through
  // layout(), so createFields must run first.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid_);
}

QLineEdit* SettingsDialog::addField(int row, const char* name, const char* objectName,
                                    const char* unit) {
  auto* field = new QLineEdit(this);
  field->setObjectName(QString::fromLatin1(objectName));
  auto* label = new QLabel(QString::fromUtf8(name), this);
  label->setBuddy(field);
  grid_->addWidget(label, row, 0);
  grid_->addWidget(field, row, 1);
  // An empty unit still gets a label, keeping column 2 filled in every row.
  grid_->addWidget(new QLabel(QString::fromUtf8(unit), this), row, 2);
  return field;
}

void SettingsDialog::createButtons() {
  auto* buttons = new QDialogButtonBox(
      QDialogButtonBox::RestoreDefaults | QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ButtonDefaults = buttons->button(QDialogButtonBox::RestoreDefaults);
  ButtonOk = buttons->button(QDialogButtonBox::Ok);
  ButtonCancel = buttons->button(QDialogButtonBox::Cancel);
  ButtonDefaults->setText(QStringLiteral("初期値に戻す"));
  ButtonOk->setText(QStringLiteral("OK"));
  ButtonCancel->setText(QStringLiteral("キャンセル"));
  connect(ButtonDefaults, &QPushButton::clicked, this, &SettingsDialog::restoreDefaults);
  // The RestoreDefaults button has the reset role and emits neither accepted nor rejected, so only
  // its own clicked connection acts on it.
  connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
  layout()->addWidget(buttons);
}

void SettingsDialog::showSettings(const RunSettings& settings) {
  const ModelConstants& c = settings.constants;
  const SweepRange& s = settings.sweep;
  const std::pair<QLineEdit*, double> fields[] = {{EditN, c.n},     {EditT, c.T},
                                                  {EditPin, c.Pin}, {EditStart, s.start},
                                                  {EditEnd, s.end}, {EditStep, s.step}};
  for (const auto& [field, value] : fields) field->setText(FromBytes(FormatReal(value)));
  // The box is checked only when the constants already hold the exact SI values.
  CheckSi->setChecked(c.UsesExactSiValues());
  ComboSolver->setCurrentIndex(settings.solver == Solver::Exact ? 1 : 0);
  EditJo2->setText(FromBytes(FormatReal(settings.secondDiode.Jo2)));
  EditN2->setText(FromBytes(FormatReal(settings.secondDiode.n2)));
  ComboModel->setCurrentIndex(settings.model == DiodeModel::Double ? 1 : 0);
  // Called directly because setCurrentIndex does not emit activated, the only signal connected to
  // showModel.
  showModel(ComboModel->currentIndex());
}

void SettingsDialog::showModel(int index) {
  EditJo2->setEnabled(index == 1);
  EditN2->setEnabled(index == 1);
}

void SettingsDialog::restoreDefaults() {
  // Only the fields change; settings_ keeps what the dialog opened with, so Cancel afterwards
  // changes nothing.
  showSettings(RunSettings{});
}

void SettingsDialog::accept() {
  try {
    // Starting from the defaults means any setting not read keeps its default: k and q when
    // CheckSi is off, and the second diode in the single-diode model.
    RunSettings s;
    s.constants.n = Read(EditN);
    s.constants.T = Read(EditT);
    s.constants.Pin = Read(EditPin);
    if (CheckSi->isChecked()) s.constants = WithExactSiValues(s.constants);
    s.sweep.start = Read(EditStart);
    s.sweep.end = Read(EditEnd);
    s.sweep.step = Read(EditStep);
    s.solver = ComboSolver->currentIndex() == 1 ? Solver::Exact : Solver::Stepping;
    // A single-diode run keeps no second diode: its settings stay the defaults'.
    if (ComboModel->currentIndex() == 1) {
      s.model = DiodeModel::Double;
      s.secondDiode.Jo2 = Read(EditJo2);
      s.secondDiode.n2 = Read(EditN2);
    }
    // settings_ is assigned only after this check passes, so a failed OK leaves the settings the
    // dialog had.
    CheckRunSettings(s);
    settings_ = s;
  } catch (const std::exception& error) {
    ErrorMessageBox(ErrorMessageOf(error));
    return;
  }
  // The dialog closes first, then the signal carries the stored settings, which Settings() returns
  // from then on.
  QDialog::accept();
  emit settingsAccepted(settings_);
}

}  // namespace solar
