/*
 * Tests FormatRoundTrip, which writes the shortest text that strtod in the C locale reads back as
 * the same bits. It uses the exponent form of printf, as in e+308 and e-12, writes lower-case inf
 * and nan, and keeps the point whatever the decimal separator set.
 */
#include "measure/round_trip_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "measure/number_text.h"

namespace solar {
namespace {

using Limits = std::numeric_limits<double>;

struct Case {
  const char* why;
  double value;
  const char* text;  ///< the shortest text that reads back as the value
};

TEST(FormatRoundTrip, GivesTheShortestTextThatReadsBackAsTheSameBits) {
  const Case cases[] = {
      {"a plain decimal fraction", 0.1, "0.1"},
      {"the initial Jo: an exponent where it is shorter", 1e-12, "1e-12"},
      {"an integer value", 50000, "50000"},
      {"negative", -0.2, "-0.2"},
      {"zero", 0.0, "0"},
      {"negative zero keeps its sign", -0.0, "-0"},
      {"seventeen digits are needed", 0.30000000000000004, "0.30000000000000004"},
      {"the largest double", Limits::max(), "1.7976931348623157e+308"},
      {"the smallest normal double", Limits::min(), "2.2250738585072014e-308"},
      {"the smallest subnormal", Limits::denorm_min(), "5e-324"},
      {"the largest subnormal", std::bit_cast<double>(std::uint64_t{0x000FFFFFFFFFFFFF}),
       "2.225073858507201e-308"},
      {"a voltage of the sweep, as accumulated", 0.7320000000000005, "0.7320000000000005"},
      {"infinity", Limits::infinity(), "inf"},
      {"negative infinity", -Limits::infinity(), "-inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string text = FormatRoundTrip(c.value);
    EXPECT_EQ(text, c.text);
    // Only finite values are read back; NaN is checked by its text alone.
    if (std::isfinite(c.value)) {
      // strtod in the C locale is the reader the text is for.
      const double back = std::strtod(text.c_str(), nullptr);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(c.value));
    }
  }
  EXPECT_EQ(FormatRoundTrip(Limits::quiet_NaN()), "nan");
}

TEST(FormatRoundTrip, WritesThePointWhateverTheDecimalSeparator) {
  SetDecimalSeparator(',');
  const std::string text = FormatRoundTrip(0.5);
  // The separator is reset before the check, so a failed expectation cannot leave the comma set
  // for later tests.
  SetDecimalSeparator('.');
  EXPECT_EQ(text, "0.5");
}

}  // namespace
}  // namespace solar
