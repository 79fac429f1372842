#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "collecting_sink.h"
#include "core/error.h"
#include "core/extended.h"
#include "core/fast_operating_point_search.h"
#include "core/math_error_report.h"
#include "core/no_operating_point.h"
#include "core/operating_point_search.h"
#include "core/sweep_constants.h"
#include "core/voltage_sweep.h"

namespace solar {
namespace {

using test::kInitialParameters;

std::uint64_t Bits(double value) {
  return std::bit_cast<std::uint64_t>(value);
}

// Everything a sweep or a search shows: the points, the math-error reports and where they
// fell between the points, and the error that ended it.
struct Recorder : SweepSink, MathErrorReport {
  std::vector<IvPoint> points;
  std::vector<std::size_t> reportsBeforePoint;  // reports shown before each point
  std::size_t reports = 0;
  bool onlyOverflowReports = true;
  std::string errorKind;  // empty when no error ended it
  std::string errorText;
  double errorVoltage = 0;  // [V] of an ENoOperatingPoint

  Recorder() { InstallMathErrorReport(this); }
  ~Recorder() override { InstallMathErrorReport(nullptr); }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void OnStartingPoint(const IvPoint& point) override { OnListedPoint(point); }
  void OnListedPoint(const IvPoint& point) override {
    points.push_back(point);
    reportsBeforePoint.push_back(reports);
  }
  void Show(std::string_view text) override {
    ++reports;
    onlyOverflowReports = onlyOverflowReports && text == kExpOverflowReport;
  }

  template <class F>
  void Catch(F run) {
    try {
      run();
    } catch (const ENoOperatingPoint& e) {
      Record(e);
      errorVoltage = e.Voltage();
    } catch (const Error& e) {
      Record(e);
    }
  }
  void Record(const Error& e) {
    errorKind = typeid(e).name();
    errorText = e.what();
  }
};

void ExpectSameShown(const Recorder& fast, const Recorder& stepping) {
  ASSERT_EQ(fast.points.size(), stepping.points.size());
  for (std::size_t i = 0; i < fast.points.size(); ++i) {
    ASSERT_EQ(Bits(fast.points[i].V), Bits(stepping.points[i].V)) << "point " << i;
    ASSERT_EQ(Bits(fast.points[i].I), Bits(stepping.points[i].I)) << "point " << i;
    ASSERT_EQ(fast.reportsBeforePoint[i], stepping.reportsBeforePoint[i]) << "point " << i;
  }
  EXPECT_EQ(fast.reports, stepping.reports);
  EXPECT_TRUE(fast.onlyOverflowReports);
  EXPECT_EQ(fast.errorKind, stepping.errorKind);
  EXPECT_EQ(fast.errorText, stepping.errorText);
  EXPECT_EQ(Bits(fast.errorVoltage), Bits(stepping.errorVoltage));
}

struct SweepResult {
  std::uint64_t evaluations = 0;
  bool complete = false;
};

SweepResult Sweep(SearchMethod method, const CellParameters& p, Recorder& recorder,
                  std::uint64_t maxSteps = kMaxStepsPerSearch) {
  VoltageSweep sweep(method, maxSteps);
  recorder.Catch([&] { sweep.Run(CellModel(p), recorder); });
  return {sweep.Evaluations(), recorder.errorKind.empty()};
}

struct SweepCase {
  CellParameters parameters;
  const char* reason;
  bool searchBySearch = false;  // also compare the accepted trial currents, search by search
};

// Each set stresses a different part of the search; every one is still affordable for the
// stepping search (the 0.1 A cell takes some 26 million evaluations).
const SweepCase kSweepCases[] = {
    {kInitialParameters, "the initial inputs", true},
    {{0, 1e-12, 0.01, 10, 50000}, "S = 0: a resistor network, Io = 0 and no photocurrent"},
    {{0.5, 1e-20, 0.01, 0, 50000}, "Rs = 0: the model current ignores the trial current"},
    {{0.5, 1e-12, 0.01, 120, 50000},
     "Rs 120: Rs·G rises to 18, steps cross most of the band",
     true},
    {{0.5, 1e-12, 0.01, 150, 50000}, "Rs 150: Rs·G passes 19 and a search steps over the band"},
    {{0.5, 1e-12, 0.01, 1000, 50000}, "Rs 1000: the starting search steps over the band"},
    {{0.5, 1e-6, 0.01, 10, 50000}, "Jo 1e-6: a large Io, the forward current held by Rs"},
    {{0.5, 1e-12, 0, 10, 50000}, "Jph = 0: a dark cell, the current crosses zero near 0 V", true},
    {{5, 1e-12, 0.02, 1, 5000}, "a 0.1 A cell"},
    {{0.5, 5e-313, 0.0056, 1e4, 1e6},
     "a subnormal Io with Rs 1e4: the junction sits at the exponential's overflow limit, so "
     "searches begin with overflowing steps (77 reports) until one cannot end",
     true},
    {{0.5, 2e-320, 0.01, 1e4, 50000},
     "the starting search runs into the exponential's overflow: one report, then no point"},
    {{0.5, 1e-12, 0.01, 10, -50000}, "Rsh < 0: outside the fast domain, stepping throughout"},
    {{0.5, 1e-12, 0.01, 10, 0}, "Rsh = 0: the first evaluation divides by zero"},
    {{0.5, 1e-12, -0.01, 10, 50000}, "Jph < 0: the starting search begins above its band"},
};

TEST(FastSearch, SweepsShowWhatTheSteppingSearchShowsBitForBit) {
  for (const SweepCase& c : kSweepCases) {
    SCOPED_TRACE(c.reason);
    Recorder stepping;
    Sweep(SearchMethod::Stepping, c.parameters, stepping);
    Recorder fast;
    const SweepResult result = Sweep(SearchMethod::Fast, c.parameters, fast);
    ExpectSameShown(fast, stepping);
    if (result.complete) {
      EXPECT_EQ(fast.points.size(), 1201u);
      // The goal: at most 5 evaluations per listed point, whatever the cell's current.
      if (c.parameters.Rsh > 0) {
        EXPECT_LE(result.evaluations, 5u * 1200);
      }
    }
  }
}

// What one search shows and returns.
struct Outcome final : Recorder {
  SearchResult result;
  std::uint64_t made = 0;  // evaluations of the fast search, also when it raised
};

void Search(SearchMethod method, const CellModel& model, double V, double trial,
            SearchDirection direction, unsigned long long maxSteps, Outcome& out) {
  out.Catch([&] {
    out.result = method == SearchMethod::Fast
                     ? FastOperatingPointSearch(model, V, trial, direction, maxSteps, &out.made)
                     : OperatingPointSearch(model, V, trial, direction, maxSteps);
  });
}

void ExpectSameOutcome(const Outcome& fast, const Outcome& stepping) {
  ExpectSameShown(fast, stepping);
  if (stepping.errorKind.empty()) {
    EXPECT_EQ(Bits(fast.result.trial), Bits(stepping.result.trial));
    EXPECT_EQ(Bits(fast.result.current), Bits(stepping.result.current));
  }
}

// Walks the sweep's grid with both searches side by side, each search starting from the
// same trial current, so that the accepted trial currents are compared too.
void ExpectSearchesMatch(const CellParameters& p, unsigned long long maxSteps) {
  const CellModel model(p);
  double V = kStartVoltage;
  double trial = kStartCurrent;
  SearchDirection direction = SearchDirection::Down;
  for (;;) {
    Outcome stepping;
    Search(SearchMethod::Stepping, model, V, trial, direction, maxSteps, stepping);
    Outcome fast;
    Search(SearchMethod::Fast, model, V, trial, direction, maxSteps, fast);
    ASSERT_NO_FATAL_FAILURE(ExpectSameOutcome(fast, stepping)) << "V = " << V;
    if (!stepping.errorKind.empty() || testing::Test::HasFailure()) return;
    trial = stepping.result.trial;
    if (direction == SearchDirection::Up) V = static_cast<double>(Widen(V) + Widen(kVoltageStep));
    if (V > kEndVoltage) return;
    direction = SearchDirection::Up;
  }
}

TEST(FastSearch, EverySearchOfSeededRandomSmallCellsMatches) {
  std::mt19937_64 random(20240612);
  const auto logUniform = [&](double lo, double hi) {
    return std::exp(std::uniform_real_distribution<double>(std::log(lo), std::log(hi))(random));
  };
  // Photocurrents up to 0.1 mA and a bound of 2^15 steps (0.33 mA) per search keep every cell
  // affordable for the stepping search. Many runs end at the bound once the forward current
  // grows fast; that end is compared as well.
  for (int i = 0; i < 60; ++i) {
    CellParameters p;
    p.S = logUniform(0.01, 1);
    p.Jo = logUniform(1e-18, 1e-9);
    p.Jph = logUniform(1e-6, 1e-4);
    p.Rs = i % 8 == 0 ? 0 : logUniform(0.1, 1000);
    p.Rsh = logUniform(2000, 1e6);
    SCOPED_TRACE(testing::Message() << "S " << p.S << " Jo " << p.Jo << " Jph " << p.Jph << " Rs "
                                    << p.Rs << " Rsh " << p.Rsh);
    ASSERT_NO_FATAL_FAILURE(ExpectSearchesMatch(p, 1 << 15));
  }
}

// A bound of 2^16 steps keeps the stepping reference quick for cells that run away; both
// searches and the sweep take it as a parameter.
constexpr std::uint64_t kSmallBound = 1 << 16;

TEST(FastSearch, SeededRandomCellsOfEverySignCombinationMatch) {
  std::mt19937_64 random(20261216);
  const auto logUniform = [&](double lo, double hi) {
    return std::exp(std::uniform_real_distribution<double>(std::log(lo), std::log(hi))(random));
  };
  // Bit i of the combination makes the i-th of S, Jo, Jph, Rs, Rsh negative. The last rows
  // put Rsh where the shunt term cancels all (−Rs), half (−2·Rs) or more than the step of the
  // trial current (between −2·Rs and 0).
  struct Shunt {
    double timesRs;  // Rsh = timesRs·Rs, or drawn when 0
    const char* what;
  };
  const Shunt shunts[] = {
      {0, "drawn"}, {-1, "Rsh = -Rs"}, {-2, "Rsh = -2 Rs"}, {-1.5, "-2 Rs < Rsh < 0"}};
  int cells = 0;
  for (const Shunt& shunt : shunts) {
    for (unsigned signs = 0; signs < 32; ++signs) {
      if (shunt.timesRs != 0 && (signs & 24u) != 0) continue;  // Rs, Rsh of their own signs
      for (int draw = 0; draw < (shunt.timesRs == 0 ? 4 : 2); ++draw) {
        const auto sign = [&](unsigned bit) { return (signs >> bit & 1u) != 0 ? -1.0 : 1.0; };
        CellParameters p;
        p.S = sign(0) * logUniform(0.01, 1);
        p.Jo = sign(1) * logUniform(1e-18, 1e-9);
        p.Jph = sign(2) * logUniform(1e-6, 1e-4);
        p.Rs = sign(3) * logUniform(0.1, 1e5);
        p.Rsh = shunt.timesRs != 0 ? shunt.timesRs * p.Rs : sign(4) * logUniform(2000, 1e6);
        SCOPED_TRACE(testing::Message() << shunt.what << ": S " << p.S << " Jo " << p.Jo << " Jph "
                                        << p.Jph << " Rs " << p.Rs << " Rsh " << p.Rsh);
        Recorder stepping;
        Sweep(SearchMethod::Stepping, p, stepping, kSmallBound);
        Recorder fast;
        Sweep(SearchMethod::Fast, p, fast, kSmallBound);
        ASSERT_NO_FATAL_FAILURE(ExpectSameShown(fast, stepping));
        // Every fourth cell also search by search, so that the accepted trial currents are
        // compared as well.
        if (++cells % 4 == 0) {
          ASSERT_NO_FATAL_FAILURE(ExpectSearchesMatch(p, kSmallBound));
        }
      }
    }
  }
}

TEST(FastSearch, SearchesOfTheTableMatchOneByOne) {
  for (const SweepCase& c : kSweepCases) {
    if (!c.searchBySearch) continue;
    SCOPED_TRACE(c.reason);
    ASSERT_NO_FATAL_FAILURE(ExpectSearchesMatch(c.parameters, kMaxStepsPerSearch));
  }
}

struct SearchCase {
  CellParameters parameters;
  double V;      // [V]
  double trial;  // [A] where the search starts
  SearchDirection direction;
  const char* reason;
};

const SearchCase kSearchCases[] = {
    {{0.5, 1e-12, 0.01, 1e4, 50000},
     1,
     -0.01,
     SearchDirection::Up,
     "734,755 overflowing steps, each reported, then the band is stepped over"},
    {{0.5, 0, 0.01, 1e4, 50000},
     1,
     -0.01,
     SearchDirection::Up,
     "Io = 0: the first overflow is ∞·0, reported before the fault"},
    {{10, 1e9, 0.01, 1e3, 50000},
     1,
     -0.03,
     SearchDirection::Up,
     "past the overflowing steps the current is too large for a double"},
    {{0.5, 1e-12, 0.01, 1e4, 50000},
     1,
     -0.01,
     SearchDirection::Down,
     "downward into the overflow: the first report ends the search"},
    {{0.5, 1e-12, 0.01, 10, 50000},
     1e308,
     0,
     SearchDirection::Up,
     "x too large for a double at the first step"},
    {{0.5, 1e-12, 0.01, 10, 50000},
     0.5,
     1e308,
     SearchDirection::Up,
     "x too negative for a double at the first step"},
    {{1, 0, -1e9, 0, 50000},
     0,
     0x1p27,
     SearchDirection::Up,
     "at 2^27 A the step is absorbed at once"},
    {{1, 0, -1e9, 0, 50000},
     0,
     0x1p27 - 3e-8,
     SearchDirection::Up,
     "two steps up to 2^27 A, then absorbed"},
    {{1, 1.2e-10, 0, 1e4, 1e9},
     1,
     -0.01,
     SearchDirection::Up,
     "734,755 overflowing steps, each reported, then 270,000 more to the band"},
    {{0.5, 1e-12, 0.01, 10, 50000},
     0.95,
     -1e-3,
     SearchDirection::Up,
     "from -1 mA up across zero to 3.6 mA"},
    {{0.5, 1e-12, 0.01, 10, 50000},
     -0.2,
     0.02,
     SearchDirection::Up,
     "upward from above the operating point: the far side at once"},
    {{0.5, 1e-12, 0.01, 10, -5},
     -0.2,
     0,
     SearchDirection::Down,
     "Rsh -5, between -Rs and 0: the residual moves towards the band from its far side, so "
     "the search must step on (outside the fast domain)"},
};

TEST(FastSearch, SingleSearchesShowWhatTheSteppingSearchShows) {
  for (const SearchCase& c : kSearchCases) {
    SCOPED_TRACE(c.reason);
    const CellModel model(c.parameters);
    Outcome stepping;
    Search(SearchMethod::Stepping, model, c.V, c.trial, c.direction, kMaxStepsPerSearch, stepping);
    Outcome fast;
    Search(SearchMethod::Fast, model, c.V, c.trial, c.direction, kMaxStepsPerSearch, fast);
    ExpectSameOutcome(fast, stepping);
  }
}

TEST(FastSearch, SearchesAtTheEdgesOfEveryDomainMatchUnderASmallBound) {
  const SearchCase cases[] = {
      {{0.5, 1e-12, 0.01, 10, -10},
       -0.2,
       0,
       SearchDirection::Down,
       "Rsh = -Rs: the shunt term cancels the trial current's step, the residual stands still"},
      {{0.5, 1e-12, 0.01, 10, -20},
       -0.2,
       0,
       SearchDirection::Down,
       "Rsh = -2 Rs: half the step is left, the stepping search may give up"},
      {{0.5, 1e-12, 0.01, 10, -15},
       0.3,
       -0.001,
       SearchDirection::Up,
       "-2 Rs < Rsh < -Rs: the residual moves against the step"},
      {{0.5, -1e-12, 0.01, 10, 50000},
       0.5,
       -0.0051,
       SearchDirection::Up,
       "Io < 0: the diode term rises with the trial current"},
      {{0.5, -1e-12, 0.01, 10, 50000},
       0.6,
       -0.0051,
       SearchDirection::Up,
       "Io < 0 with a large forward term: the band is stepped over"},
      {{0.5, 1e-12, 0.01, -1e5, 50000},
       0.9,
       0,
       SearchDirection::Up,
       "Rs < 0: the junction voltage grows with every step until the exponential overflows "
       "and stays overflowed up to the bound, each step reporting"},
      {{0.5, 1e-12, 0.01, -1e5, 50000},
       0.9,
       0,
       SearchDirection::Down,
       "Rs < 0 downward: the exponential sinks to 0"},
      {{0.5, 0, 0.01, -1e5, 50000},
       0.9,
       0,
       SearchDirection::Up,
       "Rs < 0 and Io = 0: the first overflow is ∞·0"},
      {{0.5, -1e-12, 0.01, -1e5, 50000},
       0.9,
       0,
       SearchDirection::Up,
       "Rs < 0 and Io < 0: the overflow gives -∞"},
      {{1, 1e-12, 1e6, 10, -50000},
       -0.2,
       0,
       SearchDirection::Down,
       "Jph 1e6: a megaampere photocurrent, rounded to 1e-10 A"},
      {{1, 1e-12, 1e12, 1e-15, -50000},
       -0.2,
       -1e12,
       SearchDirection::Up,
       "Jph 1e12: the model current rounds by far more than a step"},
      {{1, 1e300, 1, -1e300, -1e300},
       1,
       0,
       SearchDirection::Up,
       "huge magnitudes: x too large for a double at the first evaluation"},
      {{-1, 1e-12, 0.01, -10, 0},
       0,
       0,
       SearchDirection::Up,
       "Rsh = 0 with u = 0: 0/0 at the first evaluation"},
      {{-0.5, 1e-12, -0.01, -10, -50000}, 0.2, 0.01, SearchDirection::Up, "every sign negative"},
      {{1, 0, -1e9, -1e-20, -50000},
       0,
       0x1p27 - 3e-8,
       SearchDirection::Up,
       "two steps up to 2^27 A, then absorbed, outside the monotone domain"},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.reason);
    const CellModel model(c.parameters);
    Outcome stepping;
    Search(SearchMethod::Stepping, model, c.V, c.trial, c.direction, kSmallBound, stepping);
    Outcome fast;
    Search(SearchMethod::Fast, model, c.V, c.trial, c.direction, kSmallBound, fast);
    ExpectSameOutcome(fast, stepping);
    EXPECT_LE(fast.made, 200u);
  }
}

// The band's bounds keep their 64-bit significand: at 1 mA the bound trial + 1e-7 rounds up
// to the double V, so a model current of exactly V lies just above the band, and both
// searches must take one more step. With S 0, Rs 0 and Rsh 1 Ω the model current is V.
TEST(FastSearch, TheBandsBoundsAreNotRoundedToDouble) {
  const CellModel model(CellParameters{0, 1e-12, 0.01, 0, 1});
  const double trial = 0x1.0624dd2f1a9fcp-10;  // 0.001 A
  const double V = 0x1.062b932bc14efp-10;      // trial + 1e-7, rounded up to a double
  ASSERT_GT(static_cast<Extended>(V), static_cast<Extended>(trial) + static_cast<Extended>(1e-7));
  const double next =
      static_cast<double>(static_cast<Extended>(trial) + static_cast<Extended>(1e-8));
  EXPECT_EQ(OperatingPointSearch(model, V, trial, SearchDirection::Up).trial, next);
  EXPECT_EQ(FastOperatingPointSearch(model, V, trial, SearchDirection::Up).trial, next);
}

TEST(FastSearch, TheStepBoundEndsASearchWhereTheSteppingSearchEndsIt) {
  // For searches that need k steps, bounds of k − 1 and k steps.
  const SearchCase cases[] = {
      {kInitialParameters, -0.2, 0, SearchDirection::Down, "the initial starting search"},
      {{1, 1.2e-10, 0, 1e4, 1e9},
       1,
       -0.01,
       SearchDirection::Up,
       "through 734,755 overflowing steps"},
      {{0, 0, 0, 0, 50000}, 0.5, -0.01, SearchDirection::Up, "a resistor: f stays 1e-5 A"},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.reason);
    const CellModel model(c.parameters);
    Outcome unbounded;
    Search(SearchMethod::Stepping, model, c.V, c.trial, c.direction, kMaxStepsPerSearch, unbounded);
    const std::uint64_t needed = unbounded.result.evaluations - 1;
    ASSERT_GT(needed, 1u);
    for (const std::uint64_t bound : {needed - 1, needed}) {
      SCOPED_TRACE(bound);
      Outcome stepping;
      Search(SearchMethod::Stepping, model, c.V, c.trial, c.direction, bound, stepping);
      Outcome fast;
      Search(SearchMethod::Fast, model, c.V, c.trial, c.direction, bound, fast);
      ExpectSameOutcome(fast, stepping);
    }
  }
}

TEST(FastSearch, SearchesBeyondTheSteppingSearchsReachEndAtItsStepBound) {
  // A resistor with Rs = 0: f = V/Rsh = 1e-5 A whatever the trial current, so an upward
  // search from −I needs about I/1e-8 A steps. Too many to step in a test; the outcome is
  // known without stepping.
  const CellModel model({0, 0, 0, 0, 50000});
  struct Case {
    double trial;  // [A]
    bool accepted;
    const char* reason;
  };
  const Case cases[] = {
      {-20, true, "2.0e9 steps, within the bound of 2^31"},
      {-22, false, "2.2e9 steps, beyond it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    Outcome fast;
    Search(SearchMethod::Fast, model, 0.5, c.trial, SearchDirection::Up, kMaxStepsPerSearch, fast);
    if (c.accepted) {
      EXPECT_EQ(fast.errorKind, "");
      EXPECT_EQ(fast.result.current, static_cast<double>(Widen(0.5) / 50000));
      EXPECT_GE(Widen(fast.result.current), Widen(fast.result.trial) - Widen(kTolerance));
      EXPECT_LE(Widen(fast.result.current), Widen(fast.result.trial) + Widen(kTolerance));
      EXPECT_LT(fast.result.evaluations, 100u);
    } else {
      EXPECT_EQ(fast.errorText, "電圧 0.5 V で動作点が見つかりません");
    }
  }
}

TEST(FastSearch, CostsLittleAndNoMoreForALargeCell) {
  Recorder initial;
  const SweepResult small = Sweep(SearchMethod::Fast, kInitialParameters, initial);
  Recorder wafer;
  const SweepResult large = Sweep(SearchMethod::Fast, {243, 1e-12, 0.04, 0.005, 100}, wafer);
  ASSERT_TRUE(small.complete);
  ASSERT_TRUE(large.complete);
  // Stepping takes some 1.72 million evaluations with the initial inputs and about 2·10^9
  // for the 10 A cell.
  EXPECT_LE(small.evaluations, 1'720'000u / 100);
  EXPECT_LE(small.evaluations, 5u * 1200);
  EXPECT_LE(large.evaluations, 2 * small.evaluations);
}

TEST(FastSearch, SearchesEndingAHairFromAStepMatch) {
  // Two starts one ulp apart whose searches end one step apart: from the upper one the step
  // where the search ends lies within a few ulps of the band's edge, from the lower one the
  // step before it does. The continuous model that names the end cannot tell such steps
  // apart, so the two evaluations that prove the end have to.
  const CellParameters cells[] = {
      kInitialParameters, {243, 1e-12, 0.04, 0.005, 100}, {0.5, 1e-12, 0.01, 50, 50000}};
  const double voltages[] = {-0.1, 0.3, 0.5, 0.55, 0.6, 0.65, 0.7};
  const auto steps = [](const CellModel& model, double V, double start) {
    return OperatingPointSearch(model, V, start, SearchDirection::Up).evaluations;
  };
  for (const CellParameters& p : cells) {
    const CellModel model(p);
    for (const double V : voltages) {
      SCOPED_TRACE("V=" + std::to_string(V) + " Jph=" + std::to_string(p.Jph));
      // From below the photocurrent, up to the operating point, then some 300 steps back.
      const double below = -1.05 * p.Jph * p.S - 0.01;
      const double end = FastOperatingPointSearch(model, V, below, SearchDirection::Up).trial;
      double lo = end - 300 * kCurrentStep;
      double hi = lo + kCurrentStep;
      const std::uint64_t fromLo = steps(model, V, lo);
      ASSERT_NE(steps(model, V, hi), fromLo);
      while (std::nextafter(lo, hi) < hi) {
        const double mid = lo + (hi - lo) / 2;
        (steps(model, V, mid) == fromLo ? lo : hi) = mid;
      }
      for (const double start : {lo, hi}) {
        Outcome stepping;
        Search(SearchMethod::Stepping, model, V, start, SearchDirection::Up, kMaxStepsPerSearch,
               stepping);
        Outcome fast;
        Search(SearchMethod::Fast, model, V, start, SearchDirection::Up, kMaxStepsPerSearch, fast);
        ExpectSameOutcome(fast, stepping);
      }
    }
  }
}

TEST(FastSearch, APhysicalCellsSearchEvaluatesAtMostTheTwoStepsThatDecideIt) {
  // Each upward search names its end from its start and evaluates that step, and the one
  // before it only when the end's own current cannot vouch for it. A prediction that went
  // wrong would fall back to bisection and show here as more evaluations, not as other
  // points (the other tests hold the points).
  struct Cell {
    CellParameters parameters;
    const char* reason;
  };
  const Cell cells[] = {
      {kInitialParameters, "the initial cell"},
      {{243, 1e-12, 0.04, 0.005, 100}, "a 10 A wafer"},
      {{0.5, 1e-12, 0.01, 50, 50000}, "a large Rs: many steps per millivolt near Voc"},
      {{0.5, 1e-12, 0.01, 0, 50000}, "no series resistance"},
      {{1, 1e-9, 2e-6, 10, 1e7}, "microampere currents"},
      {{0.5, 0, 0.01, 10, 50000}, "no diode"},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.reason);
    Recorder recorder;
    const SweepResult r = Sweep(SearchMethod::Fast, c.parameters, recorder);
    ASSERT_TRUE(r.complete);
    // The starting search, which steps down from 0 A, is allowed a few dozen more.
    EXPECT_LE(r.evaluations, 2u * 1200 + 64) << r.evaluations;
  }
}

TEST(FastSearch, TheExponentialNeverFallsAsItsArgumentRises) {
  // The fast search's one assumption about the floating-point evaluation. It is thinnest
  // where consecutive doubles change exp by about one unit in its last place: near 0, where
  // the junction voltage crosses zero. Runs of consecutive doubles around many arguments.
  std::vector<double> starts = {0.0, -0.0, 709.78, -708.39};
  for (int e = -60; e <= 9; ++e) {
    for (const double sign : {1.0, -1.0}) starts.push_back(sign * std::ldexp(1.0, e));
  }
  std::mt19937_64 random(77);
  std::uniform_real_distribution<double> anywhere(-708, 709.7);
  for (int i = 0; i < 100; ++i) starts.push_back(anywhere(random));
  for (const double start : starts) {
    double x = start;
    for (int i = 0; i < 2000; ++i) {
      const double next = std::nextafter(x, std::numeric_limits<double>::infinity());
      ASSERT_LE(std::exp(Widen(x)), std::exp(Widen(next))) << x;
      x = next;
    }
  }
}

}  // namespace
}  // namespace solar
