/*
 * Checks ShownRunsNotice, which describes the settings of the runs on a chart and of the next run
 * in one notice, against a table of cases, each labelled by its reason.
 */
#include "measure/shown_runs_notice.h"

#include <gtest/gtest.h>

#include <vector>

namespace solar {
namespace {

// Differs from the defaults only in the constants n and T, which the notice names with T in
// kelvin.
RunSettings Hot() {
  RunSettings s;
  s.constants.n = 1.2;
  s.constants.T = 320;
  return s;
}

// Only the sweep's end changes, yet the expected text also gives the sweep's start and step.
RunSettings Wide() {
  RunSettings s;
  s.sweep.end = 1.2;
  return s;
}

RunSettings Exact() {
  RunSettings s;
  s.solver = Solver::Exact;
  return s;
}

const RunSettings kDefaults;

struct NoticeCase {
  const char* why;
  std::vector<RunSettings> shown;
  RunSettings next;
  const char* notice;
};

// The cases show two rules: runs with equal settings are grouped by run number, with consecutive
// numbers joined as in 2–3, and the next run gets its own parenthesis unless every shown run
// already has its settings.
const NoticeCase kNoticeCases[] = {
    {"nothing to tell with the defaults everywhere", {}, kDefaults, ""},
    {"default runs and a default next run: nothing", {kDefaults, kDefaults}, kDefaults, ""},
    {"an empty chart tells what the runs will be made with", {}, Hot(), "設定: n 1.2, T 320 K"},
    {"runs made with the next run's settings", {Hot(), Hot()}, Hot(), "設定: n 1.2, T 320 K"},
    {"after the defaults are restored the runs shown are still described",
     {Hot()},
     kDefaults,
     "設定: n 1.2, T 320 K（次の実行は初期値）"},
    {"default runs shown while the next run differs",
     {kDefaults},
     Hot(),
     "設定: 初期値（次の実行は n 1.2, T 320 K）"},
    {"runs of different settings, each group by its runs",
     {kDefaults, Hot(), Hot(), kDefaults, Hot()},
     Hot(),
     "設定: 実行 1,4 は初期値、実行 2–3,5 は n 1.2, T 320 K（次の実行は n 1.2, T 320 K）"},
    {"three groups, the next run like the second only",
     {Hot(), Wide(), kDefaults, kDefaults, kDefaults},
     Wide(),
     "設定: 実行 1 は n 1.2, T 320 K、実行 2 は掃引 -0.2 V〜1.2 V 刻み 0.001 V、実行 3–5 は初期値"
     "（次の実行は掃引 -0.2 V〜1.2 V 刻み 0.001 V）"},
    {"the solver is a setting like the others",
     {Exact()},
     kDefaults,
     "設定: 解法 厳密解（次の実行は初期値）"},
};

TEST(ShownRunsNotice, DescribesTheRunsShownAndTheNextRunApart) {
  for (const NoticeCase& c : kNoticeCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ShownRunsNotice(c.shown, c.next), c.notice);
  }
}

}  // namespace
}  // namespace solar
