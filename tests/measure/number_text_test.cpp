/*
 * Tests the number text functions. FormatReal writes 15 significant digits in fixed notation from
 * 1E-4 up to below 1E15, and in scientific notation otherwise, with the decimal separator set.
 * ParseReal reads a strict text form, accumulating in extended precision, and throws EConvertError
 * or EOverflow with fixed messages. DecimalSeparator falls back to the point unless the separator
 * set cannot be confused with a number's other characters. The last fixture puts the x87 and SSE
 * state into unusual modes around ParseReal. It checks that the bits come out the same as under
 * the default state and that the caller's floating-point state is unchanged afterwards.
 */
#include "measure/number_text.h"

#include <fenv.h>
#include <fpu_control.h>
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/extended.h"
#include "core/sweep_constants.h"
#include "measure/measure_errors.h"
#include "support/expect_throw_msg.h"
#include "support/separator_scope.h"

namespace solar {
namespace {

// The tail of the conversion message. The expected message is a quote, the text itself, and then
// this tail.
const std::string kNotANumber = "' は浮動小数点数ではありません";
const std::string kOverflow = "浮動小数点数のオーバーフロー";

using test::SeparatorScope;

// Comparing bit patterns tells -0.0 from 0, which an equality test on doubles would not.
std::uint64_t Bits(double x) {
  return std::bit_cast<std::uint64_t>(x);
}

// ---------------------------------------------------------------------------------------
// FormatReal

struct FormatCase {
  double value;
  const char* text;
  const char* reason;
};

TEST(NumberTextFormatReal, WritesFifteenDigitsOfTheExactValue) {
  // The notation is chosen after rounding to 15 digits. Scientific form has no plus sign and no
  // exponent padding, so 0.0001 stays fixed while 5E-5 is scientific.
  const FormatCase cases[] = {
      {0.5, "0.5", "exact short value"},
      {1E-12, "1E-12", "below 0.0001: scientific, no exponent padding"},
      {0.01, "0.01", "fixed with leading zeros after the separator"},
      {50000, "50000", "integer: no separator, no trailing zeros"},
      {-0.2, "-0.2", "sign first"},
      {0.1 + 0.2, "0.3", "0.30000000000000004 is cut at the 15th digit"},
      {0.7320000000000008, "0.732000000000001", "16th digit 6 raises the 15th"},
      {-0.0009999999999998404, "-0.00099999999999984", "fixed down to X = -3"},
      {1.5959455978986625E-16, "1.59594559789866E-16", "16th digit 2: cut"},
      {0.0001, "0.0001", "smallest fixed magnitude"},
      {0.00005, "5E-5", "just below 0.0001"},
      {-1.5E-7, "-1.5E-7", "negative scientific"},
      {1E14, "100000000000000", "zeros stand in beyond the kept digits"},
      {1E15, "1E15", "10^15 is already scientific"},
      {999999999999999.9, "1E15", "the carry through nines raises the exponent first"},
      {9.999999999999998, "10", "carry into a new leading digit"},
      {1234567890123445, "1.23456789012345E15", "exact half: rounded away from zero"},
      {1234567890123455, "1.23456789012346E15", "exact half, odd 15th digit: still up"},
      {-1234567890123445, "-1.23456789012345E15", "halves of negatives away from zero too"},
      {1.7976931348623157E308, "1.79769313486232E308", "largest double"},
      {4.9406564584124654E-324, "4.94065645841247E-324", "smallest subnormal"},
      {-0.0, "0", "negative zero has no sign"},
      {0.0, "0", "zero"},
      {0.1234567890123455, "0.123456789012345",
       "exact value ...454969...: printing 16 digits would round to ...455 and then up"},
      {0.00009999999999999999, "0.0001", "the notation is chosen after rounding"},
      {123.456, "123.456", "integer and fraction parts"},
      {9223372036854775808.0, "9.22337203685478E18", "2^63"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN", "not a number"},
      {std::numeric_limits<double>::infinity(), "INF", "positive infinity"},
      {-std::numeric_limits<double>::infinity(), "-INF", "negative infinity"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(FormatReal(c.value), c.text) << c.reason;
  }
}

TEST(NumberTextFormatReal, ShowsTheRoundingOfTheSweepVoltages) {
  // The sweep's voltages, each the sum rounded to double after an extended addition.
  std::vector<std::string> texts;
  int longer = 0;
  double V = kStartVoltage;
  for (int j = 0; j < 1200; ++j) {
    // Exact to three places: j = 0 gives -0.2 and j = 932 gives 0.732.
    const double nominal = static_cast<double>(j - 200) / 1000;  // -0.2 + j/1000 to 3 places
    texts.push_back(FormatReal(V));
    if (texts.back().size() > FormatReal(nominal).size()) ++longer;
    // Each step adds in extended precision and then rounds to double, as the sweep does, so the
    // error builds up from step to step.
    V = static_cast<double>(static_cast<Extended>(V) + Widen(kVoltageStep));
  }
  // In 762 of the 1200 steps the accumulated voltage's text is longer than its nominal text.
  EXPECT_EQ(longer, 762);
  EXPECT_EQ(texts[100], "-0.0999999999999999");
  // After 200 steps the nominal voltage is 0, but the accumulated value is not.
  EXPECT_EQ(texts[200], "1.59594559789866E-16") << "the voltage nearest zero is not 0";
  EXPECT_EQ(texts[932], "0.732000000000001");
  EXPECT_EQ(texts[1199], "0.999000000000001");
}

TEST(NumberTextFormatReal, WritesTheDecimalSeparatorSet) {
  // Only the separator changes; the sign, the E and the digits do not.
  const SeparatorScope comma(',');
  EXPECT_EQ(FormatReal(0.5), "0,5");
  EXPECT_EQ(FormatReal(-1.5E-7), "-1,5E-7");
  EXPECT_EQ(FormatReal(123.456), "123,456");
  EXPECT_EQ(FormatReal(50000), "50000") << "no separator without a fraction";
}

// The int32 extremes include the minimum, whose magnitude has no int32 form, and it must still
// come out whole.
TEST(NumberTextFormatInteger, WritesPlainDecimalDigits) {
  const struct {
    std::int32_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {10, "10"},
      {50000, "50000"},
      {-7, "-7"},
      {std::numeric_limits<std::int32_t>::max(), "2147483647"},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatInteger(c.value), c.text);
}

// ---------------------------------------------------------------------------------------
// ParseReal

struct ParseCase {
  std::string_view text;
  double value;
  const char* reason;
};

TEST(NumberTextParseReal, AcceptsNumberTexts) {
  // Blanks are spaces only, a sign is optional, either digit run may be empty, and an exponent may
  // have no digits.
  const ParseCase cases[] = {
      {" 1.5 ", 1.5, "spaces around the number"},
      {"+1.5e3", 1500, "plus sign and lower-case exponent"},
      {".5", 0.5, "no integer digits"},
      {"5.", 5, "no fraction digits"},
      {"1E", 1, "empty exponent"},
      {"1E+", 1, "signed empty exponent"},
      {"1e-3", 0.001, "negative exponent divides"},
      {".", 0, "a lone separator is zero"},
      {"-.E", -0.0, "a sign, a lone separator and an empty exponent: negative zero"},
      {"0.1", 0.1, "one division by an exact power"},
      {"-0", -0.0, "a minus sign and zeros give negative zero"},
      {"-000.000", -0.0, "negative zero with a fraction"},
      {"-0E4999", -0.0, "zero mantissa under a power beyond the extended range"},
      {"0.0E-4999", 0, "zero mantissa under a tiny power"},
      {"1E-400", 0, "below the smallest subnormal"},
      {"1e-4999", 0, "far below the extended range is still just zero"},
      {"4.9406564584124654E-324", 4.9406564584124654E-324, "smallest subnormal"},
      {"2.2250738585072014E-308", 2.2250738585072014E-308, "smallest normal double"},
      {"1.7976931348623157E308", 1.7976931348623157E308, "largest double"},
      {"1E0000000000000002", 100, "leading zeros of the exponent keep it below 500"},
      {"123456789012345678901234567890", 123456789012345678901234567890.0,
       "more digits than the significand holds"},
      {"9007199254740993.0000000000000001", 9007199254740992.0,
       "the trailing 1 is lost in the extended accumulation, so the rounding to double "
       "meets a tie (2^53 + 1) and goes to even; a correctly rounding parser gives 2^53 + 2"},
  };
  for (const ParseCase& c : cases) {
    const double parsed = ParseReal(c.text);
    EXPECT_EQ(Bits(parsed), Bits(c.value)) << "'" << c.text << "': " << c.reason;
  }
}

TEST(NumberTextParseReal, RejectsTextsThatAreNotNumbers) {
  // Too many digits for the extended range is still a conversion error, not an overflow.
  const std::string manyDigits(5000, '7');
  const std::string manyFractionDigits = "0." + std::string(5000, '3');
  const struct {
    std::string_view text;
    const char* reason;
  } cases[] = {
      {"", "empty"},
      {"   ", "blanks only"},
      {"-", "a sign alone"},
      {"+", "a plus sign alone"},
      {"E5", "an exponent without a mantissa"},
      {"1,000", "no thousands separator"},
      {"1.2.3", "a second separator"},
      {"0x10", "no hexadecimal"},
      {"1e5x", "a letter after the exponent"},
      {"\t1", "a tab is not a blank"},
      {"1\t", "a trailing tab is not a blank"},
      {"1E6000", "the exponent stops at 600, the 0 is left over"},
      {"1E-5000", "the same for a negative exponent"},
      {"1E4933", "beyond the extended range"},
      {manyDigits, "thousands of digits exceed the extended range"},
      {manyFractionDigits, "digits of the fraction count as well"},
      {"1 2", "a blank inside the number"},
      {"- 1", "a blank after the sign"},
      {"\xef\xbc\x91", "a full-width digit (UTF-8) is an ordinary character"},
      {"1\xc2\xa0", "a no-break space is not a blank"},
      {std::string_view("1\0", 2), "a NUL byte is an ordinary character"},
      {"nan", "no NaN text"},
      {"INF", "no infinity text"},
      {" abc", "the message keeps the leading blank"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    // Built with append so that the NUL case keeps its text whole.
    const std::string expected = std::string("'").append(c.text).append(kNotANumber);
    EXPECT_THROW_MSG(ParseReal(c.text), EConvertError, expected.c_str());  // what() ends at a NUL
  }
}

// These texts are numbers the extended range holds but a double does not: 1E4932 raises the
// overflow, while 1E4933 is a conversion error.
TEST(NumberTextParseReal, RaisesTheOverflowBeyondTheDoubleRange) {
  const struct {
    std::string_view text;
    const char* reason;
  } cases[] = {
      {"1E600", "the exponent reached 500 and stopped at the end of the text"},
      {"1E0500", "a leading zero of the exponent is taken"},
      {"-1E309", "negative values overflow too"},
      {"1.7976931348623159E308", "beyond the rounding bound of the largest double"},
      {"1E4932", "the largest power the extended format holds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_THROW_MSG(ParseReal(c.text), EOverflow, kOverflow);
  }
}

TEST(NumberTextParseReal, DividesBeyondTheLargestPowerInTwoSteps) {
  // 10^4700 / 10^4933: the power has no finite extended form, the quotient is a double.
  const std::string text = "1" + std::string(4700, '0') + "E-4933";
  const double parsed = ParseReal(text);
  // 4700 roundings of the accumulation may leave a few units of the last place.
  EXPECT_NEAR(parsed / 1E-233, 1, 1E-14);
}

TEST(NumberTextParseReal, ReadsTheDecimalSeparatorSet) {
  const SeparatorScope comma(',');
  EXPECT_EQ(ParseReal("0,5"), 0.5);
  EXPECT_EQ(ParseReal(" -1,5e-7 "), -1.5E-7);
  // With the comma set, the point is an ordinary character, so the text is rejected.
  EXPECT_THROW(ParseReal("0.5"), EConvertError);
}

TEST(NumberTextDecimalSeparator, TakesOnlyAnUnambiguousAsciiCharacter) {
  const struct {
    char separator;
    char taken;
  } cases[] = {
      {',', ','}, {'.', '.'}, {'\'', '\''}, {'5', '.'},  {'+', '.'},    {'-', '.'},    {'E', '.'},
      {'e', '.'}, {' ', '.'}, {'\t', '.'},  {'\0', '.'}, {'\x7f', '.'}, {'\xa5', '.'},
  };
  for (const auto& c : cases) {
    const SeparatorScope scope(c.separator);
    EXPECT_EQ(DecimalSeparator(), c.taken) << static_cast<int>(c.separator);
  }
  // Once the scope ends, the point is back.
  EXPECT_EQ(DecimalSeparator(), '.');
}

// ---------------------------------------------------------------------------------------
// The floating-point state around ParseReal

struct FloatingPointState {
  int rounding;
  int enabledTraps;
  int raisedFlags;
  fpu_control_t x87Control;
  unsigned int mxcsr;

  static FloatingPointState Current() {
    FloatingPointState s{};
    s.rounding = fegetround();
    // fegetexcept is a glibc extension that returns the traps currently enabled.
    s.enabledTraps = fegetexcept();
    s.raisedFlags = fetestexcept(FE_ALL_EXCEPT);
    _FPU_GETCW(s.x87Control);
    s.mxcsr = _mm_getcsr();
    return s;
  }
  bool operator==(const FloatingPointState&) const = default;
};

/// A caller with an unusual state: rounding upward, x87 precision of a double, the three
/// faults trapping. Puts the default state back afterwards.
class NumberTextCallerState : public ::testing::Test {
 protected:
  // Saves the default environment and control word, so TearDown can restore them even when a check
  // stops the test midway.
  void SetUp() override {
    fegetenv(&default_);
    _FPU_GETCW(defaultControl_);
  }
  void TearDown() override {
    fesetenv(&default_);
    _FPU_SETCW(defaultControl_);
  }
  // Clears the flags first, so the snapshot taken after Enter starts with none raised.
  void Enter() {
    feclearexcept(FE_ALL_EXCEPT);
    fesetround(FE_UPWARD);
    fpu_control_t control;
    _FPU_GETCW(control);
    // Swaps the precision control from extended to a 53-bit double mantissa.
    control = static_cast<fpu_control_t>((control & ~_FPU_EXTENDED) | _FPU_DOUBLE);
    _FPU_SETCW(control);
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  }
  void Leave() {
    // Traps are disabled before the environment is restored.
    fedisableexcept(FE_ALL_EXCEPT);
    fesetenv(&default_);
    _FPU_SETCW(defaultControl_);
  }

 private:
  fenv_t default_;
  fpu_control_t defaultControl_;
};

// Each expected result is taken under the default state. It is then compared with the result under
// the unusual state, and the state must be unchanged, including the flags, even when ParseReal
// throws.
TEST_F(NumberTextCallerState, ParseRealGivesTheSameBitsAndRestoresTheState) {
  const std::string manyDigits(6000, '9');
  const std::string_view texts[] = {
      "0.1",                             // rounding upward would give the next double
      "1e-3",                            // division
      "123456789012345678901234567890",  // a 53-bit precision would round the accumulation
      "1.7976931348623157E308",
      "1E-400",
      "-0",
      "1E600",
      "1E6000",
      manyDigits,
      "1E4932",
      "1e-4999",
      "x",
  };
  for (const std::string_view text : texts) {
    std::string expected;
    try {
      // Both calls must agree, so the value and its bits come from the same parse.
      expected = FormatReal(ParseReal(text)) + " " + std::to_string(Bits(ParseReal(text)));
    } catch (const Error& e) {
      expected = e.what();
    }

    Enter();
    const FloatingPointState before = FloatingPointState::Current();
    std::string got;
    double parsed = 0;
    try {
      parsed = ParseReal(text);
    } catch (const Error& e) {
      got = e.what();
    }
    const FloatingPointState after = FloatingPointState::Current();
    Leave();

    // got stays empty only when nothing was thrown.
    if (got.empty()) got = FormatReal(parsed) + " " + std::to_string(Bits(parsed));
    EXPECT_EQ(got, expected) << "'" << text.substr(0, 40) << "'";
    // An overflow or inexact flag left raised by ParseReal would make the snapshots differ.
    EXPECT_TRUE(after == before) << "'" << text.substr(0, 40) << "'";
  }
}

}  // namespace
}  // namespace solar
