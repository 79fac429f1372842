// Typing slips and unphysical values, as a new user enters them: each run ends in a moment
// with the outcome of the stepping search under its bound of 2^31 steps per search, which
// took a minute or more for each of them. The expected texts come from that stepping search.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/counting_report.h"
#include "core/math_error_report.h"
#include "core/no_operating_point.h"
#include "measure/measurement_listing.h"
#include "measure/measurement_run.h"
#include "support/scratch_directory.h"

namespace solar {
namespace {

using test::ReadBytes;

struct UnphysicalCase {
  const char* why;
  std::vector<std::string> texts;  // S, Jo, Jph, Rs, Rsh
  std::uint64_t points;            // listed before the search that cannot end
  std::uint64_t reports;           // the stepping search's overflow reports, before coalescing
  const char* message;
};

const UnphysicalCase kCases[] = {
    {"Jo -1E-12: a negative diode current",
     {"0.5", "-1E-12", "0.01", "10", "50000"},
     728,
     0,
     "電圧 0.528000000000001 V で動作点が見つかりません"},
    {"Rs -10: the junction voltage runs away into the exponential's overflow, each of the "
     "last search's steps up to the bound reporting it",
     {"0.5", "1E-12", "0.01", "-10", "50000"},
     1095,
     1'881'049'592,
     "電圧 0.895000000000001 V で動作点が見つかりません"},
    {"a 10 A cell with a negative shunt",
     {"243", "1E-12", "0.04", "0.005", "-1E6"},
     4,
     0,
     "電圧 -0.196 V で動作点が見つかりません"},
};

// What a window's run owes the user is counted before the run coalesces it.
using CountingReceiver = test::CountingReport;

TEST(UnphysicalInput, EachRunEndsAtOnceWithTheSteppingSearchsError) {
  for (const UnphysicalCase& c : kCases) {
    SCOPED_TRACE(c.why);
    test::ScratchDirectory scratch;
    CountingReceiver receiver;
    MeasurementListing listing;
    MeasurementRun run(listing, nullptr, nullptr, "Memo.txt");
    const std::vector<std::string>& t = c.texts;
    try {
      run.Execute(t[0], t[1], t[2], t[3], t[4]);
      ADD_FAILURE() << "the run ended without an error";
    } catch (const ENoOperatingPoint& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // One line per listed point after the header's.
    std::uint64_t lines = 0;
    for (const char ch : listing.Text()) lines += ch == '\n' ? 1 : 0;
    EXPECT_EQ(lines - 1, c.points);
    EXPECT_EQ(run.MathErrorReports(), c.reports);
    EXPECT_EQ(receiver.shown.size(), c.reports > 0 ? 1u : 0u) << "one report for the run";
    // The stepping search made about 10^9 evaluations for each.
    EXPECT_LE(run.Evaluations(), 10'000u);
  }
}

TEST(UnphysicalInput, TheBatchCommandPrintsTheOverflowLineOncePerRun) {
  for (const UnphysicalCase& c : kCases) {
    SCOPED_TRACE(c.why);
    test::ScratchDirectory scratch;
    std::string command = std::string("LC_ALL=C '") + SOLAR_IV_MEASURE_COMMAND + "' --";
    for (const std::string& text : c.texts) command += " " + text;
    command += " >out 2>err";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string overflowLine = c.reports > 0 ? "exp: OVERFLOW error\n" : "";
    EXPECT_EQ(ReadBytes("err"), overflowLine + c.message + "\n");
    EXPECT_EQ(ReadBytes("out"), "");
    EXPECT_FALSE(std::filesystem::exists("Memo.txt"));
  }
}

}  // namespace
}  // namespace solar
