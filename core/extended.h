#pragma once
// The arithmetic of the model, the search and the figures is carried out in the x87
// extended format (64-bit significand, 15-bit exponent) and rounded to double only where a
// value is stored, for compatibility with earlier listings; docs/numerics.md states each
// rule and its reason.

#include <cfloat>
#include <cmath>

static_assert(LDBL_MANT_DIG == 64,
              "solar-iv needs long double to be the x87 extended format with a 64-bit "
              "significand (GCC or Clang on x86-64)");

namespace solar {

using Extended = long double;

/// A double as an extended value; exact, since every double is one. Every double that
/// enters extended arithmetic is spelled out with it, so that each promotion can be seen
/// to be meant (and clang's -Wdouble-promotion finds any that is not).
constexpr Extended Widen(double x) {
  return static_cast<Extended>(x);
}

/// Rounds an extended value to the double that stores it. Raises EOverflow when a finite
/// value lies beyond the range of a double; an infinity is stored as it is.
double StoreDouble(Extended value);

/// a / b in extended precision. Raises EZeroDivide when b is 0 and a is not, EInvalidOp
/// when both are 0.
Extended Divide(Extended a, Extended b);

}  // namespace solar
