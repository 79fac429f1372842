/*
 * Previews a measured-curve file and lets the user override each choice the reader makes.
 * ReadFilePreview loads at most 1 MiB of whole lines. The constructor reads that text once with
 * only `base` to find the detected values, fills each box with a first "detected" entry and then
 * the fixed choices, and reapplies recalled choices for a file of the same form. After that, every
 * change of a box runs update(), which rereads the preview with Options() and refreshes the table,
 * warnings, unit suggestion and batch line. Accepting emits the options shown together with form_.
 */
#include "ui/import_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "curve/curve_option_names.h"
#include "curve/measured_curve_reader.h"
#include "ui/japanese_message.h"

namespace solar {

namespace {

// Only the first 20 preview lines and the first 20 points are shown. The count label still counts
// every point read from the preview text.
constexpr int kShownLines = 20;
constexpr int kShownPoints = 20;
// Options() leaves an option unset wherever a box's chosen data equals this value, so the reader
// then decides for itself.
constexpr int kDetected = -1;  // a box's first entry: the reader's own choice

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString SeparatorText(FieldSeparator separator) {
  switch (separator) {
    case FieldSeparator::Comma:
      return QStringLiteral(",");
    case FieldSeparator::Semicolon:
      return QStringLiteral(";");
    case FieldSeparator::Tab:
      return QStringLiteral("タブ");
    case FieldSeparator::Blanks:
      return QStringLiteral("空白");
  }
  return {};
}

QString UnitText(CurrentUnit unit) {
  switch (unit) {
    case CurrentUnit::Ampere:
      return QStringLiteral("A");
    case CurrentUnit::Milliampere:
      return QStringLiteral("mA");
    case CurrentUnit::AmperePerCm2:
      return QStringLiteral("A/cm²");
    case CurrentUnit::MilliamperePerCm2:
      return QStringLiteral("mA/cm²");
    case CurrentUnit::Microampere:
      return QStringLiteral("µA");
    case CurrentUnit::MicroamperePerCm2:
      return QStringLiteral("µA/cm²");
  }
  return {};
}

QString SignText(CurrentSign sign) {
  return sign == CurrentSign::Generator ? QStringLiteral("発電が正 (generator)")
                                        : QStringLiteral("負荷が正 (load)");
}

QString DarkText(bool dark) {
  return dark ? QStringLiteral("暗電流") : QStringLiteral("光照射");
}

// Reads the entry's integer data. The column boxes carry strings instead, and Options() reads them
// directly.
int Chosen(const QComboBox* box) {
  return box->currentData().toInt();
}

// Selects the entry whose data is `value`, the detected one when there is none.
void Select(QComboBox* box, const QVariant& value) {
  const int index = box->findData(value);
  // findData gives -1 for a value the box does not offer. Index 0 is then chosen, so a recalled
  // value missing from the box quietly falls back to the detected entry.
  box->setCurrentIndex(index < 0 ? 0 : index);
}

}  // namespace

FilePreview ReadFilePreview(const std::string& path) {
  FilePreview preview;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // When the open fails, text stays empty and whole stays true. update() then reports the error
    // instead of parsing.
    preview.openError = std::strerror(errno);
    return preview;
  }
  preview.text.resize(FilePreview::kPreviewBytes);
  in.read(preview.text.data(), static_cast<std::streamsize>(preview.text.size()));
  // The buffer is first sized to the limit, then shrunk to the byte count actually read, so a
  // short file keeps just its own bytes.
  preview.text.resize(static_cast<std::size_t>(in.gcount()));
  // Only bad() counts as failure. A short file that ends early is expected to hit end-of-file
  // while reading.
  if (in.bad()) {
    preview.openError = std::strerror(errno);
    preview.text.clear();
    return preview;
  }
  // A full buffer followed by more data means the file was cut. The text is trimmed after its last
  // newline so that a partial line is never parsed. With no newline in the first 1 MiB, the text
  // becomes empty.
  if (preview.text.size() == FilePreview::kPreviewBytes && in.peek() != EOF) {
    preview.whole = false;
    const auto end = preview.text.rfind('\n');
    preview.text.resize(end == std::string::npos ? 0 : end + 1);
  }
  return preview;
}

std::string CurveFormOf(const MeasuredCurve& curve) {
  if (curve.listing) return "listing";
  std::string form =
      std::string(FieldSeparatorName(curve.separator)) + ' ' + curve.decimalSeparator + '\n';
  for (const auto& column : curve.columns) form += column + '\n';
  return form;
}

ImportDialog::ImportDialog(const QString& fileName, const std::string& path,
                           const CurveReadOptions& base, const Recall& recall, QWidget* parent)
    : QDialog(parent), path_(path), file_(ReadFilePreview(path)), base_(base) {
  setWindowTitle(QStringLiteral("測定データの読み込み"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(fileName, this));

  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  linesView = new QPlainTextEdit(this);
  linesView->setObjectName(QStringLiteral("linesView"));
  linesView->setReadOnly(true);
  linesView->setLineWrapMode(QPlainTextEdit::NoWrap);
  linesView->setFont(fixed);
  linesView->setFocusPolicy(Qt::ClickFocus);  // Tab walks the choices, not the text
  {
    std::istringstream lines(file_.text);
    std::string line, shown;
    // Stops at 20 lines or at the end of the preview text, whichever comes first.
    for (int n = 0; n < kShownLines && std::getline(lines, line); ++n) shown += line + '\n';
    linesView->setPlainText(FromUtf8(shown));
  }
  linesView->setMinimumHeight(160);
  layout->addWidget(linesView);

  auto* middle = new QHBoxLayout;
  pointsTable = new QTableWidget(0, 2, this);
  pointsTable->setObjectName(QStringLiteral("pointsTable"));
  pointsTable->setHorizontalHeaderLabels({QStringLiteral("V [V]"), QStringLiteral("I [A]")});
  pointsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  pointsTable->setFocusPolicy(Qt::ClickFocus);
  pointsTable->horizontalHeader()->setStretchLastSection(true);
  pointsTable->setMinimumWidth(260);
  middle->addWidget(pointsTable);

  auto* form = new QFormLayout;
  auto box = [&](const QString& label, const char* name) {
    auto* combo = new QComboBox(this);
    combo->setObjectName(QString::fromLatin1(name));
    form->addRow(label, combo);
    return combo;
  };
  separatorBox = box(QStringLiteral("区切り文字"), "separatorBox");
  decimalBox = box(QStringLiteral("小数点"), "decimalBox");
  voltageBox = box(QStringLiteral("電圧の列"), "voltageBox");
  currentBox = box(QStringLiteral("電流の列"), "currentBox");
  unitBox = box(QStringLiteral("電流の単位"), "unitBox");
  signBox = box(QStringLiteral("電流の符号"), "signBox");
  darkBox = box(QStringLiteral("暗電流"), "darkBox");
  runBox = box(QStringLiteral("掃引・実行"), "runBox");
  middle->addLayout(form);
  layout->addLayout(middle);

  auto* unitRow = new QHBoxLayout;
  unitWarning = new QLabel(this);
  unitWarning->setObjectName(QStringLiteral("unitWarning"));
  QPalette palette = unitWarning->palette();
  palette.setColor(QPalette::WindowText, Qt::darkRed);
  unitWarning->setPalette(palette);
  unitSwitch = new QPushButton(this);
  unitSwitch->setObjectName(QStringLiteral("unitSwitch"));
  // Without auto-default, Enter pressed while the switch has focus still goes to the default 読み込む
  // button.
  unitSwitch->setAutoDefault(false);
  unitRow->addWidget(unitWarning);
  unitRow->addWidget(unitSwitch);
  unitRow->addStretch();
  layout->addLayout(unitRow);

  countLabel = new QLabel(this);
  countLabel->setObjectName(QStringLiteral("countLabel"));
  layout->addWidget(countLabel);
  warningLabel = new QLabel(this);
  warningLabel->setObjectName(QStringLiteral("warningLabel"));
  warningLabel->setWordWrap(true);
  warningLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(warningLabel);
  batchLabel = new QLabel(this);
  batchLabel->setObjectName(QStringLiteral("batchLabel"));
  batchLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(batchLabel);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("読み込む"));
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // Alt+M clicks the switch 100 ms after the key, as Qt animates a shortcut's click: an
    // Enter typed within that time, or taken together with it on a busy machine, must not
    // read the file without the switch it was pressed after.
    if (unitSwitch->isDown() && likelyUnit_) Select(unitBox, static_cast<int>(*likelyUnit_));
    // Emitted before accept(), so receivers get the choices while the dialog still exists.
    emit importAccepted(Options(), form_);
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(unitSwitch, &QPushButton::clicked, this, [this] {
    // Selecting the entry fires currentIndexChanged, and the resulting update() recomputes
    // likelyUnit_. If the unit now chosen is no longer in doubt, the switch hides.
    if (likelyUnit_) Select(unitBox, static_cast<int>(*likelyUnit_));
  });

  // What the reader makes of the file alone names the boxes' detected entries.
  MeasuredCurve detected;
  bool refused = false;
  try {
    std::istringstream in(file_.text);
    // Detection uses base_ alone on the previewed text, never the whole file.
    detected = ReadMeasuredCurve(in, path_, base_);
    form_ = CurveFormOf(detected);
  } catch (const CurveReadError& error) {
    // The boxes still offer every choice, the header's columns among them, so that a user
    // can name the columns the reader did not find; the preview below says why.
    detected.columns = error.Columns();
    refused = true;
    // A header of the same names, refused the same way, is offered the columns named now.
    if (!detected.columns.empty()) {
      form_ = "refused\n";
      for (const auto& column : detected.columns) form_ += column + '\n';
    }
  } catch (const std::exception&) {
    // Any other failure leaves form_ empty, so the recall step below is skipped.
    refused = true;
  }
  // The boxes must be filled before recalled values can be selected in them.
  fillChoices(detected, refused);
  if (recall && !form_.empty()) {
    if (auto recalled = recall(form_)) selectRecalled(*recalled);
  }
  for (QComboBox* combo :
       {separatorBox, decimalBox, voltageBox, currentBox, unitBox, signBox, darkBox, runBox}) {
    // Connected only after filling and recall, so the single update() below is the first preview
    // read.
    connect(combo, &QComboBox::currentIndexChanged, this, [this] {
      if (!filling_) update();
    });
  }
  update();
  resize(760, 620);
}

void ImportDialog::fillChoices(const MeasuredCurve& detected, bool refused) {
  // filling_ keeps update() from running on each entry added; it is cleared at the end.
  filling_ = true;
  const QString sure = QStringLiteral("検出: ");
  // A refused file told nothing: its first entries leave each choice to the reader.
  const QString automatic = QStringLiteral("自動");
  // A refused file shows 自動 as the first entry; otherwise it shows "検出: " followed by the detected
  // value.
  const auto told = [&](const QString& text) { return refused ? automatic : sure + text; };
  separatorBox->addItem(told(SeparatorText(detected.separator)), kDetected);
  for (auto separator : {FieldSeparator::Comma, FieldSeparator::Semicolon, FieldSeparator::Tab,
                         FieldSeparator::Blanks}) {
    separatorBox->addItem(SeparatorText(separator), static_cast<int>(separator));
  }
  decimalBox->addItem(told(QChar::fromLatin1(detected.decimalSeparator)), kDetected);
  // The data is the character code, which Options() casts back to char.
  decimalBox->addItem(QStringLiteral("."), int('.'));
  decimalBox->addItem(QStringLiteral(","), int(','));

  auto columns = [&](QComboBox* combo, std::size_t index) {
    const bool named = index < detected.columns.size();
    // The first entry carries an empty string, which Options() treats as no column chosen. Without
    // a header, it names the column by its 1-based position: a detected current column of index 1
    // reads "検出: 2 列目". A refused file shows "検出: なし".
    combo->addItem(sure + (refused ? QStringLiteral("なし")
                           : named ? FromUtf8(detected.columns[index])
                                   : QStringLiteral("%1 列目").arg(index + 1)),
                   QString());
    // Each header name is both the text and the data, so the reader receives the column by its
    // name.
    for (const auto& name : detected.columns) combo->addItem(FromUtf8(name), FromUtf8(name));
    // A file without a header names no column to choose.
    combo->setEnabled(!detected.columns.empty());
  };
  columns(voltageBox, detected.voltageColumn);
  columns(currentBox, detected.currentColumn);

  QString unit = sure + UnitText(detected.unit);
  if (!detected.unitSure) unit += QStringLiteral(" (不確か)");
  unitBox->addItem(refused ? automatic : unit, kDetected);
  // Only these four units can be chosen. The microampere units can appear only as the detected
  // entry's text.
  for (auto each : {CurrentUnit::Ampere, CurrentUnit::Milliampere, CurrentUnit::AmperePerCm2,
                    CurrentUnit::MilliamperePerCm2}) {
    unitBox->addItem(UnitText(each), static_cast<int>(each));
  }
  QString sign = sure + SignText(detected.sign);
  if (!detected.signSure) sign += QStringLiteral(" (不確か)");
  signBox->addItem(refused ? automatic : sign, kDetected);
  signBox->addItem(SignText(CurrentSign::Generator), static_cast<int>(CurrentSign::Generator));
  signBox->addItem(SignText(CurrentSign::Load), static_cast<int>(CurrentSign::Load));
  darkBox->addItem(told(DarkText(detected.dark)), kDetected);
  darkBox->addItem(DarkText(true), 1);
  darkBox->addItem(DarkText(false), 0);

  runBox->addItem(told(QStringLiteral("%1 / %2").arg(detected.run).arg(detected.runCount)),
                  kDetected);
  // Entries run from 1 to runCount, each carrying its own run number as data.
  for (std::size_t run = 1; run <= detected.runCount; ++run) {
    runBox->addItem(QString::number(run), static_cast<int>(run));
  }
  // With one run, the box is disabled, and selectRecalled then leaves its run alone.
  runBox->setEnabled(detected.runCount > 1);
  const bool table = !detected.listing;
  // For a file read as this program's listing, these three boxes are disabled and keep their
  // detected entry.
  for (QComboBox* combo : {separatorBox, decimalBox, unitBox}) combo->setEnabled(table);
  filling_ = false;
}

void ImportDialog::selectRecalled(const CurveReadOptions& options) {
  filling_ = true;
  // An absent recalled option leaves the box on the entry it already shows.
  if (options.separator) Select(separatorBox, static_cast<int>(*options.separator));
  if (options.decimalSeparator) Select(decimalBox, int(*options.decimalSeparator));
  // A choice this file does not offer (a sweep of a file of one) stays the detected one.
  if (options.voltageColumn && voltageBox->isEnabled()) {
    Select(voltageBox, FromUtf8(*options.voltageColumn));
  }
  if (options.currentColumn && currentBox->isEnabled()) {
    Select(currentBox, FromUtf8(*options.currentColumn));
  }
  if (options.unit) Select(unitBox, static_cast<int>(*options.unit));
  if (options.sign) Select(signBox, static_cast<int>(*options.sign));
  // Uses the same 1/0 data that fillChoices gave the 暗電流 and 光照射 entries.
  if (options.dark) Select(darkBox, *options.dark ? 1 : 0);
  if (options.run && runBox->isEnabled()) Select(runBox, static_cast<int>(*options.run));
  filling_ = false;
}

CurveReadOptions ImportDialog::Options() const {
  // Starts from base_, so what the window always sets stays unless a box overrides it.
  CurveReadOptions options = base_;
  if (Chosen(separatorBox) != kDetected) {
    options.separator = static_cast<FieldSeparator>(Chosen(separatorBox));
  }
  if (Chosen(decimalBox) != kDetected) options.decimalSeparator = char(Chosen(decimalBox));
  const QString voltage = voltageBox->currentData().toString();
  if (!voltage.isEmpty()) options.voltageColumn = voltage.toStdString();
  const QString current = currentBox->currentData().toString();
  if (!current.isEmpty()) options.currentColumn = current.toStdString();
  if (Chosen(unitBox) != kDetected) options.unit = static_cast<CurrentUnit>(Chosen(unitBox));
  if (Chosen(signBox) != kDetected) options.sign = static_cast<CurrentSign>(Chosen(signBox));
  // Data 1 is the 暗電流 entry, so it sets dark to true; 0 sets it to false.
  if (Chosen(darkBox) != kDetected) options.dark = Chosen(darkBox) == 1;
  if (Chosen(runBox) != kDetected) options.run = static_cast<std::size_t>(Chosen(runBox));
  return options;
}

QString ImportDialog::BatchOptionsText() const {
  QStringList words;
  // The same options, turned into the batch command's arguments word by word.
  for (const auto& word : CurveReadArguments(Options())) {
    const QString text = FromUtf8(word);
    // Quoted as a shell takes it where a word holds a blank or a shell's special character.
    const bool plain =
        !text.isEmpty() &&
        text.indexOf(QRegularExpression(QStringLiteral("[^A-Za-z0-9_./:%+=,-]"))) < 0;
    // Each single quote becomes '\'' inside single quotes: "I [mA]" gives 'I [mA]', and "it's"
    // gives 'it'\''s'.
    words << (plain ? text
                    : QStringLiteral("'") +
                          QString(text).replace(QStringLiteral("'"), QStringLiteral("'\\''")) +
                          QStringLiteral("'"));
  }
  return words.join(QLatin1Char(' '));
}

void ImportDialog::update() {
  // Both are cleared first so that a failed read leaves no stale preview or unit suggestion
  // behind.
  preview_.reset();
  likelyUnit_.reset();
  QString problem;
  if (!file_.openError.empty()) {
    // Worded as the reader words a file it cannot read, which the window's box then shows.
    problem = FromUtf8(path_ + ": cannot read: " + file_.openError);
  } else {
    try {
      std::istringstream in(file_.text);
      // Rereads the preview text with the boxes' current choices. Any std::exception,
      // CurveReadError included, becomes the problem text.
      preview_ = ReadMeasuredCurve(in, path_, Options());
    } catch (const std::exception& error) {
      problem = FromUtf8(error.what());
    }
  }

  pointsTable->setRowCount(0);
  QStringList warnings;
  if (preview_) {
    const auto& points = preview_->points;
    // Shows at most kShownPoints rows, even for a preview holding many more points.
    const int rows = static_cast<int>(std::min<std::size_t>(points.size(), kShownPoints));
    pointsTable->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
      const auto& point = points[static_cast<std::size_t>(row)];
      // Up to 10 significant digits are shown, which is enough to tell units apart, e.g. 0.0123
      // against 12.3.
      pointsTable->setItem(row, 0, new QTableWidgetItem(QString::number(point.V, 'g', 10)));
      pointsTable->setItem(row, 1, new QTableWidgetItem(QString::number(point.I, 'g', 10)));
    }
    QString count = QStringLiteral("点数: %1").arg(points.size());
    // A cut preview counts only the points in its first 1 MiB, and the label says so.
    if (!file_.whole) count += QStringLiteral(" (ファイルの先頭 1 MiB で数えて)");
    countLabel->setText(count);
    for (const auto& warning : preview_->warnings) warnings << FromUtf8(warning);
    // The switch is offered only when all three hold: the unit is unsure, a likelier one exists,
    // and unitDetected is set.
    if (!preview_->unitSure && preview_->likelyUnit && preview_->unitDetected) {
      likelyUnit_ = preview_->likelyUnit;
    }
  } else {
    countLabel->setText(QStringLiteral("点数: 0"));
    warnings << problem;
  }
  // Warnings show in Japanese, and the reader's original wording is kept in the tooltip.
  const JapaneseMessages shown = JapaneseMessagesOf(warnings);
  warningLabel->setText(shown.japanese.join(QLatin1Char('\n')));
  warningLabel->setToolTip(shown.originals);
  warningLabel->setVisible(!warnings.isEmpty());

  const bool doubtful = likelyUnit_.has_value();
  if (doubtful) {
    unitWarning->setText(
        QStringLiteral("電流が %1 の可能性があります").arg(UnitText(*likelyUnit_)));
    // &M makes Alt+M the switch's mnemonic, which is the shortcut the accept handler allows for.
    unitSwitch->setText(QStringLiteral("%1 にする(&M)").arg(UnitText(*likelyUnit_)));
  }
  unitWarning->setVisible(doubtful);
  unitSwitch->setVisible(doubtful);

  const QString batch = BatchOptionsText();
  // Rebuilt on every update, so it always matches the choices shown; it reads (オプションなし) when no
  // option differs.
  batchLabel->setText(QStringLiteral("solar-iv-measure で同じ読み込み: %1")
                          .arg(batch.isEmpty() ? QStringLiteral("(オプションなし)") : batch));
}

}  // namespace solar
