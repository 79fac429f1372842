// The import dialog's choices for files real instruments write: what it detects, what it
// warns about, what its changed choices read, and the batch options it names.

#include "ui/import_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <optional>
#include <ostream>
#include <string>

namespace solar {
namespace {

// Joins the build-defined test data directory with its import subfolder, so each test names a file
// alone; a name with no file behind it, such as none.csv, still yields a path that the dialog then
// fails to read.
std::string DataFile(const char* name) {
  return std::string(SOLAR_IV_UI_TEST_DATA) + "/import/" + name;
}

// One row of the parameterised test: the area given in the base options, and what the dialog must
// show once it has read the file with them.
struct Case {
  const char* reason;
  const char* file;
  double area;       // S [cm²] the window's field holds
  bool unitWarned;   // "電流が mA の可能性があります" with its switch
  std::size_t runs;  // entries of the run box beyond the detected one
  bool dark;
  const char* firstVoltage;  // the points table's first cell
};

// Google Test finds this overload by argument-dependent lookup and uses it when a case fails, so
// the output names the row by its reason instead of dumping the struct's bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.reason;
}

// Rows two and three read the same bare-ma.csv and differ only in area: at 1 cm² the unit warning
// must appear, at 100 cm² it must not. The readings alone therefore do not decide the warning; the
// area given with them does.
const Case kCases[] = {
    {"a German spreadsheet's ';' and ',' decimals with a unit in its header", "german.csv", 1,
     false, 1, false, "-0.1"},
    {"a bare header whose current is implausible in A at 1 cm²", "bare-ma.csv", 1, true, 1, false,
     "-0.1"},
    {"the same current is plausible in A for a 100 cm² module", "bare-ma.csv", 100, false, 1, false,
     "-0.1"},
    {"a sweep forth and back: two sweeps to choose", "two-sweeps.csv", 1, false, 2, false, "-0.1"},
    {"no point delivers power: a dark curve", "dark.csv", 1, false, 1, true, "-0.1"},
    {"a source-measure unit's export: its own lines, then its header, CR LF", "keithley.csv", 1,
     false, 1, false, "-0.1"},
};

// The fixture adds nothing of its own; it exists so that TEST_P can take a Case as its parameter.
class ImportDialogDetects : public testing::TestWithParam<Case> {};

TEST_P(ImportDialogDetects, ShowsTheReadersChoices) {
  const Case& c = GetParam();
  CurveReadOptions base;
  base.area = c.area;
  // The last argument is empty, so no earlier choices are offered and every shown value comes from
  // the file alone.
  ImportDialog dialog(QString::fromStdString(c.file), DataFile(c.file), base, {});
  // ASSERT ends the case when the preview fails, and the message carries the warning label so the
  // reader's refusal shows up in the test output.
  ASSERT_TRUE(dialog.Preview().has_value())
      << c.reason << ": " << dialog.warningLabel->text().toStdString();
  // The dialog is never shown, so isVisible would be false for every child; isVisibleTo asks
  // whether the widget would be visible once the dialog is shown.
  EXPECT_EQ(dialog.unitWarning->isVisibleTo(&dialog), c.unitWarned) << c.reason;
  if (c.unitWarned) {
    EXPECT_EQ(dialog.unitWarning->text(), QStringLiteral("電流が mA の可能性があります"));
  }
  // The run box's first entry stands for the detected choice, so its count minus one is the number
  // of runs offered: two-sweeps.csv expects 2, so its box must hold 3 entries.
  EXPECT_EQ(static_cast<std::size_t>(dialog.runBox->count() - 1), c.runs) << c.reason;
  EXPECT_EQ(dialog.Preview()->dark, c.dark) << c.reason;
  ASSERT_GT(dialog.pointsTable->rowCount(), 0) << c.reason;
  // The cell's text is compared as a string, so the table's number formatting is checked together
  // with the value.
  EXPECT_EQ(dialog.pointsTable->item(0, 0)->text().toStdString(), c.firstVoltage) << c.reason;
  // Nothing is preselected: the detected choices take the file as the batch command does
  // without options.
  EXPECT_EQ(dialog.BatchOptionsText(), QString()) << c.reason;
  // The count label is compared whole, with its label, not just the number.
  EXPECT_EQ(dialog.countLabel->text(), QStringLiteral("点数: 41")) << c.reason;
}

// The generator names the instances Case0 to Case5, because the reason strings hold spaces and
// punctuation that are not allowed in Google Test names.
INSTANTIATE_TEST_SUITE_P(RealFiles, ImportDialogDetects, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) {
                           return "Case" + std::to_string(param.index);
                         });

TEST(ImportDialog, TheSwitchReadsTheCurrentInMilliamperes) {
  CurveReadOptions base;
  base.area = 1;
  ImportDialog dialog(QStringLiteral("bare-ma.csv"), DataFile("bare-ma.csv"), base, {});
  // The preview is dereferenced without a check; the parameterised row for bare-ma.csv at 1 cm²
  // already asserts that this read succeeds.
  const double amperes = dialog.Preview()->points.front().I;
  dialog.unitSwitch->click();
  ASSERT_TRUE(dialog.Preview().has_value());
  // The preview is rebuilt after the click, and its first current must be exactly the ampere
  // reading divided by 1000, so a reading of 35 becomes 0.035.
  EXPECT_DOUBLE_EQ(dialog.Preview()->points.front().I, amperes / 1000);
  // Once the unit is chosen by hand, the warning about it is hidden and the unit becomes the only
  // batch option the dialog names.
  EXPECT_FALSE(dialog.unitWarning->isVisibleTo(&dialog));
  EXPECT_EQ(dialog.BatchOptionsText(), QStringLiteral("--mA"));
}

// The switch's key and Enter at once, as they come from a user typing ahead or from a busy
// machine: Qt clicks a button by its shortcut only 100 ms later, after Enter has read the
// file.
TEST(ImportDialog, EnterRightAfterTheSwitchsKeyReadsInMilliamperes) {
  CurveReadOptions base;
  base.area = 1;
  ImportDialog dialog(QStringLiteral("bare-ma.csv"), DataFile("bare-ma.csv"), base, {});
  // Stays empty unless importAccepted fires, so has_value below shows that Return accepted the
  // dialog.
  std::optional<CurveReadOptions> taken;
  QObject::connect(&dialog, &ImportDialog::importAccepted,
                   [&](const CurveReadOptions& options, const std::string&) { taken = options; });
  dialog.show();
  // Key clicks go to the active window, so the test waits for activation before it types anything.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  // Alt+M and Return follow each other without any event processing between them, which is the
  // case the comment above the test describes.
  QTest::keyClick(&dialog, Qt::Key_M, Qt::AltModifier);
  QTest::keyClick(&dialog, Qt::Key_Return);
  ASSERT_TRUE(taken.has_value());
  // The accepted options must carry milliamperes, so Return's read already included the switch
  // that was still pending.
  EXPECT_EQ(taken->unit, CurrentUnit::Milliampere);
}

TEST(ImportDialog, AChosenSweepAndSignNameTheirBatchOptions) {
  ImportDialog dialog(QStringLiteral("two-sweeps.csv"), DataFile("two-sweeps.csv"), {}, {});
  // findData looks up the entry whose item data is run 1, not the entry at index 1, so the order
  // of the box's entries does not affect the test.
  dialog.runBox->setCurrentIndex(dialog.runBox->findData(1));
  // The sign is stored in the box as an int, so the lookup has to pass the enum cast to int.
  dialog.signBox->setCurrentIndex(dialog.signBox->findData(static_cast<int>(CurrentSign::Load)));
  ASSERT_TRUE(dialog.Preview().has_value());
  EXPECT_EQ(dialog.Preview()->run, 1u);
  // The whole string is compared, so the order of the options matters as well: the sign comes
  // before the run.
  EXPECT_EQ(dialog.BatchOptionsText(), QStringLiteral("--sign load --run 1"));
}

TEST(ImportDialog, AChoiceTheFileRefusesSaysWhyAndReadsNothing) {
  // Split at ';', the comma file's lines hold one field: no voltage column.
  ImportDialog dialog(QStringLiteral("bare-ma.csv"), DataFile("bare-ma.csv"), {}, {});
  // Choosing the semicolon forces a separator the file does not use, and the preview is rebuilt
  // with it.
  dialog.separatorBox->setCurrentIndex(
      dialog.separatorBox->findData(static_cast<int>(FieldSeparator::Semicolon)));
  EXPECT_FALSE(dialog.Preview().has_value());
  const std::string path = DataFile("bare-ma.csv");
  // The label holds the Japanese text after the full path, and the tooltip checked next keeps the
  // reader's English for the same message.
  EXPECT_EQ(dialog.warningLabel->text().toStdString(),
            path + ": 1 行目: 電圧の列 (V、U、Voltage、Volt、Bias) がありません (列: 'V,I')");
  EXPECT_EQ(dialog.warningLabel->toolTip().toStdString(),
            path +
                ": line 1: no voltage column (V, U, Voltage, Volt or Bias) among the columns "
                "'V,I'");
  // A refused read leaves the count at zero; no earlier preview is kept.
  EXPECT_EQ(dialog.countLabel->text(), QStringLiteral("点数: 0"));
}

// A header the reader does not know is refused, and its columns are offered to be named.
TEST(ImportDialog, ARefusedHeadersColumnsCanBeNamed) {
  ImportDialog dialog(QStringLiteral("named-columns.txt"), DataFile("named-columns.txt"), {}, {});
  EXPECT_FALSE(dialog.Preview().has_value());
  // Both column boxes stay enabled after a refusal and list the header's names as item data after
  // the first entry; findData of at least 1 means each name is an entry of its own.
  for (QComboBox* box : {dialog.voltageBox, dialog.currentBox}) {
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(box->itemText(0), QStringLiteral("検出: なし"));
    EXPECT_GE(box->findData(QStringLiteral("V_source")), 1);
    EXPECT_GE(box->findData(QStringLiteral("I_meas")), 1);
  }
  // Nothing else was told either: each choice is left to the reader, not shown as found.
  for (QComboBox* box : {dialog.separatorBox, dialog.decimalBox, dialog.unitBox, dialog.signBox,
                         dialog.darkBox, dialog.runBox}) {
    // The box's objectName goes into the failure message, so a failing box is named in the output.
    EXPECT_EQ(box->itemText(0), QStringLiteral("自動")) << box->objectName().toStdString();
  }
  dialog.voltageBox->setCurrentIndex(dialog.voltageBox->findData(QStringLiteral("V_source")));
  dialog.currentBox->setCurrentIndex(dialog.currentBox->findData(QStringLiteral("I_meas")));
  // With both columns named, the same file reads, and the batch options name exactly those two
  // columns.
  ASSERT_TRUE(dialog.Preview().has_value()) << dialog.warningLabel->text().toStdString();
  EXPECT_EQ(dialog.countLabel->text(), QStringLiteral("点数: 41"));
  EXPECT_EQ(dialog.BatchOptionsText(),
            QStringLiteral("--voltage-column V_source --current-column I_meas"));

  // The next file with that header gets the columns named again.
  std::optional<CurveReadOptions> remembered = dialog.Options();
  std::string askedFor;
  // The lookup runs while the dialog is being constructed, so askedFor is already set when the
  // next line checks it.
  ImportDialog next(QStringLiteral("named-columns.txt"), DataFile("named-columns.txt"), {},
                    [&](const std::string& form) {
                      askedFor = form;
                      return remembered;
                    });
  // For a refused header the form string is "refused" followed by each header name, one per line.
  EXPECT_EQ(askedFor, "refused\nV_source\nI_meas\n");
  ASSERT_TRUE(next.Preview().has_value());
  // Given the remembered options, the second dialog names the same batch options without any
  // choice made by hand.
  EXPECT_EQ(next.BatchOptionsText(), dialog.BatchOptionsText());
}

TEST(ImportDialog, TheReadersWarningsAreJapaneseWithTheEnglishInTheTooltip) {
  ImportDialog dialog(QStringLiteral("dark.csv"), DataFile("dark.csv"), {}, {});
  ASSERT_TRUE(dialog.Preview().has_value());
  const std::string path = DataFile("dark.csv");
  // The label shows the Japanese text after the path; the tooltip keeps the English text the
  // reader wrote.
  EXPECT_EQ(dialog.warningLabel->text().toStdString(),
            path + ": 電力を出す点がありません: 暗電流の曲線です");
  EXPECT_EQ(dialog.warningLabel->toolTip().toStdString(),
            path + ": no point delivers power: a dark curve");
  ImportDialog plain(QStringLiteral("german.csv"), DataFile("german.csv"), {}, {});
  // The dialog is never shown, so isHidden is checked: it reports an explicit hide, while a
  // visibility test would be false in any case.
  EXPECT_TRUE(plain.warningLabel->isHidden()) << plain.warningLabel->text().toStdString();
  EXPECT_EQ(plain.warningLabel->toolTip(), QString());
}

TEST(ImportDialog, AMissingFileOpensTheDialogWithItsReason) {
  // Constructing the dialog with a missing file throws nothing; the reason is shown in the label,
  // and the preview is empty.
  ImportDialog dialog(QStringLiteral("none.csv"), DataFile("none.csv"), {}, {});
  EXPECT_FALSE(dialog.Preview().has_value());
  EXPECT_EQ(dialog.warningLabel->text().toStdString(),
            DataFile("none.csv") + ": 読み込めません: ファイルまたはディレクトリがありません");
  EXPECT_EQ(dialog.warningLabel->toolTip().toStdString(),
            DataFile("none.csv") + ": cannot read: No such file or directory");
}

TEST(ImportDialog, TheLastChoicesForAFileOfTheSameFormAreOfferedAgain) {
  CurveReadOptions base;
  base.area = 1;
  std::string askedForm;
  ImportDialog first(QStringLiteral("bare-ma.csv"), DataFile("bare-ma.csv"), base, {});
  // The switch is clicked before the Ok button, so the accepted options carry milliamperes.
  first.unitSwitch->click();
  std::optional<CurveReadOptions> options;
  QObject::connect(&first, &ImportDialog::importAccepted,
                   [&](const CurveReadOptions& taken, const std::string&) { options = taken; });
  // Clicking Ok emits importAccepted with the options chosen, which the connection above stores.
  first.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  ASSERT_TRUE(options.has_value());
  // The dark file has the same bare "V,I" header and separators.
  ImportDialog second(QStringLiteral("dark.csv"), DataFile("dark.csv"), base,
                      [&](const std::string& form) -> std::optional<CurveReadOptions> {
                        // Records the form it is asked about and returns the first dialog's
                        // accepted options as the remembered ones.
                        askedForm = form;
                        return options;
                      });
  // The second file is asked about with the first file's form string, so both files have one form.
  EXPECT_EQ(askedForm, first.Form());
  // The remembered unit comes back as a choice of its own and is named as --mA.
  EXPECT_EQ(second.BatchOptionsText(), QStringLiteral("--mA"));
}

}  // namespace
}  // namespace solar

namespace solar {
namespace {

// Remembered run 1 and the load sign are offered for dark.csv; the expected options keep only the
// sign, so the run the file does not have is dropped rather than refusing the read.
TEST(ImportDialog, ASweepTheNextFileDoesNotHaveIsNotOfferedAgain) {
  CurveReadOptions taken;
  taken.run = 1;
  taken.sign = CurrentSign::Load;
  ImportDialog dialog(QStringLiteral("dark.csv"), DataFile("dark.csv"), {},
                      [&](const std::string&) -> std::optional<CurveReadOptions> { return taken; });
  ASSERT_TRUE(dialog.Preview().has_value()) << dialog.warningLabel->text().toStdString();
  EXPECT_EQ(dialog.BatchOptionsText(), QStringLiteral("--sign load"));
}

}  // namespace
}  // namespace solar
