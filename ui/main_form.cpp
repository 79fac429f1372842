#include "ui/main_form.h"

#include <QByteArray>
#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QString>
#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "curve/fitted_cell.h"
#include "curve/measured_curve_reader.h"
#include "fit/cell_fit.h"
#include "fit/double_diode_fit.h"
#include "measure/measurement_run.h"
#include "measure/number_text.h"
#include "measure/result_sink.h"
#include "measure/shown_runs_notice.h"
#include "ui/background_work.h"
#include "ui/decimal_separator.h"
#include "ui/error_message_box.h"
#include "ui/fit_dialog.h"
#include "ui/fitted_curve.h"
#include "ui/import_dialog.h"
#include "ui/input_discard.h"
#include "ui/iv_chart.h"
#include "ui/listing_memo.h"
#include "ui/math_error_box.h"
#include "ui/measured_curve_series.h"
#include "ui/open_file_dialog.h"
#include "ui/residual_plot.h"
#include "ui/result_field.h"
#include "ui/save_file_dialog.h"
#include "ui/session_listing_file.h"
#include "ui/settings_dialog.h"
#include "ui/window_fonts.h"

namespace solar {

TForm1* Form1 = nullptr;

namespace {

constexpr int kFieldWidth = 121, kFieldHeight = 20;  // [pixels]

struct LabelPlace {
  QLabel* TForm1::*label;
  const char* name;
  const char* text;  // UTF-8
  int left, top;     // [pixels] in the client area
};

// The unit labels of Rsh and of the result fields, and the name label of Rsc, stand 8
// pixels below their field's top; every other label shares it.
const LabelPlace kLabels[] = {
    {&TForm1::Label1, "Label1", "S", 32, 32},
    {&TForm1::Label2, "Label2", "cm^2", 184, 32},
    {&TForm1::Label3, "Label3", "Jo", 32, 64},
    {&TForm1::Label4, "Label4", "A/cm^2", 184, 64},
    {&TForm1::Label5, "Label5", "Jph", 32, 96},
    {&TForm1::Label6, "Label6", "A/cm^2", 184, 96},
    {&TForm1::Label7, "Label7", "Rs", 32, 128},
    {&TForm1::Label8, "Label8", "Rsh", 32, 160},
    {&TForm1::Label9, "Label9", "Ω", 184, 128},
    {&TForm1::Label10, "Label10", "Ω", 184, 168},
    {&TForm1::Label12, "Label12", "Voc", 256, 64},
    {&TForm1::Label13, "Label13", "Pmax", 256, 96},
    {&TForm1::Label14, "Label14", "FF", 256, 128},
    {&TForm1::Label15, "Label15", "η", 256, 160},
    // A Latin capital I, then the full-width small letters ｓ and ｃ.
    {&TForm1::Label11, "Label11", "Iｓｃ", 256, 32},
    {&TForm1::Label16, "Label16", "Roc", 472, 32},
    {&TForm1::Label17, "Label17", "Rsc", 472, 72},
    {&TForm1::Label18, "Label18", "Ω", 640, 40},
    {&TForm1::Label19, "Label19", "Ω", 640, 72},
    {&TForm1::Label20, "Label20", "mA", 424, 40},
    {&TForm1::Label21, "Label21", "V", 432, 72},
    {&TForm1::Label22, "Label22", "W", 432, 104},
    {&TForm1::Label23, "Label23", "％", 432, 168},
};

struct FieldPlace {
  QLineEdit* TForm1::*field;
  const char* name;
  int left, top;  // [pixels] in the client area
};

const FieldPlace kFields[] = {
    {&TForm1::Edit1, "Edit1", 56, 32},    {&TForm1::Edit2, "Edit2", 56, 64},
    {&TForm1::Edit3, "Edit3", 56, 96},    {&TForm1::Edit4, "Edit4", 56, 128},
    {&TForm1::Edit5, "Edit5", 56, 160},   {&TForm1::Edit6, "Edit6", 296, 32},
    {&TForm1::Edit7, "Edit7", 296, 64},   {&TForm1::Edit8, "Edit8", 296, 96},
    {&TForm1::Edit9, "Edit9", 296, 128},  {&TForm1::Edit10, "Edit10", 296, 160},
    {&TForm1::Edit11, "Edit11", 504, 32}, {&TForm1::Edit12, "Edit12", 504, 64},
};

std::string Utf8(const QLineEdit* field) {
  return field->text().toStdString();
}

QString FromBytes(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// The line under the chart: what the runs on the chart were made with, and the next run's
/// settings where they differ from those; hidden while all are the defaults.
void ShowSettingsNotice(QLabel& label, const IvChart& chart, const RunSettings& next) {
  std::vector<RunSettings> shown;
  for (const StoredRun& run : chart.Runs().Runs()) shown.push_back(run.settings);
  const QString notice = FromBytes(ShownRunsNotice(shown, next));
  label.setText(notice);
  label.setToolTip(notice);
  label.setVisible(!notice.isEmpty());
}

}  // namespace

/// Writes a run's result texts into Edit6 to Edit12, in that order.
class TForm1::ResultFields final : public ResultSink {
 public:
  explicit ResultFields(std::array<QLineEdit*, 7> fields) : fields_(fields) {}
  void ShowResults(const ResultTexts& texts) override {
    const std::array<const std::string*, 7> values = {
        &texts.Isc, &texts.Voc, &texts.Pmax, &texts.FF, &texts.Eta, &texts.Roc, &texts.Rsc};
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      fields_[i]->setText(FromBytes(*values[i]));
      // Show a text longer than the field from its start, where its leading digits are.
      fields_[i]->setCursorPosition(0);
    }
  }

 private:
  std::array<QLineEdit*, 7> fields_;
};

/// The exponential's report during a run, which the run shows at most once. The run blocks
/// the event loop, so what the window system queued meanwhile is delivered before the box's
/// own loop would hand it over: input is dropped, and a close request reaches the window
/// while it can still take note of it (a window under a modal box ignores one). Input given
/// while the box is up is dropped as well.
class TForm1::RunMathErrorReport final : public MathErrorReport {
 public:
  explicit RunMathErrorReport(const TForm1& form) : form_(form) {}
  void Show(std::string_view text) override {
    DeliverPendingEventsDroppingInput();
    if (form_.closePending_) return;  // the user is leaving; the run ends unseen
    box_.Show(text);
    DeliverPendingEventsDroppingInput();
  }

 private:
  const TForm1& form_;
  MathErrorBox box_;
};

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), listingFile_(std::make_unique<SessionListingFile>(kListingFileName)) {
  InstallFontSubstitutions();
  InstallHeldKeyGuard();
  createWindow();
  createLabels();
  createChart();
  createFields();
  createButton();
  createMemo();
  createSettingsControls();
  createCurveActions();
  createProgress();
  setTabOrder();

  resultFields_ = std::make_unique<ResultFields>(
      std::array<QLineEdit*, 7>{Edit6, Edit7, Edit8, Edit9, Edit10, Edit11, Edit12});
  listingMemo_ = std::make_unique<ListingMemo>(*Memo1, listing_);
  // The window saves the listing itself, as the run's last step: see SaveListing.
  run_ = std::make_unique<MeasurementRun>(listing_, Chart1, resultFields_.get(), std::nullopt);
  mathErrorReport_ = std::make_unique<RunMathErrorReport>(*this);
  InstallMathErrorReport(mathErrorReport_.get());

  // Read before the initial texts are written, so that they use the user's separator.
  applySystemLocale();
  writeInitialTexts();
  Edit1->setFocus(Qt::ActiveWindowFocusReason);
  Edit1->selectAll();
  Form1 = this;
}

TForm1::~TForm1() {
  InstallMathErrorReport(nullptr);
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::createWindow() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("太陽電池のI-V特性"));
  setFont(PixelFont(kGothicFace, 12));
  move(kLeft, kTop);
  resize(kClientWidth, kClientHeight);
  setMinimumSize(kClientWidth, kClientHeight - (kChartPlace.height() - kChartMinimumHeight));
  fitIntoScreen();
}

// A screen too small for the designed size (a laptop's at a display scale of 2) gets the
// window as high as it has room for, down to the minimum, where it starts in full view.
// The window system's frame is not known before the window is shown: a title bar and
// frame of this much is allowed for.
void TForm1::fitIntoScreen() {
  constexpr int kFrameAllowance = 40;  // [pixels]
  const QScreen* shown = screen();
  if (shown == nullptr) return;
  const QRect available = shown->availableGeometry();
  const int room = available.height() - kFrameAllowance;
  if (room >= kClientHeight) return;
  resize(kClientWidth, std::max(minimumHeight(), room));
  move(std::max(available.left(), std::min(kLeft, available.right() + 1 - width())),
       available.top());
}

// Every control keeps its designed place; what the window has beyond its designed size goes
// to the chart (width and height), the memo (width) and the notice under the chart, and a
// smaller window takes it from the chart's height alone.
void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (Chart1 == nullptr || Memo1 == nullptr || Label24 == nullptr) return;
  const int wider = std::max(0, width() - kClientWidth);
  const int higher = std::max(kChartMinimumHeight - kChartPlace.height(), height() - kClientHeight);
  Chart1->setGeometry(kChartPlace.adjusted(0, 0, wider, higher));
  Memo1->setGeometry(kMemoPlace.adjusted(0, 0, wider, 0));
  Label24->setGeometry(kNoticePlace.translated(0, higher).adjusted(0, 0, wider, 0));
  if (Progress != nullptr) {
    Progress->setGeometry(kNoticePlace.translated(0, higher).adjusted(0, 0, wider, 0));
  }
}

void TForm1::createLabels() {
  for (const LabelPlace& place : kLabels) {
    auto* label = new QLabel(QString::fromUtf8(place.text), this);
    label->setObjectName(QString::fromLatin1(place.name));
    label->move(place.left, place.top);
    label->adjustSize();  // a label sizes itself to its text
    this->*place.label = label;
  }
}

void TForm1::createChart() {
  Chart1 = new IvChart(this);
  Chart1->setGeometry(kChartPlace);
  Series1 = Chart1->Series();
}

void TForm1::createFields() {
  for (const FieldPlace& place : kFields) {
    // The result fields are the ones after Edit5.
    const bool result = &place - kFields >= 5;
    QLineEdit* field = result ? new ResultField(this) : new QLineEdit(this);
    field->setObjectName(QString::fromLatin1(place.name));
    field->setGeometry(place.left, place.top, kFieldWidth, kFieldHeight);
    // QLineEdit's default limit is 32767 characters; the fields have none.
    field->setMaxLength(std::numeric_limits<int>::max());
    this->*place.field = field;
  }
}

void TForm1::createButton() {
  Button1 = new QPushButton(QStringLiteral("測定"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(672, 32, 75, 25);
  // No default button: Enter in a field must not run a measurement. Enter on the focused
  // button itself does, through the event filter.
  Button1->setAutoDefault(false);
  Button1->setDefault(false);
  Button1->installEventFilter(this);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
}

// The settings button stands under the measure button, and the notice in the strip under the
// chart, the one free place wide enough for a line of several settings. Tab reaches the button
// right after the measure button, and Space or Enter presses it as they press that one.
void TForm1::createSettingsControls() {
  Button2 = new QPushButton(QStringLiteral("設定…"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setGeometry(672, 64, 75, 25);
  Button2->setAutoDefault(false);
  Button2->installEventFilter(this);
  Button2->setToolTip(QStringLiteral("n、T、Pin、k と q、掃引の範囲 (Ctrl+,)"));
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
  connect(shortcut, &QShortcut::activated, this, &TForm1::Button2Click);

  Label24 = new QLabel(this);
  Label24->setObjectName(QStringLiteral("Label24"));
  Label24->setGeometry(kNoticePlace);
  QPalette palette = Label24->palette();
  palette.setColor(QPalette::WindowText, Qt::darkRed);
  Label24->setPalette(palette);
  Label24->hide();
}

// The chart's menu holds the entries; the shortcut works from anywhere in the window.
void TForm1::createCurveActions() {
  connect(Chart1, &IvChart::openCurveRequested, this, &TForm1::open);
  connect(Chart1, &IvChart::fitRequested, this, &TForm1::fit);
  connect(Chart1, &IvChart::curveFileDropped, this, [this](const QString& fileName) {
    if (!work_->Busy()) importFile(fileName);
  });
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
  connect(shortcut, &QShortcut::activated, this, &TForm1::open);
}

// The strip under the chart, over the notice while work is under way: the one place the
// window has free for a line, and close to the chart the work is for.
void TForm1::createProgress() {
  work_ = new BackgroundWork(this);
  work_->SetHold([this] { return running_; });
  connect(work_, &BackgroundWork::busyChanged, this, &TForm1::showProgress);

  Progress = new QWidget(this);
  Progress->setObjectName(QStringLiteral("Progress"));
  Progress->setGeometry(kNoticePlace);
  Progress->setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(Progress);
  layout->setContentsMargins(0, 0, 0, 0);
  ProgressText = new QLabel(Progress);
  ProgressText->setObjectName(QStringLiteral("ProgressText"));
  auto* bar = new QProgressBar(Progress);
  bar->setRange(0, 0);  // busy: neither the reader nor the fit can say how far it is
  bar->setTextVisible(false);
  bar->setMaximumHeight(kNoticePlace.height());
  CancelButton = new QPushButton(QStringLiteral("中止 (Esc)"), Progress);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  CancelButton->setAutoDefault(false);
  CancelButton->setFocusPolicy(Qt::NoFocus);  // the typing goes on where it was
  CancelButton->setMaximumHeight(kNoticePlace.height());
  layout->addWidget(ProgressText);
  layout->addWidget(bar, 1);
  layout->addWidget(CancelButton);
  connect(CancelButton, &QPushButton::clicked, this, &TForm1::cancelWork);
  Progress->hide();
}

// Esc reaches the window as a key the focused field leaves alone; a shortcut would not see
// it, since a line edit claims Esc for itself before shortcuts are looked up.
void TForm1::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && work_->Busy()) {
    cancelWork();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TForm1::showProgress(bool busy) {
  Progress->setVisible(busy);
  Chart1->SetCurveEntriesEnabled(!busy);
}

void TForm1::cancelWork() {
  work_->Cancel();
}

void TForm1::createMemo() {
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(kMemoPlace);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Tab moves on to the next control, as in every other field of the window.
  Memo1->setTabChangesFocus(true);
  Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Memo1, &QWidget::customContextMenuRequested, this, &TForm1::showMemoMenu);
}

QMenu* TForm1::CreateMemoMenu(QWidget* parent) {
  QMenu* menu = Memo1->createStandardContextMenu();
  menu->setParent(parent, menu->windowFlags());
  menu->addSeparator();
  menu->addAction(QStringLiteral("データをCSVで保存…"), Chart1, &IvChart::SaveCsv);
  return menu;
}

// The position is the memo's viewport's, as for every scroll area.
void TForm1::showMemoMenu(const QPoint& position) {
  QMenu* menu = CreateMemoMenu(Memo1);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(Memo1->viewport()->mapToGlobal(position));
}

void TForm1::setTabOrder() {
  QWidget* const order[] = {Edit1, Edit2, Edit3, Edit4,  Edit5,  Button1, Button2, Edit6,
                            Edit7, Edit8, Edit9, Edit10, Edit11, Edit12,  Memo1};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    QWidget::setTabOrder(order[i], order[i + 1]);
  }
}

void TForm1::writeInitialTexts() {
  Edit1->setText(FromBytes(FormatReal(0.5)));
  Edit2->setText(FromBytes(FormatReal(1e-12)));
  Edit3->setText(FromBytes(FormatReal(0.01)));
  Edit4->setText(FromBytes(FormatInteger(10)));
  Edit5->setText(FromBytes(FormatInteger(50000)));
}

void TForm1::applySystemLocale() {
  ReadSystemDecimalSeparator();
  if (Chart1 != nullptr) {
    Chart1->SetSeparators(QChar::fromLatin1(DecimalSeparator()),
                          QLocale::system().groupSeparator());
  }
}

void TForm1::Button1Click() {
  if (running_) return;  // runs never overlap, not even from within a box's event loop
  // No exception may leave a slot: Qt's event dispatch cannot pass it on.
  std::optional<QString> failure;
  running_ = true;
  // The key that pressed the button, held down, presses nothing more: its repeats come
  // while the run blocks the loop, and X no longer tells all of them from new presses.
  HoldBackHeldKeys();
  try {
    listingMemo_->TakeUserEdits();
    Chart1->StartRun();
    run_->Execute(Utf8(Edit1), Utf8(Edit2), Utf8(Edit3), Utf8(Edit4), Utf8(Edit5));
    SaveListing();
  } catch (const std::exception& error) {
    failure = ErrorMessageOf(error);
  }
  // Every parameter is read before the first point is plotted, so a run that plotted any
  // has all five.
  Chart1->FinishRun(run_->Parameters(), run_->Settings());
  ShowSettingsNotice(*Label24, *Chart1, run_->Settings());
  try {
    // What the run added shows also after an error: lines and points stay.
    listingMemo_->ShowAppended();
    Chart1->FeedSeries();
    Chart1->replot();
  } catch (const std::exception& error) {
    if (!failure) failure = ErrorMessageOf(error);
  }
  // Before the box: its own event loop would otherwise hand it a key typed during the run.
  DeliverPendingEventsDroppingInput();
  running_ = false;
  if (closePending_) {
    // No box may appear once the window has gone.
    closePending_ = false;
    close();
    return;
  }
  if (failure) {
    ErrorMessageBox(*failure);
    // Keys held down on the box, such as an auto-repeated Enter, start no further run.
    DeliverPendingEventsDroppingInput();
  }
}

void TForm1::SaveListing() {
  listingFile_->Save(listing_.Text());
}

void TForm1::Button2Click() {
  HoldBackHeldKeys();  // Enter held on the button must not accept the dialog it opened
  auto* dialog = new SettingsDialog(run_->Settings(), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &SettingsDialog::settingsAccepted, this, &TForm1::ApplySettings);
  dialog->open();
}

void TForm1::ApplySettings(const RunSettings& settings) {
  try {
    run_->SetSettings(settings);
  } catch (const std::exception& error) {
    ErrorMessageBox(ErrorMessageOf(error));
    return;
  }
  Chart1->SetSweepSpan(settings.sweep.start, settings.sweep.end);
  ShowSettingsNotice(*Label24, *Chart1, settings);
}

void TForm1::open() {
  if (work_->Busy()) return;
  const QString fileName =
      AskOpenFileName(this, QStringLiteral("測定データを開く"),
                      QStringLiteral("測定データ (*.csv *.txt *.dat *.tsv);;すべてのファイル (*)"));
  if (fileName.isEmpty()) return;
  importFile(fileName);
}

void TForm1::importFile(const QString& fileName) {
  if (work_->Busy()) return;
  CurveReadOptions base;
  // The area judges whether a bare current is plausible in A, and turns a density into a
  // current; a field that holds no number leaves both to the reader's defaults.
  try {
    const double S = ParseReal(Utf8(Edit1));
    if (S > 0) base.area = S;
  } catch (const std::exception&) {
  }
  auto* dialog = new ImportDialog(
      fileName, LocalFileName(fileName), base,
      [this](const std::string& form) -> std::optional<CurveReadOptions> {
        const auto found = importChoices_.find(form);
        if (found == importChoices_.end()) return std::nullopt;
        return found->second;
      },
      this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &ImportDialog::importAccepted, this,
          [this, fileName](const CurveReadOptions& options, const std::string& form) {
            if (!form.empty()) importChoices_[form] = options;
            if (!work_->Busy()) openFile(fileName, options);
          });
  // Enter held since the file dialog must not take the choices unseen.
  HoldBackHeldKeys();
  dialog->open();
}

void TForm1::openFile(const QString& fileName, const CurveReadOptions& chosen) {
  CurveReadOptions options = chosen;
  // A listing file's numbers have the separator this window writes them with.
  options.listingSeparator = DecimalSeparator();
  const std::string path = LocalFileName(fileName);
  ProgressText->setText(QStringLiteral("測定データを読み込んでいます…"));
  work_->Start([this, path, options]() -> BackgroundWork::Finish {
    auto curve = std::make_shared<MeasuredCurve>(ReadMeasuredCurve(path, options));
    return [this, curve] { Chart1->SetMeasuredCurve(std::move(*curve)); };
  });
}

/// A fit as the window shows it: the fit, the fitted cell's texts, the settings its runs take,
/// and, in the window's words, why those settings differ where the first ones could not run
/// the cell.
struct WindowFit {
  CellFit fit;
  FittedCellTexts texts;
  RunSettings settings;
  std::string note;
  /// The residual plot's: sorting a million of them would hold up the window.
  ResidualDots dots;
  /// The fitted cell's curve over the measured voltages, for the chart.
  QSharedPointer<QCPGraphDataContainer> curve;
  /// The fitted cell's figures, where a run of it forms them.
  std::optional<ResultValues> values;
  /// With 設定…'s 二ダイオード: the double-diode fit of the same points and its curve.
  std::optional<DoubleDiodeFit> doubleFit;
  QSharedPointer<QCPGraphDataContainer> doubleCurve;
};

namespace {

// Off the window's thread: reads nothing of the window. The fitted n always; a sweep that
// reaches over the curve only where the default grid would not (a module's tens of volts),
// so that otherwise the sweep stays as it was. Where the stepping search cannot run the
// fitted cell with those, the settings it can run it with, as the batch command's fit finds
// them: a grid around the curve, else the exact solver. A dark cell delivers no power, and
// its run has no figures to look for.
WindowFit FitForWindow(std::span<const IvPoint> points, const FitOptions& options,
                       RunSettings base) {
  // The fields take the single-diode cell: its runs have no second diode, whatever Jo2 the
  // settings held.
  const bool twoDiodes = base.model == DiodeModel::Double;
  if (twoDiodes) base.secondDiode.Jo2 = 0;
  WindowFit work{FitCell(points, options), {}, base, {}, {}, {}, {}, {}, {}};
  WarnOfLostDigits(work.fit, options.S);
  if (twoDiodes) {
    work.doubleFit = FitDoubleDiode(points, options);
    std::vector<double>().swap(work.doubleFit->residuals);
    work.doubleCurve = DoubleDiodeCurveData(*work.doubleFit, points, options.constants);
  }
  work.texts = TextsOfFit(work.fit, points);
  work.dots = ResidualDotsOf(points, work.fit.residuals);
  work.curve = FittedCurveData(work.fit, points, options.constants);
  const RunSettings covering = SettingsOfFit(work.fit, points, base);
  work.settings.constants.n = covering.constants.n;
  if (!(covering.sweep == SweepRange{})) work.settings.sweep = covering.sweep;
  if (!work.fit.dark) {
    const FittedCellRun run = RunFittedCellOf(work.fit, work.texts, points, work.settings);
    if (run.error.empty()) work.values = run.values;
    // Where no run forms the figures, the settings stay: a run in the window then names
    // its own error.
    if (run.error.empty() && !run.note.empty()) {
      work.note = run.settings.solver != work.settings.solver
                      ? "ステップ探索ではフィットしたセルの動作点が求まらないため、"
                        "測定の解法を厳密解にします"
                      : "既定の掃引ではフィットしたセルの動作点が求まらないため、"
                        "曲線の電圧にわたって掃引します";
      work.settings = run.settings;
    }
  }
  return work;
}

}  // namespace

void TForm1::fit() {
  const MeasuredCurve* curve = Chart1->LoadedCurve();
  if (curve == nullptr || work_->Busy()) return;
  ShowingErrors([&] {
    FitOptions options;
    options.S = ParseReal(Utf8(Edit1));
    options.constants = run_->Settings().constants;
    // The reader's verdict, or the import dialog's forced choice: a dark curve holds Jph at 0.
    options.dark = curve->dark;
    // The work's own copies: a curve loaded after a cancelled fit replaces this one, and the
    // settings may change while the fit runs.
    auto points = std::make_shared<const std::vector<IvPoint>>(curve->points);
    const RunSettings base = run_->Settings();
    ProgressText->setText(QStringLiteral("フィットしています…"));
    work_->Start([this, points, options, base]() -> BackgroundWork::Finish {
      auto fitted = std::make_shared<const WindowFit>(FitForWindow(*points, options, base));
      return [this, fitted] { showFit(*fitted); };
    });
  });
}

// The chart's curve is the one fitted: no other can be loaded while the fit runs.
void TForm1::showFit(const WindowFit& fitted) {
  const MeasuredCurve* curve = Chart1->LoadedCurve();
  if (curve == nullptr) return;
  Chart1->SetFittedCurve(fitted.curve,
                         QStringLiteral("フィット: %1").arg(MeasuredCurveName(*curve)));
  if (fitted.doubleFit) {
    Chart1->SetDoubleDiodeCurve(
        fitted.doubleCurve,
        QStringLiteral("フィット (二ダイオード): %1").arg(MeasuredCurveName(*curve)));
  }
  auto* dialog = new FitDialog(*curve, fitted.fit, fitted.texts, fitted.settings, fitted.note, this,
                               fitted.dots, fitted.doubleFit ? &*fitted.doubleFit : nullptr);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (fitted.values) dialog->SetFittedFigures(*fitted.values);
  connect(dialog, &FitDialog::fitApplied, this, &TForm1::applyFit);
  // Enter held since the fit began must not press the dialog's button.
  HoldBackHeldKeys();
  dialog->open();
}

void TForm1::applyFit(const FittedCellTexts& texts, const RunSettings& settings) {
  if (!(settings == run_->Settings())) {
    ApplySettings(settings);
    // Refused and shown in the box: the fields stay as they were too.
    if (!(settings == run_->Settings())) return;
  }
  const std::pair<QLineEdit*, const std::string*> fields[] = {{Edit1, &texts.S},
                                                              {Edit2, &texts.Jo},
                                                              {Edit3, &texts.Jph},
                                                              {Edit4, &texts.Rs},
                                                              {Edit5, &texts.Rsh}};
  for (const auto& [field, text] : fields) field->setText(FromBytes(*text));
}

void TForm1::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) applySystemLocale();
  QWidget::changeEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // A run cannot be interrupted: the window closes when it ends.
  if (running_) {
    closePending_ = true;
    event->ignore();
    return;
  }
  work_->Cancel();  // nothing of it is shown once the window has gone
  QWidget::closeEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  const bool keyEvent = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
  auto* const button = qobject_cast<QPushButton*>(watched);
  const bool ours = button != nullptr && (button == Button1 || button == Button2);
  if (ours && keyEvent && static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
    return true;  // a held key presses the button once, however long it is held
  }
  if (ours && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      button->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace solar
