// The settings dialog's choice of the solver: the exact root instead of the stepping search,
// named under the chart like any other setting that differs, and the run it makes.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "captured_boxes.h"
#include "measure/measurement_listing.h"
#include "measure/measurement_run.h"
#include "ui/main_form.h"
#include "ui/settings_dialog.h"

namespace solar {
namespace {

/// A shown, active window whose listing file goes to a fresh directory, with every error
/// box captured.
class SolverChoice : public testing::Test {
 protected:
  SolverChoice() : previousDirectory_(QDir::currentPath()) {
    QDir::setCurrent(directory_.path());
    form_ = std::make_unique<TForm1>();
    form_->show();
    form_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }
  ~SolverChoice() override {
    form_.reset();
    QDir::setCurrent(previousDirectory_);
  }

  TForm1& Form() { return *form_; }

  /// The settings dialog the window has open, after the dialogs closed before it are gone.
  SettingsDialog* OpenDialog() {
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SettingsDialog* dialog = nullptr;
    for (SettingsDialog* d : form_->findChildren<SettingsDialog*>()) {
      if (d->isVisible()) dialog = d;
    }
    return dialog;
  }

  test::CapturedBoxes boxes_;

 private:
  QString previousDirectory_;
  QTemporaryDir directory_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(SolverChoice, TheExactSolverIsChosenInTheDialogNamedUnderTheChartAndRun) {
  SettingsDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  QComboBox* combo = dialog->ComboSolver;
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(0), QStringLiteral("ステップ探索 (これまでの一覧と同じ値)"));
  EXPECT_EQ(combo->itemText(1), QStringLiteral("厳密解 (モデルの方程式の根)"));
  EXPECT_EQ(combo->currentIndex(), 0) << "the stepping search by default";

  // Chosen from the keyboard, as a user does in a closed combo box.
  combo->setFocus(Qt::TabFocusReason);
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(combo->currentIndex(), 1);
  QTest::mouseClick(dialog->ButtonOk, Qt::LeftButton);
  ASSERT_EQ(boxes_.Size(), 0u);
  EXPECT_TRUE(Form().Label24->isVisible());
  EXPECT_EQ(Form().Label24->text(), QStringLiteral("設定: 解法 厳密解"));

  // The run is the headless exact run: the same listing and results.
  QTest::mouseClick(Form().Button1, Qt::LeftButton);
  ASSERT_EQ(boxes_.Size(), 0u);
  RunSettings exact;
  exact.solver = Solver::Exact;
  MeasurementListing listing;
  MeasurementRun run(listing, nullptr, nullptr, std::nullopt);
  run.SetSettings(exact);
  const ResultTexts expected = run.Execute("0.5", "1E-12", "0.01", "10", "50000");
  EXPECT_EQ(Form().Edit7->text().toStdString(), expected.Voc);
  EXPECT_EQ(Form().Edit11->text().toStdString(), expected.Roc);
  EXPECT_EQ(Form().Listing().Text(), listing.Text());

  // Opened again it shows the choice; its button brings the stepping search back.
  dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->ComboSolver->currentIndex(), 1);
  QTest::mouseClick(dialog->ButtonDefaults, Qt::LeftButton);
  EXPECT_EQ(dialog->ComboSolver->currentIndex(), 0);
  QTest::mouseClick(dialog->ButtonCancel, Qt::LeftButton);
  EXPECT_EQ(Form().Label24->text(), QStringLiteral("設定: 解法 厳密解")) << "Cancel keeps it";
}

}  // namespace
}  // namespace solar
