/*
 * Tests how ReportMathError reports reach a CountingReport and how MathErrorReportScope coalesces
 * them. Outside any scope, each reported count is shown one by one. Inside a scope, only the first
 * report is shown, at once, and the scope sums every count. Nested scopes keep separate totals and
 * restore the outer one on exit, and each thread has its own report receiver and scope.
 */
#include "core/math_error_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "counting_report.h"

namespace solar {
namespace {

using test::CountingReport;

TEST(MathErrorReport, OutsideAScopeEveryReportIsShown) {
  CountingReport report;
  ReportMathError(kExpOverflowReport);
  ReportMathError(kExpOverflowReport, 3);
  ReportMathError(kExpOverflowReport, 0);
  // A count of n shows n reports here: 1 + 3 + 0 gives four.
  EXPECT_EQ(report.shown.size(), 4u);
}

TEST(MathErrorReport, AScopeShowsItsFirstReportAndCountsTheRest) {
  CountingReport report;
  {
    MathErrorReportScope run;
    // A zero count neither shows anything nor uses up the scope's first showing.
    ReportMathError(kExpOverflowReport, 0);
    EXPECT_EQ(report.shown.size(), 0u) << "no report, no box";
    ReportMathError(kExpOverflowReport);
    ASSERT_EQ(report.shown.size(), 1u) << "shown at the first report, not at the scope's end";
    EXPECT_EQ(report.shown[0], "exp: OVERFLOW error");
    ReportMathError(kExpOverflowReport, 1'881'049'591);
    ReportMathError(kExpOverflowReport);
    EXPECT_EQ(report.shown.size(), 1u);
    // The total is the sum of the counts, 1 + 1'881'049'591 + 1, even though only the first call
    // was shown.
    EXPECT_EQ(run.Reports(), 1'881'049'593u);
  }
  ReportMathError(kExpOverflowReport);
  EXPECT_EQ(report.shown.size(), 2u) << "the scope's end restores showing every report";
}

TEST(MathErrorReport, EachRunsScopeShowsItsOwnFirstReport) {
  CountingReport report;
  for (int run = 0; run < 3; ++run) {
    MathErrorReportScope scope;
    ReportMathError(kExpOverflowReport, 5);
  }
  EXPECT_EQ(report.shown.size(), 3u);
}

TEST(MathErrorReport, AnInnerScopeCoalescesOnItsOwnAndRestoresTheOuter) {
  CountingReport report;
  MathErrorReportScope outer;
  ReportMathError(kExpOverflowReport, 2);
  {
    MathErrorReportScope inner;
    ReportMathError(kExpOverflowReport, 4);
    EXPECT_EQ(inner.Reports(), 4u);
  }
  ReportMathError(kExpOverflowReport);
  // The outer total is 2 before the inner scope plus 1 after it; the inner's 4 is not added to it.
  EXPECT_EQ(outer.Reports(), 3u);
  EXPECT_EQ(report.shown.size(), 2u) << "the outer's first and the inner's first";
}

TEST(MathErrorReport, ThreadsShareNeitherReceiverNorScope) {
  CountingReport mainReport;
  MathErrorReportScope mainScope;
  constexpr int kThreads = 4;
  std::vector<std::uint64_t> counts(kThreads);
  std::vector<std::size_t> shown(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // Each thread makes its own receiver and scope, so its total is (1000 + i) + 1 and it shows
    // exactly one report.
    threads.emplace_back([&, i] {
      CountingReport report;
      MathErrorReportScope run;
      ReportMathError(kExpOverflowReport, static_cast<std::uint64_t>(1000 + i));
      ReportMathError(kExpOverflowReport);
      counts[static_cast<std::size_t>(i)] = run.Reports();
      shown[static_cast<std::size_t>(i)] = report.shown.size();
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(counts[static_cast<std::size_t>(i)], static_cast<std::uint64_t>(1001 + i));
    EXPECT_EQ(shown[static_cast<std::size_t>(i)], 1u);
  }
  // The reports made on the worker threads reach neither the main thread's scope nor its receiver.
  EXPECT_EQ(mainScope.Reports(), 0u);
  EXPECT_EQ(mainReport.shown.size(), 0u);
}

}  // namespace
}  // namespace solar
