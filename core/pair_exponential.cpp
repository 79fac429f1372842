#include "core/pair_exponential.h"

#include <array>
#include <bit>
#include <cstdint>

namespace solar {
namespace {

// ln 2 as a pair, to 2^-107.
constexpr DoublePair kLn2{0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};

// The reduction's unit ln 2/256 in three parts: the first two of at most 35 and 18
// significant bits, so that their products with any |k| < 2^18 (every k of |x| ≤ 680) are
// exact; the third carries the rest to 2^-107.
constexpr double Rounded35(double a) {
  const double c = 262145.0 * a;  // 2^18 + 1: Veltkamp's split into 35 and 18 bits
  return c - (c - a);
}
constexpr double kUnit1 = Rounded35(kLn2.hi) / 256;
constexpr double kUnit2 = (kLn2.hi - Rounded35(kLn2.hi)) / 256;
constexpr double kUnit3 = kLn2.lo / 256;
constexpr double kInverseUnit = 0x1.71547652b82fep+8;  // 256/ln 2, only to choose k

// 2^(j/256) for j = 0 … 255 as pairs, from the Taylor series of e^(j·ln 2/256) summed in
// pair arithmetic at compile time: 27 terms of y ≤ ln 2 leave less than 2^-110, and the
// sums' roundings about 2^-104.
constexpr std::array<DoublePair, 256> PowersOfTwo() {
  std::array<DoublePair, 256> table{};
  for (int j = 0; j < 256; ++j) {
    const DoublePair y = Divided(Times(kLn2, static_cast<double>(j)), 256.0);
    DoublePair sum{1, 0}, term{1, 0};
    for (int n = 1; n <= 27; ++n) {
      term = Divided(Times(term, y), static_cast<double>(n));
      sum = Plus(sum, term);
    }
    table[static_cast<std::size_t>(j)] = sum;
  }
  return table;
}
constexpr std::array<DoublePair, 256> kPowersOfTwo = PowersOfTwo();

// x = k·ln 2/256 + r with |r| ≤ ln 2/512 (plus the low part), e^x = 2^(k/256)·e^r, the
// power from the table and a power of two, e^r = 1 + r + r²·P(r) with P's terms to r⁶/720:
// the first left out, r⁷/5040, is below 2^-78. r is formed exactly to 2^-90 and kept as a
// pair, so that 1 + r loses nothing; r²·P(r) ≤ 2^-20 needs only double precision, and the
// low part of r moves it by less than 2^-72.
struct Reduced {
  std::int64_t k;
  DoublePair r;
  double tail;  // r²·P(r): e^r = 1 + r + tail
};

Reduced Reduce(double hi, double lo) {
  // k = round(hi·256/ln 2) by the 1.5·2^52 trick, exact for |hi·256/ln 2| < 2^51 in the
  // default rounding mode; a k one off at a tie only makes |r| an ulp larger.
  constexpr double kRound = 0x1.8p52;
  const double k = (hi * kInverseUnit + kRound) - kRound;
  const DoublePair a = TwoSum(hi, -(k * kUnit1));
  const DoublePair b = TwoSum(a.hi, -(k * kUnit2));
  const DoublePair r = TwoSum(b.hi, (a.lo + b.lo) + (lo - k * kUnit3));
  const double x = r.hi;
  const double tail =
      x * x * (0.5 + x * (1.0 / 6 + x * (1.0 / 24 + x * (1.0 / 120 + x * (1.0 / 720)))));
  return {static_cast<std::int64_t>(k), r, tail};
}

// The product with the table's pair is exact in its leading part. So the error is the
// polynomial's (2^-73) and the roundings of the small terms, far below the 2^-68 promised.
DoublePair Power(const Reduced& e) {
  const double x = e.r.hi;
  const double small = e.r.lo + e.tail;
  // 2^(j/256)·(1 + r.hi + small), its product with r.hi exact.
  const DoublePair& t = kPowersOfTwo[static_cast<std::size_t>(e.k & 255)];
  const DoublePair p = TwoProduct(t.hi, x);
  const DoublePair s = QuickTwoSum(t.hi, p.hi);
  const double rest = s.lo + (p.lo + (t.hi * small + t.lo * (1 + (x + small))));
  const DoublePair power = QuickTwoSum(s.hi, rest);
  // 2^m with m = ⌊k/256⌋ ∈ [−982, 981], a normal double.
  const std::int64_t m = e.k >> 8;
  const double scale = std::bit_cast<double>(static_cast<std::uint64_t>(m + 1023) << 52);
  return {power.hi * scale, power.lo * scale};
}

}  // namespace

DoublePair PairExp(double hi, double lo) {
  return Power(Reduce(hi, lo));
}

// With k = 0, e^x − 1 = r + tail without the 1 that would cancel: r is x itself, and tail's
// roundings are 2^-53 of r²/2. Elsewhere |e^x − 1| ≥ 2^-9.6 and e^x ≤ |e^x − 1| + 1, so
// e^x's error of 2^-68 is at most 2^-58 of e^x − 1; subtracting 1 is exact.
DoublePair PairExpm1(double hi, double lo) {
  const Reduced e = Reduce(hi, lo);
  if (e.k == 0) return TwoSum(e.r.hi, e.r.lo + e.tail);
  const DoublePair power = Power(e);
  const DoublePair d = TwoSum(power.hi, -1);
  return QuickTwoSum(d.hi, d.lo + power.lo);
}

}  // namespace solar
