#pragma once

#include <QRect>
#include <QWidget>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/run_settings.h"
#include "curve/curve_read_options.h"
#include "measure/measurement_listing.h"

class QCloseEvent;
class QKeyEvent;
class QCPGraph;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPoint;
class QPushButton;

namespace solar {

struct CellFit;
struct WindowFit;
struct FittedCellTexts;
struct IvPoint;
class IvChart;
class ListingMemo;
class MeasurementRun;
class SessionListingFile;
class BackgroundWork;

/// The program's one window: the five parameter fields, the measure button, the seven
/// result fields, the listing memo and the I-V chart, each at its designed place and size.
/// A resized window keeps every control where it is; the chart, the memo and the notice
/// under the chart take what the window has beyond its designed size, and a smaller window
/// shrinks the chart's height down to kChartMinimumHeight.
class TForm1 final : public QWidget {
  Q_OBJECT

 public:
  /// Client-area size [pixels]: the designed outer size 783 × 540 less a frame of 4 pixels
  /// at each side and a 19-pixel title bar, the frame the window was designed in. The
  /// window system adds its own frame, which a client cannot know before it is shown.
  static constexpr int kClientWidth = 775;
  static constexpr int kClientHeight = 513;
  static constexpr int kLeft = 198;  ///< designed place of the outer frame [pixels]
  static constexpr int kTop = 125;
  /// Designed places of the controls that grow with the window [pixels].
  static constexpr QRect kChartPlace{24, 184, 729, 314};
  static constexpr QRect kMemoPlace{480, 104, 265, 65};
  static constexpr QRect kNoticePlace{24, 498, 729, 15};
  /// The chart's least height [pixels]: its axes still show a few labelled ticks, and the
  /// window fits a screen of 500 pixels' height (1000 at a display scale of 2) with its frame.
  static constexpr int kChartMinimumHeight = 200;

  /// Builds the controls and writes the five initial parameter texts; the focus goes to
  /// Edit1 with its text selected.
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  /// The listing that Memo1 shows and edits.
  MeasurementListing& Listing() { return listing_; }

  /// The window's one run and the memo's link to the listing: the pieces a press of the
  /// button calls, for a benchmark that times them one by one.
  MeasurementRun& Run() { return *run_; }
  ListingMemo& ListingView() { return *listingMemo_; }
  /// A press's last step after the run: the whole listing to Memo.txt, a previous session's
  /// Memo.txt kept as Memo.txt.1 first (SessionListingFile). Raises the save's errors.
  void SaveListing();

  /// The memo's context menu: the text editor's own entries, then saving the runs as CSV.
  /// Owned by `parent`.
  QMenu* CreateMemoMenu(QWidget* parent);

  // The controls, in the order the window declares them. Owned by the window.
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10;
  IvChart* Chart1 = nullptr;
  QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5;
  QPushButton* Button1;
  QLineEdit *Edit6, *Edit7;
  QCPGraph* Series1;
  QLineEdit *Edit8, *Edit9, *Edit10;
  QLabel *Label12, *Label13, *Label14, *Label15, *Label11;
  QLineEdit *Edit11, *Edit12;
  QLabel *Label16, *Label17, *Label18, *Label19;
  QPlainTextEdit* Memo1 = nullptr;
  QLabel *Label20, *Label21, *Label22, *Label23;
  QPushButton* Button2;       ///< "設定…": the run settings of this session
  QLabel* Label24 = nullptr;  ///< the settings that differ from the defaults; hidden when none do
  /// Under the chart while a curve is read or fitted: what is under way, a busy bar and
  /// the button that cancels it (as Esc does). Hidden otherwise.
  QWidget* Progress = nullptr;
  QLabel* ProgressText = nullptr;
  QPushButton* CancelButton = nullptr;

  /// The reading or fit under way off the window's thread.
  BackgroundWork& Work() { return *work_; }

 public slots:
  /// One measurement run with the texts of Edit1 to Edit5. An error ends the run and is
  /// shown in the error box; the window stays usable. Input given while the run blocked
  /// the window or while a box was up is dropped. A close asked for during the run takes
  /// effect when it ends, and then no box is shown.
  void Button1Click();
  /// Opens the settings dialog; its OK applies the settings to the runs from then on.
  void Button2Click();
  /// The settings of the runs from now on: the run, the notice and the chart's empty
  /// voltage span follow them. Settings that break their rule are shown in the error box
  /// and change nothing.
  void ApplySettings(const solar::RunSettings& settings);

  /// "測定データを開く…" (Ctrl+O): asks for a measured curve's file, reads it off the
  /// window's thread and shows the curve over the runs. A file the reader cannot take is
  /// named in the error box with the reader's message, and the chart stays as it was, as it
  /// does when the reading is cancelled. Does nothing while a reading or fit is under way.
  void open();
  /// Shows the import dialog for `fileName`; its choices then read the file as openFile.
  void importFile(const QString& fileName);
  /// Reads the file `fileName` with `options` as open() does once the choices are taken.
  void openFile(const QString& fileName, const solar::CurveReadOptions& options = {});
  /// "フィット": fits the loaded curve, off the window's thread, with the area in Edit1 and
  /// the run settings' T, k and q, n free, and shows the outcome in the fit dialog. A fit
  /// that fails shows its error; a cancelled one shows nothing.
  void fit();
  /// Cancels the reading or fit under way (the progress's button, Esc).
  void cancelWork();
  /// The fit dialog's button: the five texts into Edit1 to Edit5 and the fitted cell's
  /// settings (ApplySettings), so that the next press runs the fitted cell.
  void applyFit(const solar::FittedCellTexts& texts, const solar::RunSettings& settings);

 private slots:
  void showMemoMenu(const QPoint& position);

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class ResultFields;
  class RunMathErrorReport;

  void createWindow();
  void fitIntoScreen();
  void createLabels();
  void createChart();
  void createFields();
  void createButton();
  void createSettingsControls();
  void createCurveActions();
  void createProgress();
  void showProgress(bool busy);
  void showFit(const WindowFit& fitted);
  void createMemo();
  void setTabOrder();
  void writeInitialTexts();
  void applySystemLocale();

  MeasurementListing listing_;
  std::unique_ptr<RunMathErrorReport> mathErrorReport_;
  std::unique_ptr<ResultFields> resultFields_;
  std::unique_ptr<ListingMemo> listingMemo_;
  std::unique_ptr<MeasurementRun> run_;
  std::unique_ptr<SessionListingFile> listingFile_;
  BackgroundWork* work_ = nullptr;  ///< owned by the window
  /// The import choices last taken for each form of file, offered again in the session.
  std::map<std::string, CurveReadOptions> importChoices_;
  bool running_ = false;       ///< a run is in progress
  bool closePending_ = false;  ///< the window was asked to close during the run
};

/// The one instance, set while it exists.
extern TForm1* Form1;

}  // namespace solar
