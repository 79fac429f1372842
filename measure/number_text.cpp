#include "measure/number_text.h"

#include <fenv.h>
#include <fpu_control.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "core/error.h"
#include "core/extended.h"
#include "measure/measure_errors.h"

namespace solar {
namespace {

std::atomic<char> decimalSeparator{'.'};

// ---------------------------------------------------------------------------------------
// FormatReal

constexpr int kKeptDigits = 15;

// std::to_chars writes the exact decimal value of a double to any precision and rounds
// only at the last digit written (as glibc's printf does, at a quarter of its cost: a run
// formats 2,400 numbers). 40 significant digits leave 24 guard digits behind the 16th,
// which decides the rounding: the rounding at the 40th can reach the first 16 digits only
// through a run of nines, which then shows as all 9s or (after the carry) all 0s.
constexpr int kGuardPrecision = 39;  // digits after the point

// The exact decimal expansion of a double has at most 767 significant digits (the smallest
// subnormal, 2^-1074, has 751), so at this precision nothing is rounded at all.
constexpr int kExactPrecision = 780;

/// A precision at which the scientific form writes every significant digit of magnitude (finite,
/// non-zero) whose leading digit has the decimal exponent E: m·2^e with m odd has no digit
/// below 10^0 when e ≥ 0 and none below 10^e otherwise, so it has at most E + 1 (or
/// E + 1 − e) significant digits. Keeps short exact values such as 0.5 or 50000 from
/// printing hundreds of zeros.
int ExactPrecision(double magnitude, int E) {
  int binaryExponent = 0;
  const double fraction = std::frexp(magnitude, &binaryExponent);  // magnitude = f·2^b
  auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 64));   // exact: 53 bits
  const int e = binaryExponent - 64 + std::countr_zero(m);
  // E may be one too high after a carry of the guarded printing, hence the margin of 2.
  const int digits = e >= 0 ? E + 1 : E + 1 - e;
  return std::clamp(digits + 2, kKeptDigits + 1, kExactPrecision);
}

/// The first 16 significant digits of |x| (x finite, non-zero), cut from its exact value,
/// and the decimal exponent E of the first one (|x| = d0.d1d2… × 10^E).
struct LeadingDigits {
  std::array<char, kKeptDigits + 1> digits;
  int exponent;
};

template <std::size_t Size>
LeadingDigits ReadScientific(const std::array<char, Size>& text, int written) {
  // text is "d.ddd…e±XX"; the digits are at 0 and from 2 on.
  LeadingDigits leading{};
  leading.digits[0] = text[0];
  for (int i = 1; i <= kKeptDigits; ++i)
    leading.digits[static_cast<std::size_t>(i)] = text[static_cast<std::size_t>(i + 1)];
  const char* e = text.data();
  while (*e != 'e') ++e;
  ++e;
  if (*e == '+') ++e;  // from_chars takes a minus sign but no plus sign
  std::from_chars(e, text.data() + written, leading.exponent);
  return leading;
}

/// "d.ddd…e±XX" with precision digits after the point; the length written.
template <std::size_t Size>
int WriteScientific(std::array<char, Size>& text, double magnitude, int precision) {
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                                          std::chars_format::scientific, precision);
  // Both buffers hold the longest text their precision can give.
  (void)error;
  return static_cast<int>(end - text.data());
}

LeadingDigits CutDigits(double magnitude) {
  std::array<char, kGuardPrecision + 16> guarded;
  const int written = WriteScientific(guarded, magnitude, kGuardPrecision);
  // Guard digits (significant digits 17 to 40) sit at offsets 17 to 40 of the text.
  bool allNines = true;
  bool allZeros = true;
  for (int i = kKeptDigits + 2; i <= kGuardPrecision + 1; ++i) {
    const char c = guarded[static_cast<std::size_t>(i)];
    allNines = allNines && c == '9';
    allZeros = allZeros && c == '0';
  }
  if (!allNines && !allZeros) return ReadScientific(guarded, written);

  // Rare: short exact values (0.5, 50000) and long runs of nines. Print the whole expansion.
  const int precision = ExactPrecision(magnitude, ReadScientific(guarded, written).exponent);
  std::array<char, kExactPrecision + 16> exact;
  const int exactWritten = WriteScientific(exact, magnitude, precision);
  return ReadScientific(exact, exactWritten);
}

// ---------------------------------------------------------------------------------------
// ParseReal

/// Puts the x87 unit into the state the conversion needs (every fault masked, rounding to
/// nearest, 64-bit significand) and gives the caller back exactly the state it had: flags,
/// masks, rounding and precision. glibc's fesetenv restores masks and rounding but not
/// necessarily the x87 precision control, so the control word is kept as well.
class ConversionArithmetic {
 public:
  ConversionArithmetic() {
    fegetenv(&saved_);
    _FPU_GETCW(savedControl_);
    fenv_t held;
    feholdexcept(&held);
    fesetround(FE_TONEAREST);
    fpu_control_t control = _FPU_DEFAULT;  // all masked, extended precision, to nearest
    _FPU_SETCW(control);
  }
  ~ConversionArithmetic() {
    fesetenv(&saved_);
    _FPU_SETCW(savedControl_);
  }
  ConversionArithmetic(const ConversionArithmetic&) = delete;
  ConversionArithmetic& operator=(const ConversionArithmetic&) = delete;

 private:
  fenv_t saved_;
  fpu_control_t savedControl_;
};

/// Keeps the compiler from moving the arithmetic on value across the changes of the
/// floating-point state: GCC assumes the default state everywhere.
template <typename T>
void Settle(T& value) {
  asm volatile("" : "+m"(value) : : "memory");
}

// 10^27 = 2^27 · 5^27 and 5^27 < 2^64, so up to here every power is exact in the extended
// format; 5^28 is not.
constexpr int kExactPowers = 27;

// 10^4932 < LDBL_MAX (about 1.19E4932) < 10^4933.
constexpr std::int64_t kLargestFinitePower = 4932;

/// 10^n in the extended format, n ≥ 0, infinity beyond its range. Beyond 10^27 the power is
/// taken from glibc's strtold, which rounds correctly: repeated multiplication would gather
/// several units of rounding error in the last place by 10^4932.
Extended PowerOfTen(std::int64_t n) {
  if (n <= kExactPowers) {
    Extended power = 1;
    for (std::int64_t i = 0; i < n; ++i) power *= 10;  // exact at every step
    return power;
  }
  if (n > kLargestFinitePower) return std::numeric_limits<Extended>::infinity();
  std::array<char, 16> text{};
  const auto end = std::to_chars(text.data() + 2, text.data() + text.size() - 1, n).ptr;
  text[0] = '1';
  text[1] = 'e';
  *end = '\0';
  return std::strtold(text.data(), nullptr);
}

/// N × 10^(P − F) (dividing for a negative exponent) in the extended format.
Extended Scale(Extended N, std::int64_t decimalExponent) {
  if (decimalExponent >= 0) return N * PowerOfTen(decimalExponent);
  const std::int64_t n = -decimalExponent;
  if (n <= kLargestFinitePower) return N / PowerOfTen(n);
  // The power itself has no finite form, yet N (up to about 1.19E4932) over it can still
  // be a double, down to 4.9E-324. Divide in two steps instead of by infinity.
  return N / PowerOfTen(kLargestFinitePower) / PowerOfTen(n - kLargestFinitePower);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The exponent takes digits only while below this; a longer one is left over and rejected.
constexpr int kExponentDigitLimit = 500;

/// The text's number as an extended value, or infinity/NaN where it exceeds that format;
/// throws EConvertError for a text that is not a number at all.
Extended ConvertText(std::string_view text, char separator) {
  std::size_t i = 0;
  const std::size_t size = text.size();
  const auto skipBlanks = [&] {
    while (i < size && text[i] == ' ') ++i;
  };

  skipBlanks();
  bool negative = false;
  if (i < size && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }

  // Every digit, integer part and fraction alike, goes into N, rounded at each step.
  Extended N = 0;
  bool taken = false;
  for (; i < size && IsDigit(text[i]); ++i) {
    N = N * 10 + (text[i] - '0');
    taken = true;
  }
  std::int64_t F = 0;
  if (i < size && text[i] == separator) {
    ++i;
    taken = true;
    for (; i < size && IsDigit(text[i]); ++i, ++F) N = N * 10 + (text[i] - '0');
  }
  if (!taken) throw EConvertError(text);

  std::int64_t P = 0;
  if (i < size && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < size && (text[i] == '+' || text[i] == '-')) {
      negativeExponent = text[i] == '-';
      ++i;
    }
    for (; i < size && IsDigit(text[i]) && P < kExponentDigitLimit; ++i) {
      P = P * 10 + (text[i] - '0');
    }
    if (negativeExponent) P = -P;
  }
  skipBlanks();
  if (i != size) throw EConvertError(text);

  // A zero stays zero whatever the exponent; 0 × 10^5000 must not become 0 × ∞.
  Extended value = N == 0 ? N : Scale(N, P - F);
  if (negative) value = -value;
  return value;
}

}  // namespace

std::string FormatReal(double x) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
  if (x == 0) return "0";

  LeadingDigits cut = CutDigits(std::fabs(x));
  auto& d = cut.digits;
  int X = cut.exponent + 1;  // |x| ≈ 0.d1…dk × 10^X

  // Halves away from zero on the exact value: only the 16th digit decides.
  if (d[kKeptDigits] >= '5') {
    int j = kKeptDigits - 1;
    while (j >= 0 && d[static_cast<std::size_t>(j)] == '9') {
      d[static_cast<std::size_t>(j)] = '0';
      --j;
    }
    if (j >= 0) {
      ++d[static_cast<std::size_t>(j)];
    } else {
      d[0] = '1';  // 9…9 became 10…0
      ++X;
    }
  }
  int k = kKeptDigits;
  while (k > 1 && d[static_cast<std::size_t>(k - 1)] == '0') --k;
  const std::string_view digits(d.data(), static_cast<std::size_t>(k));
  const char separator = decimalSeparator.load(std::memory_order_relaxed);

  std::string text;
  text.reserve(32);
  if (x < 0) text += '-';
  if (X > 15 || X < -3) {
    text += digits[0];
    if (k > 1) {
      text += separator;
      text += digits.substr(1);
    }
    text += 'E';
    text += FormatInteger(X - 1);
  } else if (X <= 0) {
    text += '0';
    text += separator;
    text.append(static_cast<std::size_t>(-X), '0');
    text += digits;
  } else if (k <= X) {
    text += digits;
    text.append(static_cast<std::size_t>(X - k), '0');
  } else {
    text += digits.substr(0, static_cast<std::size_t>(X));
    text += separator;
    text += digits.substr(static_cast<std::size_t>(X));
  }
  return text;
}

std::string FormatInteger(std::int32_t n) {
  std::array<char, 12> text;  // "-2147483648"
  const auto end = std::to_chars(text.data(), text.data() + text.size(), n).ptr;
  return std::string(text.data(), end);
}

double ParseReal(std::string_view text) {
  return ParseReal(text, decimalSeparator.load(std::memory_order_relaxed));
}

double ParseReal(std::string_view text, char separator) {
  double stored;
  bool fitsExtended;
  {
    const ConversionArithmetic arithmetic;
    Extended value = ConvertText(text, separator);
    Settle(value);
    fitsExtended = std::isfinite(value);
    stored = fitsExtended ? static_cast<double>(value) : 0.0;
    Settle(stored);
  }
  if (!fitsExtended) throw EConvertError(text);
  if (std::isinf(stored)) throw EOverflow();
  return stored;
}

void SetDecimalSeparator(char separator) {
  const bool visibleAscii = separator > ' ' && separator < '\x7f';
  const bool meaningful = IsDigit(separator) || separator == '+' || separator == '-' ||
                          separator == 'E' || separator == 'e';
  decimalSeparator.store(visibleAscii && !meaningful ? separator : '.', std::memory_order_relaxed);
}

char DecimalSeparator() {
  return decimalSeparator.load(std::memory_order_relaxed);
}

}  // namespace solar
