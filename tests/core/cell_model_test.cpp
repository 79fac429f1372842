/*
 * Checks how CellModel computes currents: the values at the starting parameters, the pure resistor
 * case at zero area, results that repeat bit for bit, floating-point faults that come back as
 * typed errors with their messages, and where LimitedExp cuts off. CountingReport registers itself
 * as the math-error receiver while it exists, so each case creates one before the model runs and
 * then reads what it was shown. ModelCurrent throws when it hits a fault, while Evaluate returns
 * the same fault in its result.
 */
#include "core/cell_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "collecting_sink.h"
#include "core/error.h"
#include "core/extended.h"
#include "core/limited_exp.h"
#include "counting_report.h"
#include "support/expect_throw_msg.h"

namespace solar {
namespace {

using test::CountingReport;
using test::kInitialParameters;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(CellModel, InitialParametersGiveTheDocumentedCurrents) {
  const CellModel model(kInitialParameters);
  // Io = Jo × S = 1e-12 × 0.5.
  EXPECT_EQ(model.Io(), 5e-13);
  // At V = 0 and I = 0 the exponential is exactly 1, so diode and shunt terms vanish and
  // only the photocurrent is left.
  EXPECT_EQ(model.ModelCurrent(0, 0), -static_cast<double>(Widen(0.01) * Widen(0.5)));
  // Photocurrent −0.005, shunt −0.2/50000 = −4e-6, reverse diode current about −5e-13.
  EXPECT_NEAR(model.ModelCurrent(-0.2, 0), -0.005004000000497, 1e-15);
}

// At S = 0 the photocurrent and diode terms are both scaled by area and drop out. What remains is
// (V − I·Rs) / Rsh; for example (0.3 − 2e-5·10) / 50000. EXPECT_DOUBLE_EQ allows the model to
// round a few ulps differently.
TEST(CellModel, WithoutAreaItIsAResistorNetwork) {
  CellParameters p = kInitialParameters;
  p.S = 0;
  const CellModel model(p);
  for (const double V : {-0.2, 0.0, 0.3, 0.999}) {
    for (const double I : {-1e-3, 0.0, 2e-5}) {
      EXPECT_DOUBLE_EQ(model.ModelCurrent(V, I), (V - I * 10) / 50000) << V << " " << I;
    }
  }
}

TEST(CellModel, SameParametersGiveTheSameBits) {
  const CellModel a(kInitialParameters), b(kInitialParameters);
  // Both models see the same V at every step, so any difference comes from the models alone.
  for (double V = -0.3; V < 1.2; V += 0.0137) {
    EXPECT_EQ(a.ModelCurrent(V, -0.004), b.ModelCurrent(V, -0.004));
  }
}

struct FaultCase {
  const char* why;
  CellParameters parameters;
  double V, I;
  const char* message;
  // Counts math-error reports, not faults: only the ∞ × 0 case reports the exponential overflow
  // before it throws.
  int reports;  // math-error reports shown before the fault
};

// With the exponent constant 25.787 per volt, a junction voltage of 30 V overflows the
// exponential (x ≈ 773.6), and 1e308 V overflows x itself when rounded to double.
const FaultCase kFaultCases[] = {
    {"Rsh 0 divides a non-zero junction voltage by zero",
     {0.5, 1e-12, 0.01, 10, 0},
     0.1,
     0,
     "0 による浮動小数点数除算",
     0},
    {"Rsh 0 with V = I·Rs is 0 / 0",
     {0.5, 1e-12, 0.01, 10, 0},
     2.5,
     0.25,
     "不正な浮動小数点数演算命令",
     0},
    {"an overflowing exponential times Io = 0 is ∞ × 0, after its report",
     {1, 0, 0.01, 0, 50000},
     30,
     0,
     "不正な浮動小数点数演算命令",
     1},
    {"x too large for a double",
     {0.5, 1e-12, 0.01, 0, 50000},
     1e308,
     0,
     "浮動小数点数のオーバーフロー",
     0},
    {"a model current too large for a double",
     {1e10, 1e-12, 1e300, 0, 50000},
     0,
     0,
     "浮動小数点数のオーバーフロー",
     0},
    // Parameters handed over in code, not typed, can be infinite.
    {"an infinite Rs times a zero trial current",
     {0.5, 1e-12, 0.01, kInfinity, 50000},
     0.1,
     0,
     "不正な浮動小数点数演算命令",
     0},
    {"an infinite Io less itself",
     {1, kInfinity, 0.01, 0, 50000},
     0.1,
     0,
     "不正な浮動小数点数演算命令",
     0},
    {"an infinite Jph times S = 0",
     {0, 1e-12, kInfinity, 0, 50000},
     0.1,
     0,
     "不正な浮動小数点数演算命令",
     0},
};

TEST(CellModel, FaultsEndTheEvaluationWithTheirKind) {
  for (const FaultCase& c : kFaultCases) {
    SCOPED_TRACE(c.why);
    CountingReport report;
    const CellModel model(c.parameters);
    EXPECT_THROW_MSG(model.ModelCurrent(c.V, c.I), Error, c.message);
    EXPECT_EQ(report.shown.size(), static_cast<size_t>(c.reports));
    // The quiet evaluation names the same fault and shows nothing.
    CountingReport quiet;
    const ModelEvaluation e = model.Evaluate(c.V, c.I);
    EXPECT_NE(e.fault, Fault::None);
    EXPECT_EQ(e.expOverflow, c.reports > 0);
    EXPECT_TRUE(quiet.shown.empty());
  }
}

TEST(CellModel, IoTooLargeForADoubleIsAnOverflow) {
  // Io = 1e300 × 1e300 overflows while the model is being built, before any current is evaluated.
  EXPECT_THROW_MSG(CellModel({1e300, 1e300, 0.01, 10, 50000}), EOverflow,
                   "浮動小数点数のオーバーフロー");
}

TEST(CellModel, AnInfiniteJoOverNoAreaIsAnInvalidOperation) {
  // Io = ∞ × 0 is invalid, and it fails in the constructor.
  EXPECT_THROW(CellModel({0, kInfinity, 0.01, 10, 50000}), EInvalidOp);
}

TEST(CellModel, AnOverflowingExponentialIsReportedAndCarriedAsInfinity) {
  CountingReport report;
  // With Rs = 0 the whole 30 V is across the junction. The exponential overflows, is reported
  // once, and is carried on as +∞ rather than thrown.
  const CellModel model({0.5, 1e-12, 0.01, 0, 50000});
  EXPECT_EQ(model.ModelCurrent(30, 0), kInfinity);
  ASSERT_EQ(report.shown.size(), 1u);
  EXPECT_EQ(report.shown[0], "exp: OVERFLOW error");

  // S = −0.5 makes Io = −5e-13, so the overflowing term comes out as −∞.
  const CellModel negativeIo({-0.5, 1e-12, 0.01, 0, 50000});
  EXPECT_EQ(negativeIo.ModelCurrent(30, 0), -kInfinity);
}

TEST(LimitedExp, CutsExactlyAtItsLimits) {
  struct Case {
    double x;
    bool overflow;
    std::function<bool(Extended)> expected;
    const char* why;
  };
  const Case cases[] = {
      {709.7822265625, true, [](Extended g) { return std::isinf(g); }, "the upper limit"},
      {std::nextafter(709.7822265625, 0.0), false,
       [](Extended g) { return std::isfinite(g) && g > 1e308L; }, "just below it"},
      {-708.39599609375, false, [](Extended g) { return g == 0; }, "the lower limit"},
      {std::nextafter(-708.39599609375, 0.0), false, [](Extended g) { return g > 0; },
       "just above it"},
      {0, false, [](Extended g) { return g == 1; }, "exp(0) is exactly 1"},
  };
  for (const Case& c : cases) {
    // The flag starts at the opposite of the expected value, so the check proves LimitedExp wrote
    // it. Just below the upper limit the result is still finite but above 1e308L, a value Extended
    // can hold.
    bool overflow = !c.overflow;
    const Extended g = LimitedExp(c.x, overflow);
    EXPECT_EQ(overflow, c.overflow) << c.why;
    EXPECT_TRUE(c.expected(g)) << c.why;
  }
}

}  // namespace
}  // namespace solar
