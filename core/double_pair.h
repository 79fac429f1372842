#pragma once
// Sums and products of doubles kept exactly as an unevaluated pair hi + lo (Dekker, Knuth):
// about 106 bits from double arithmetic, for the exact solver's residual, where extended
// precision's transcendental functions cost several times more. Every operation must be
// rounded once, which -ffp-contract=off guarantees (a fused multiply-add would break the
// error-free transformations silently). constexpr, so that tables can be built at compile
// time with the same arithmetic.

namespace solar {

struct DoublePair {
  double hi = 0, lo = 0;
};

/// a + b exactly.
constexpr DoublePair TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

/// a + b exactly, where |a| ≥ |b| (or a = 0).
constexpr DoublePair QuickTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

/// a as two halves of at most 26 significant bits each, a = hi + lo. Overflows from about
/// 2^996 on (kSplitLimit keeps clear of it).
constexpr DoublePair Split(double a) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double hi = c - (c - a);
  return {hi, a - hi};
}

/// Magnitudes below which Split, and so TwoProduct of two such values whose product is
/// below it too, stay finite.
constexpr double kSplitLimit = 0x1p990;

/// a·b exactly, where a, b and a·b are below kSplitLimit (and a·b is no subnormal).
constexpr DoublePair TwoProduct(double a, double b) {
  const double p = a * b;
  const DoublePair x = Split(a), y = Split(b);
  return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

/// a·b to about 2^-104 of it.
constexpr DoublePair Times(DoublePair a, double b) {
  const DoublePair p = TwoProduct(a.hi, b);
  return QuickTwoSum(p.hi, p.lo + a.lo * b);
}

/// a·b to about 2^-104 of it.
constexpr DoublePair Times(DoublePair a, DoublePair b) {
  const DoublePair p = TwoProduct(a.hi, b.hi);
  return QuickTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

/// a + b to about 2^-104 of the larger.
constexpr DoublePair Plus(DoublePair a, DoublePair b) {
  const DoublePair s = TwoSum(a.hi, b.hi);
  const DoublePair t = TwoSum(a.lo, b.lo);
  const DoublePair u = QuickTwoSum(s.hi, s.lo + t.hi);
  return QuickTwoSum(u.hi, u.lo + t.lo);
}

/// a/b to about 2^-104 of it.
constexpr DoublePair Divided(double a, DoublePair b) {
  const double q1 = a / b.hi;
  const DoublePair p = Times(b, q1);
  const DoublePair r = TwoSum(a, -p.hi);
  const double q2 = (r.hi + (r.lo - p.lo)) / b.hi;
  return QuickTwoSum(q1, q2);
}

/// a/b to about 2^-104 of it.
constexpr DoublePair Divided(DoublePair a, double b) {
  const double q1 = a.hi / b;
  const DoublePair p = TwoProduct(q1, b);
  const DoublePair r = TwoSum(a.hi, -p.hi);
  const double q2 = ((r.hi + (r.lo - p.lo)) + a.lo) / b;
  return QuickTwoSum(q1, q2);
}

}  // namespace solar
