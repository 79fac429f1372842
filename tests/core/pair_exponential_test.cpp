#include "core/pair_exponential.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/core/quad_root.h"

namespace solar {
namespace {

using test::Q;
using test::Quad;
using test::QuadAbs;
using test::QuadExp;

// The relative distance of a pair from a quadruple value, in units of 2^-64.
double Error64(DoublePair got, Quad exact) {
  return static_cast<double>(QuadAbs((Q(got.hi) + Q(got.lo)) - exact) / QuadAbs(exact)) * 0x1p64;
}

struct Argument {
  double hi, lo;
};

// Where the reduction, the table and the series meet their edges: k = 0 and its border
// (ln 2/512 ≈ 0.00135), every table entry's neighbourhood, the diode's knee of a cell
// (β·u ≈ 20–30) and the limits ±680, with low parts of either sign.
std::vector<Argument> Arguments() {
  std::vector<Argument> args = {{0, 0},
                                {1e-300, 0},
                                {-1e-20, 1e-37},
                                {1e-10, -3e-27},
                                {0.00135, 0},
                                {-0.00135, 1e-20},
                                {0.0013538, -1e-21},
                                {0.5, 1e-17},
                                {-0.5, 0},
                                {1, 0},
                                {23.99, 1e-16},
                                {25.3, -1.2e-15},
                                {40, 0},
                                {-40, 3e-15},
                                {679.99, 5e-14},
                                {-680, -5e-14},
                                {680, 0},
                                {std::log(2.0), 0},
                                {-std::log(2.0), 0},
                                {709.0 - 29.5, 0}};
  const double unit = std::log(2.0) / 256;
  for (int j = -600; j <= 600; ++j) {
    for (const double offset : {0.0, 0.49, -0.5, 0.5}) {
      const double hi = (j + offset) * unit;
      args.push_back({hi, hi * 0x1p-54});
    }
  }
  // Evenly over the whole range, each with a low part near its largest.
  for (int i = 0; i <= 40000; ++i) {
    const double hi = -680 + i * (1360.0 / 40000) + 1e-7 * (i % 7);
    args.push_back({hi, (i % 2 == 0 ? 1 : -1) * std::fabs(hi) * 0x1p-54});
  }
  return args;
}

TEST(PairExp, MatchesTheQuadrupleExponentialTo2ToTheMinus68) {
  double worst = 0;
  for (const Argument& a : Arguments()) {
    const Quad exact = QuadExp(Q(a.hi) + Q(a.lo));
    const double error = Error64(PairExp(a.hi, a.lo), exact);
    worst = std::fmax(worst, error);
    ASSERT_LE(error, 1.0 / 16) << "e^(" << a.hi << " + " << a.lo << ")";
  }
  RecordProperty("worst_in_2^-64", std::to_string(worst));
}

// e^x − 1 where it is small: the Io·(e^x − 1) of a dark cell at a few µV keeps its digits.
TEST(PairExpm1, KeepsItsDigitsWhereTheOneCancels) {
  for (const Argument& a : Arguments()) {
    if (a.hi == 0 && a.lo == 0) continue;
    const Quad x = Q(a.hi) + Q(a.lo);
    const Quad exact = std::fabs(a.hi) < 1e-3 ? test::QuadExpm1Series(x) : QuadExp(x) - 1;
    const double bound = std::fabs(a.hi) <= std::log(2.0) / 512 ? 0x1p-62 : 0x1p-58;
    ASSERT_LE(Error64(PairExpm1(a.hi, a.lo), exact), bound * 0x1p64)
        << "e^(" << a.hi << " + " << a.lo << ") − 1";
  }
}

}  // namespace
}  // namespace solar
