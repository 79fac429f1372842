#include "ui/fit_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QVBoxLayout>
#include <string>
#include <utility>

#include "measure/number_text.h"
#include "ui/japanese_message.h"
#include "ui/residual_plot.h"
#include "ui/short_number_text.h"
#include "ui/window_fonts.h"

namespace solar {
namespace {

QString FromBytes(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Text(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// The settings' n text always has "."; shown, it takes the window's separator as the
// settings dialog's fields do.
QString WithSharedSeparator(std::string text) {
  for (char& c : text) {
    if (c == '.') c = DecimalSeparator();
  }
  return FromBytes(text);
}

QString NoteOf(const FittedParameter& parameter) {
  if (parameter.fixed) return Text("固定");
  switch (parameter.bound) {
    case FitBound::Zero:
      return Text("下限 0 にあります");
    case FitBound::Infinity:
      return Text("無限大: 曲線にシャントが見えません");
    case FitBound::None:
      break;
  }
  return {};
}

}  // namespace

FitDialog::FitDialog(const MeasuredCurve& curve, const CellFit& fit, FittedCellTexts texts,
                     RunSettings settings, const std::string& settingsNote, QWidget* parent,
                     std::optional<ResidualDots> dots)
    : QDialog(parent), texts_(std::move(texts)), settings_(std::move(settings)) {
  setObjectName(QStringLiteral("FitDialog"));
  setWindowTitle(QStringLiteral("フィットの結果"));
  setFont(PixelFont(kGothicFace, 12));
  auto* layout = new QVBoxLayout(this);
  createParameters(fit);
  createSummary(curve, fit);
  Residuals = new ResidualPlot(this);
  Residuals->SetResiduals(dots ? std::move(*dots) : ResidualDotsOf(curve.points, fit.residuals));
  layout->addWidget(Residuals, 1);
  createNotes(curve, fit, settingsNote);
  createButtons();
}

void FitDialog::createParameters(const CellFit& fit) {
  grid_ = new QGridLayout;
  grid_->setHorizontalSpacing(12);
  const QString rsh = fit.Rsh.bound == FitBound::Infinity ? Text("∞") : FromBytes(texts_.Rsh);
  addRow(0, "S", fit.S, FromBytes(texts_.S), "cm^2");
  addRow(1, "Jo", fit.Jo, FromBytes(texts_.Jo), "A/cm^2");
  addRow(2, "Jph", fit.Jph, FromBytes(texts_.Jph), "A/cm^2");
  addRow(3, "Rs", fit.Rs, FromBytes(texts_.Rs), "Ω");
  addRow(4, "Rsh", fit.Rsh, rsh, "Ω");
  addRow(5, "n", fit.n, WithSharedSeparator(texts_.n), "");
  qobject_cast<QVBoxLayout*>(layout())->addLayout(grid_);
}

void FitDialog::addRow(int row, const char* name, const FittedParameter& parameter,
                       const QString& value, const char* unit) {
  const QString suffix = QString::fromLatin1(name);
  const QString error =
      parameter.stdError ? Text("± ") + ShortNumberText(*parameter.stdError) : QStringLiteral("—");
  const std::pair<QString, QString> cells[] = {{QStringLiteral("Name"), suffix},
                                               {QStringLiteral("Value"), value},
                                               {QStringLiteral("Error"), error},
                                               {QStringLiteral("Unit"), Text(unit)},
                                               {QStringLiteral("Note"), NoteOf(parameter)}};
  int column = 0;
  for (const auto& [kind, text] : cells) {
    auto* label = new QLabel(text, this);
    label->setObjectName(kind + suffix);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid_->addWidget(label, row, column++);
  }
}

void FitDialog::createSummary(const MeasuredCurve& curve, const CellFit& fit) {
  const QString sign = curve.sign == CurrentSign::Generator ? Text("発電が正") : Text("発電が負");
  const QString how = curve.signDetected ? Text("データから判定") : Text("指定");
  const QStringList lines = {
      Text("RMSE: %1 A").arg(ShortNumberText(fit.rmse)),
      Text("最大残差: %1 A (%2 V)")
          .arg(ShortNumberText(fit.maxResidual.I), FromBytes(FormatReal(fit.maxResidual.V))),
      Text("%1 点、反復 %2 回、評価 %3 回")
          .arg(fit.points)
          .arg(fit.iterations)
          .arg(fit.evaluations),
      Text("ファイルの電流の向き: %1 (%2)").arg(sign, how),
  };
  auto* summary = new QLabel(lines.join(u'\n'), this);
  summary->setObjectName(QStringLiteral("Summary"));
  summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout()->addWidget(summary);
}

void FitDialog::createNotes(const MeasuredCurve& curve, const CellFit& fit,
                            const std::string& settingsNote) {
  QStringList lines;
  if (texts_.shuntStandIn) {
    lines
        << Text(
               "Rsh は無限大です。欄には、どの測定点でもシャント電流が無視できる値 %1 Ω を入れます")
               .arg(FromBytes(texts_.Rsh));
  }
  if (const SweepRange& sweep = settings_.sweep; !(sweep == SweepRange{})) {
    lines << Text("測定の掃引: %1 V から %2 V まで %3 V 刻み")
                 .arg(FromBytes(FormatReal(sweep.start)), FromBytes(FormatReal(sweep.end)),
                      FromBytes(FormatReal(sweep.step)));
  }
  if (!settingsNote.empty()) lines << FromBytes(settingsNote);
  QStringList warnings;
  for (const std::string& warning : curve.warnings) warnings << FromBytes(warning);
  for (const std::string& warning : fit.warnings) warnings << FromBytes(warning);
  const JapaneseMessages shown = JapaneseMessagesOf(warnings);
  lines << shown.japanese;
  Notes = new QLabel(lines.join(u'\n'), this);
  Notes->setToolTip(shown.originals);
  Notes->setObjectName(QStringLiteral("Notes"));
  Notes->setWordWrap(true);
  QPalette palette = Notes->palette();
  palette.setColor(QPalette::WindowText, Qt::darkRed);
  Notes->setPalette(palette);
  Notes->setVisible(!lines.isEmpty());
  layout()->addWidget(Notes);
}

void FitDialog::createButtons() {
  auto* buttons = new QDialogButtonBox(this);
  ButtonApply = buttons->addButton(Text("パラメータを欄に入れる"), QDialogButtonBox::AcceptRole);
  ButtonClose = buttons->addButton(Text("閉じる"), QDialogButtonBox::RejectRole);
  ButtonApply->setObjectName(QStringLiteral("ButtonApply"));
  ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
  // Enter takes the fitted cell, whatever the dialog's first focus would have been.
  ButtonApply->setDefault(true);
  ButtonApply->setFocus(Qt::OtherFocusReason);
  connect(ButtonApply, &QPushButton::clicked, this, &FitDialog::apply);
  connect(ButtonClose, &QPushButton::clicked, this, &FitDialog::reject);
  layout()->addWidget(buttons);
}

void FitDialog::apply() {
  accept();
  emit fitApplied(texts_, settings_);
}

}  // namespace solar
