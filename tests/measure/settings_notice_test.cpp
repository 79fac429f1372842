/*
 * Tests SettingsNotice, a Japanese summary of the settings that differ from the defaults. It is
 * empty for the defaults and the stepping solver, puts the exact solver after the other settings,
 * and names the second diode only under the double-diode model.
 */
#include "measure/settings_notice.h"

#include <gtest/gtest.h>

namespace solar {
namespace {

TEST(SettingsNotice, NamesTheExactSolverAfterTheOtherSettingsAndNothingForTheStepping) {
  RunSettings settings;
  EXPECT_EQ(SettingsNotice(settings), "");
  settings.solver = Solver::Exact;
  EXPECT_FALSE(settings.IsDefault());
  EXPECT_EQ(SettingsNotice(settings), "解法 厳密解");
  settings.constants.n = 1.2;
  EXPECT_EQ(SettingsNotice(settings), "n 1.2, 解法 厳密解");
  settings.solver = Solver::Stepping;
  EXPECT_EQ(SettingsNotice(settings), "n 1.2");
}

TEST(SettingsNotice, NamesTheDoubleDiodeModelWithItsSecondDiodeAndNothingOfItForOne) {
  RunSettings settings;
  settings.solver = Solver::Exact;
  settings.secondDiode = {1e-8, 1.8};
  // A non-default second diode is left out while the model is single.
  EXPECT_EQ(SettingsNotice(settings), "解法 厳密解");
  settings.model = DiodeModel::Double;
  EXPECT_EQ(SettingsNotice(settings), "解法 厳密解, 二ダイオード Jo2 1E-8 A/cm^2 n2 1.8");
}

}  // namespace
}  // namespace solar
