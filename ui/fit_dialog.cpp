/*
 * Builds the dialog for a single-diode fit: parameter grid, summary, an optional two-diode block,
 * measured-against-fitted figures, residual plot, notes and buttons, stacked in one QVBoxLayout in
 * the order the constructor calls them. Copies of the fit, the texts and the settings are kept, so
 * TableText rebuilds the same content as tab-separated text for the clipboard without reading the
 * labels back. The fitted-cell column of the figures shows dashes until SetFittedFigures fills it.
 * Apply closes the dialog with acceptance and hands the kept texts and settings on through
 * fitApplied.
 */
#include "ui/fit_dialog.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QString>
#include <QStringList>
#include <QVBoxLayout>
#include <string>
#include <utility>
#include <vector>

#include "measure/number_text.h"
#include "ui/japanese_message.h"
#include "ui/measured_figures.h"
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

// A fixed parameter is noted as fixed even when it also sits on a bound; a free one off its bounds
// gets an empty note.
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
                     std::optional<ResidualDots> dots, const DoubleDiodeFit* doubleFit)
    : QDialog(parent), texts_(std::move(texts)), settings_(std::move(settings)) {
  // The stored copy is only read for the table, which never uses residuals.
  fit_ = fit;
  // Swapping with an empty vector releases the residuals' memory, which clear() would keep; the
  // plot below takes them from the `fit` argument, not from fit_.
  std::vector<double>().swap(fit_.residuals);
  setObjectName(QStringLiteral("FitDialog"));
  setWindowTitle(QStringLiteral("フィットの結果"));
  setFont(PixelFont(kGothicFace, 12));
  // Constructed with `this`, the layout becomes the dialog's own, so the create* methods reach it
  // through layout() and their cast to QVBoxLayout holds; they must run after this line.
  auto* layout = new QVBoxLayout(this);
  createParameters(fit);
  createSummary(curve, fit);
  if (doubleFit != nullptr) createDoubleDiode(*doubleFit);
  createFigures(curve);
  Residuals = new ResidualPlot(this);
  // Ready-made dots are used when given; otherwise they are worked out from the curve's points and
  // the argument's residuals.
  Residuals->SetResiduals(dots ? std::move(*dots) : ResidualDotsOf(curve.points, fit.residuals));
  // Stretch 1 gives the plot all height the other rows leave over.
  layout->addWidget(Residuals, 1);
  createNotes(curve, fit, settingsNote);
  createButtons();
}

void FitDialog::createParameters(const CellFit& fit) {
  grid_ = new QGridLayout;
  grid_->setHorizontalSpacing(12);
  // At the infinite bound the cell shows ∞; texts_.Rsh still holds the finite number written into
  // the field, which createNotes explains.
  const QString rsh = fit.Rsh.bound == FitBound::Infinity ? Text("∞") : FromBytes(texts_.Rsh);
  addRow(0, "S", fit.S, FromBytes(texts_.S), "cm^2");
  addRow(1, "Jo", fit.Jo, FromBytes(texts_.Jo), "A/cm^2");
  addRow(2, "Jph", fit.Jph, FromBytes(texts_.Jph), "A/cm^2");
  addRow(3, "Rs", fit.Rs, FromBytes(texts_.Rs), "Ω");
  addRow(4, "Rsh", fit.Rsh, rsh, "Ω");
  // Only n's text goes through the separator swap; the other texts go as they are.
  addRow(5, "n", fit.n, WithSharedSeparator(texts_.n), "");
  qobject_cast<QVBoxLayout*>(layout())->addLayout(grid_);
}

void FitDialog::addRow(int row, const char* name, const FittedParameter& parameter,
                       const QString& value, const char* unit) {
  // The single fit's grid uses no prefix, so its labels are named e.g. "ValueRsh", against
  // "DoubleValueRsh" in the two-diode grid.
  addRow(grid_, QString(), row, name, parameter, value, unit, NoteOf(parameter));
}

void FitDialog::addRow(QGridLayout* grid, const QString& prefix, int row, const char* name,
                       const FittedParameter& parameter, const QString& value, const char* unit,
                       const QString& note) {
  const QString suffix = QString::fromLatin1(name);
  // A parameter without a standard error shows an em dash in this column.
  const QString error =
      parameter.stdError ? Text("± ") + ShortNumberText(*parameter.stdError) : QStringLiteral("—");
  // To the digits the error supports; the whole text in the tooltip and the copy.
  const QString shown = parameter.stdError && parameter.bound == FitBound::None && !parameter.fixed
                            ? RoundedToError(parameter.value, *parameter.stdError)
                            : value;
  const std::pair<QString, QString> cells[] = {{QStringLiteral("Name"), suffix},
                                               {QStringLiteral("Value"), shown},
                                               {QStringLiteral("Error"), error},
                                               {QStringLiteral("Unit"), Text(unit)},
                                               {QStringLiteral("Note"), note}};
  int column = 0;
  for (const auto& [kind, text] : cells) {
    auto* label = new QLabel(text, this);
    // Each cell is named prefix + column + parameter, so every label in both grids has its own
    // name.
    label->setObjectName(prefix + kind + suffix);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The tooltip always holds the full value text, even when the cell shows it rounded.
    if (kind == QStringLiteral("Value")) label->setToolTip(value);
    grid->addWidget(label, row, column++);
  }
}

namespace {

struct DoubleRow {
  const char* name;
  // A pointer to member lets one table drive both the two-diode grid and the same rows in
  // TableText.
  const FittedParameter DoubleDiodeFit::*parameter;
  const char* unit;
};

constexpr DoubleRow kDoubleRows[] = {
    {"Jo", &DoubleDiodeFit::Jo, "A/cm^2"}, {"Jph", &DoubleDiodeFit::Jph, "A/cm^2"},
    {"Rs", &DoubleDiodeFit::Rs, "Ω"},      {"Rsh", &DoubleDiodeFit::Rsh, "Ω"},
    {"n", &DoubleDiodeFit::n, ""},         {"Jo2", &DoubleDiodeFit::Jo2, "A/cm^2"},
    {"n2", &DoubleDiodeFit::n2, ""},
};

QString DoubleValueText(const DoubleDiodeFit& fit, const DoubleRow& row) {
  const FittedParameter& p = fit.*row.parameter;
  // Only Rsh turns into ∞ at the infinite bound; any other parameter shows its number through
  // FormatReal.
  if (row.parameter == &DoubleDiodeFit::Rsh && p.bound == FitBound::Infinity) return Text("∞");
  return FromBytes(FormatReal(p.value));
}

QString DoubleNoteText(const DoubleDiodeFit& fit, const DoubleRow& row) {
  const FittedParameter& p = fit.*row.parameter;
  // An undetermined Jo2 gets this note in place of whatever NoteOf would give.
  if (row.parameter == &DoubleDiodeFit::Jo2 && fit.Jo2Undetermined) {
    return Text("誤差が値を超え、この測定点では決まりません");
  }
  return NoteOf(p);
}

}  // namespace

// Below the single fit's values, which stay as they are: the second model's parameters,
// its RMSE and whether its second diode is worth its parameters.
void FitDialog::createDoubleDiode(const DoubleDiodeFit& fit) {
  double_ = fit;
  // As with fit_, the kept copy drops its residuals, which TableText never reads.
  std::vector<double>().swap(double_->residuals);
  auto* title = new QLabel(Text("二ダイオードモデル"), this);
  title->setObjectName(QStringLiteral("DoubleTitle"));
  layout()->addWidget(title);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  int row = 0;
  for (const DoubleRow& r : kDoubleRows) {
    // The rows of this separate grid count from 0, under the single fit's grid.
    addRow(grid, QStringLiteral("Double"), row++, r.name, fit.*r.parameter, DoubleValueText(fit, r),
           r.unit, DoubleNoteText(fit, r));
  }
  qobject_cast<QVBoxLayout*>(layout())->addLayout(grid);
  const QStringList lines = {
      Text("RMSE: %1 A (単一ダイオード %2 A)")
          .arg(ShortNumberText(fit.comparison.rmseDouble),
               ShortNumberText(fit.comparison.rmseSingle)),
      Text("AIC: %1 (単一ダイオード %2)、BIC: %3 (単一ダイオード %4)")
          .arg(FromBytes(FormatReal(fit.comparison.aicDouble)),
               FromBytes(FormatReal(fit.comparison.aicSingle)),
               FromBytes(FormatReal(fit.comparison.bicDouble)),
               FromBytes(FormatReal(fit.comparison.bicSingle))),
      FromBytes(fit.comparison.sentence),
  };
  auto* summary = new QLabel(lines.join(u'\n'), this);
  summary->setObjectName(QStringLiteral("DoubleSummary"));
  summary->setWordWrap(true);
  summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout()->addWidget(summary);
}

void FitDialog::createSummary(const MeasuredCurve& curve, const CellFit& fit) {
  // The curve's sign convention, and whether it was read from the data or set by hand, so the user
  // can check how the file's current was taken.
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
  // Explains why the Rsh field gets a finite number although the grid shows ∞.
  if (texts_.shuntStandIn) {
    lines
        << Text(
               "Rsh は無限大です。欄には、どの測定点でもシャント電流が無視できる値 %1 Ω を入れます")
               .arg(FromBytes(texts_.Rsh));
  }
  // The sweep line appears only when the settings' range differs from a default-constructed
  // SweepRange.
  if (const SweepRange& sweep = settings_.sweep; !(sweep == SweepRange{})) {
    lines << Text("測定の掃引: %1 V から %2 V まで %3 V 刻み")
                 .arg(FromBytes(FormatReal(sweep.start)), FromBytes(FormatReal(sweep.end)),
                      FromBytes(FormatReal(sweep.step)));
  }
  if (!settingsNote.empty()) lines << FromBytes(settingsNote);
  QStringList warnings;
  for (const std::string& warning : curve.warnings) warnings << FromBytes(warning);
  for (const std::string& warning : fit.warnings) warnings << FromBytes(warning);
  // The curve's warnings, then the fit's, go through translation together; the English originals
  // go to the tooltip.
  const JapaneseMessages shown = JapaneseMessagesOf(warnings);
  lines << shown.japanese;
  Notes = new QLabel(lines.join(u'\n'), this);
  Notes->setToolTip(shown.originals);
  Notes->setObjectName(QStringLiteral("Notes"));
  Notes->setWordWrap(true);
  QPalette palette = Notes->palette();
  palette.setColor(QPalette::WindowText, Qt::darkRed);
  Notes->setPalette(palette);
  // With no shuntStandIn note, no sweep, no settings note and no warnings, the red notes label is
  // hidden.
  Notes->setVisible(!lines.isEmpty());
  layout()->addWidget(Notes);
}

namespace {

struct FigureRow {
  const char* id;    // the labels' object names follow it
  const char* name;  // UTF-8, as the result fields' labels
  const char* unit;
  MeasuredFigure MeasuredFigures::*measured;
  // The fitted value is read in the row's unit as it is, without `scale`.
  double ResultValues::*fitted;
  double scale;  // from the measured figure's unit to the row's
};

// Isc in mA as the result field shows it; the measured figure is in A.
constexpr FigureRow kFigureRows[] = {
    {"Isc", "Isc", "mA", &MeasuredFigures::Isc, &ResultValues::Isc, 1000},
    {"Voc", "Voc", "V", &MeasuredFigures::Voc, &ResultValues::Voc, 1},
    {"Pmax", "Pmax", "W", &MeasuredFigures::Pmax, &ResultValues::Pmax, 1},
    {"FF", "FF", "", &MeasuredFigures::FF, &ResultValues::FF, 1},
    {"Eta", "η", "％", &MeasuredFigures::Eta, &ResultValues::Eta, 1},
};

QString FigureText(const MeasuredFigure& figure, double scale) {
  if (!figure.known) return QStringLiteral("—");
  return FromBytes(FormatReal(figure.value * scale));
}

}  // namespace

// The measured curve's own figures beside the fitted cell's, so that a fit whose cell
// misses the curve's Voc or Pmax shows it at once.
void FitDialog::createFigures(const MeasuredCurve& curve) {
  // The measured figures take the fitted area and the settings' input power, so an efficiency from
  // the measured points still depends on the fit's S.
  measured_ = MeasuredFiguresOf(curve.points, fit_.S.value, settings_.constants.Pin);
  figures_ = new QGridLayout;
  figures_->setHorizontalSpacing(12);
  figures_->addWidget(new QLabel(Text("測定データ"), this), 0, 1);
  figures_->addWidget(new QLabel(Text("フィットしたセル"), this), 0, 2);
  int row = 1;
  for (const FigureRow& r : kFigureRows) {
    const QString name = Text(r.name);
    figures_->addWidget(new QLabel(name, this), row, 0);
    const MeasuredFigure& m = measured_.*r.measured;
    QString text = FigureText(m, r.scale);
    // A figure reached only by extrapolating past the measured points is marked as such.
    if (m.known && m.extrapolated) text += Text(" (外挿)");
    auto* measured = new QLabel(text, this);
    measured->setObjectName(QStringLiteral("Measured") + QString::fromLatin1(r.id));
    measured->setTextInteractionFlags(Qt::TextSelectableByMouse);
    figures_->addWidget(measured, row, 1);
    // A dash until SetFittedFigures puts the fitted cell's values in.
    auto* fitted = new QLabel(QStringLiteral("—"), this);
    fitted->setObjectName(QStringLiteral("Fitted") + QString::fromLatin1(r.id));
    fitted->setTextInteractionFlags(Qt::TextSelectableByMouse);
    figures_->addWidget(fitted, row, 2);
    figures_->addWidget(new QLabel(Text(r.unit), this), row, 3);
    ++row;
  }
  qobject_cast<QVBoxLayout*>(layout())->addLayout(figures_);
}

void FitDialog::SetFittedFigures(const ResultValues& values) {
  fitted_ = values;
  int row = 1;
  for (const FigureRow& r : kFigureRows) {
    // Rows from 1 and column 2 must match where createFigures put the fitted labels.
    if (auto* label = qobject_cast<QLabel*>(figures_->itemAtPosition(row, 2)->widget())) {
      // No scaling here: for Isc a measured 0.0345 A shows as 34.5 through scale 1000, while the
      // fitted value is written as given, already in mA.
      label->setText(FromBytes(FormatReal(values.*r.fitted)));
    }
    ++row;
  }
}

// One table per block, separated by empty lines: parameters, RMSE and largest residual, then the
// two-diode rows if present, then the figures, all with five tab-separated columns.
QString FitDialog::TableText() const {
  QStringList lines;
  lines << Text("パラメータ\t値\t標準誤差\t単位\t備考");
  struct Row {
    const char* name;
    const FittedParameter CellFit::*parameter;
    const std::string FittedCellTexts::*text;
    const char* unit;
  };
  const Row rows[] = {{"S", &CellFit::S, &FittedCellTexts::S, "cm^2"},
                      {"Jo", &CellFit::Jo, &FittedCellTexts::Jo, "A/cm^2"},
                      {"Jph", &CellFit::Jph, &FittedCellTexts::Jph, "A/cm^2"},
                      {"Rs", &CellFit::Rs, &FittedCellTexts::Rs, "Ω"},
                      {"Rsh", &CellFit::Rsh, &FittedCellTexts::Rsh, "Ω"},
                      {"n", &CellFit::n, &FittedCellTexts::n, ""}};
  for (const Row& r : rows) {
    const FittedParameter& p = fit_.*r.parameter;
    // Here any parameter at the infinite bound shows ∞, and values are the full texts, never
    // rounded to their errors.
    const QString value = p.bound == FitBound::Infinity ? Text("∞")
                          : r.parameter == &CellFit::n  ? WithSharedSeparator(texts_.*r.text)
                                                        : FromBytes(texts_.*r.text);
    // A missing error leaves the cell empty, where the dialog shows a dash.
    const QString error = p.stdError ? FromBytes(FormatReal(*p.stdError)) : QString();
    lines << QStringList{QString::fromLatin1(r.name), value, error, Text(r.unit), NoteOf(p)}.join(
        u'\t');
  }
  // Empty error and note cells keep this row at five columns, as the parameter rows.
  lines << Text("RMSE\t%1\t\tA\t").arg(FromBytes(FormatReal(fit_.rmse)));
  lines << Text("最大残差\t%1\t\tA\t%2 V")
               .arg(FromBytes(FormatReal(fit_.maxResidual.I)),
                    FromBytes(FormatReal(fit_.maxResidual.V)));
  if (double_) {
    lines << QString();
    lines << Text("二ダイオードモデル\t値\t標準誤差\t単位\t備考");
    for (const DoubleRow& r : kDoubleRows) {
      const FittedParameter& p = (*double_).*r.parameter;
      const QString error = p.stdError ? FromBytes(FormatReal(*p.stdError)) : QString();
      lines << QStringList{QString::fromLatin1(r.name), DoubleValueText(*double_, r), error,
                           Text(r.unit), DoubleNoteText(*double_, r)}
                   .join(u'\t');
    }
    lines << Text("RMSE\t%1\t\tA\t").arg(FromBytes(FormatReal(double_->rmse)));
    // The comparison sentence sits in the value column, with the other three cells empty.
    lines << Text("比較\t%1\t\t\t").arg(FromBytes(double_->comparison.sentence));
  }
  lines << QString();
  lines << Text("特性\t測定データ\tフィットしたセル\t単位\t備考");
  for (const FigureRow& r : kFigureRows) {
    const MeasuredFigure& m = measured_.*r.measured;
    const QString measured = m.known ? FromBytes(FormatReal(m.value * r.scale)) : QString();
    // Fitted cells stay empty until SetFittedFigures has stored values.
    const QString fitted = fitted_ ? FromBytes(FormatReal((*fitted_).*r.fitted)) : QString();
    lines << QStringList{Text(r.name), measured, fitted, Text(r.unit),
                         m.known && m.extrapolated ? Text("測定データは外挿") : QString()}
                 .join(u'\t');
  }
  // The trailing newline ends the last row as every other row is ended.
  return lines.join(u'\n') + u'\n';
}

void FitDialog::copyTable() {
  QGuiApplication::clipboard()->setText(TableText());
}

void FitDialog::createButtons() {
  auto* buttons = new QDialogButtonBox(this);
  ButtonCopy = buttons->addButton(Text("表をコピー"), QDialogButtonBox::ActionRole);
  ButtonCopy->setObjectName(QStringLiteral("ButtonCopy"));
  connect(ButtonCopy, &QPushButton::clicked, this, &FitDialog::copyTable);
  // The platform's Copy key sequence copies the same whole table as the button.
  auto* copy = new QShortcut(QKeySequence::Copy, this);
  connect(copy, &QShortcut::activated, this, &FitDialog::copyTable);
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
  // The dialog is accepted before the signal goes out; fitApplied carries the texts and settings
  // stored at construction, not anything read back from the labels.
  accept();
  emit fitApplied(texts_, settings_);
}

}  // namespace solar
