#include "core/trial_sequence.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace solar {
namespace {

constexpr SearchDirection kUp = SearchDirection::Up;
constexpr SearchDirection kDown = SearchDirection::Down;

std::uint64_t Bits(double value) {
  return std::bit_cast<std::uint64_t>(value);
}

// The members I_0 … I_length by repeated addition, the way the stepping search forms them.
std::vector<double> Stepped(double start, SearchDirection direction, std::size_t length) {
  std::vector<double> members{start};
  for (std::size_t k = 0; k < length; ++k) members.push_back(NextTrial(members.back(), direction));
  return members;
}

std::string Describe(double start, SearchDirection direction) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g %s", start, direction == kUp ? "up" : "down");
  return text;
}

// Every member of a stretch of the sequence, walked to from its start, and every member as
// the first one reaching its own value.
void ExpectWalksMatch(double start, SearchDirection direction, std::size_t length) {
  const std::vector<double> members = Stepped(start, direction, length);
  for (std::size_t k = 0; k <= length; ++k) {
    const TrialWalk walk = WalkTrials(start, k, direction);
    ASSERT_EQ(walk.steps, k) << Describe(start, direction) << " k=" << k;
    ASSERT_FALSE(walk.stalled) << Describe(start, direction) << " k=" << k;
    ASSERT_EQ(Bits(walk.trial), Bits(members[k])) << Describe(start, direction) << " k=" << k;
    // The member before is what a search confirms its end with.
    ASSERT_EQ(Bits(walk.before), Bits(members[k == 0 ? 0 : k - 1]))
        << Describe(start, direction) << " k=" << k;
    const TrialWalk reaching = WalkTrials(start, length, direction, members[k]);
    ASSERT_EQ(reaching.steps, k) << Describe(start, direction) << " reach k=" << k;
    ASSERT_EQ(Bits(reaching.before), Bits(members[k == 0 ? 0 : k - 1]))
        << Describe(start, direction) << " reach k=" << k;
  }
}

struct Case {
  double start;
  SearchDirection direction;
  std::size_t length;
  const char* reason;
};

TEST(FastSearchTrials, WalksVisitTheSteppedMembers) {
  const Case cases[] = {
      {0.0, kDown, 3000, "the starting search: from 0 A across every small binade"},
      {0.0, kUp, 3000, "from 0 A upward"},
      {-1.5e-6, kUp, 400, "across zero from below: the sums near zero are exact"},
      {1.5e-6, kDown, 400, "across zero from above"},
      {-2.5e-8, kUp, 10, "a start closer to zero than three steps"},
      {std::bit_cast<double>(std::uint64_t{1}), kDown, 5, "the smallest subnormal"},
      {-0.005002999420, kUp, 5000, "the initial cell's starting point"},
      {0.0078125 - 2e-5, kUp, 4000, "up through 2^-7: the step changes at the power of two"},
      {0.0078125 + 2e-5, kDown, 4000, "down through 2^-7"},
      {-0.0078125 - 2e-5, kUp, 4000, "a negative current shrinking through -2^-7"},
      {-0.0078125 + 2e-5, kDown, 4000, "a negative current growing through -2^-7"},
      {8.0 - 1e-5, kUp, 2000, "up through 8 A, the binade of a 10 A cell"},
      {8.0, kDown, 2000, "down from exactly 8 A: the first sum lies in the binade below"},
      {67108864.0 - 5e-6, kUp, 2000, "up through 2^26 A, where one ulp is 1.49e-8 A"},
      {1.0, kUp, 5000, "from exactly 1 A"},
      {std::nextafter(1.0, 0.0), kUp, 5000, "from just below 1 A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    ExpectWalksMatch(c.start, c.direction, c.length);
  }
}

TEST(FastSearchTrials, WalksMatchAroundEveryPowerOfTwoBothWays) {
  // Each binade from 2^-30 A to 2^26 A, entered and left in both directions and on both
  // sides of zero, with starts a few steps off its edges.
  for (int e = -30; e <= 26; ++e) {
    const double edge = std::ldexp(1.0, e);
    for (const double sign : {1.0, -1.0}) {
      for (const double offset : {3e-8, 2e-7}) {
        SCOPED_TRACE(e);
        ExpectWalksMatch(sign * (edge - offset), sign > 0 ? kUp : kDown, 60);
        ExpectWalksMatch(sign * (edge + offset), sign > 0 ? kDown : kUp, 60);
      }
    }
  }
}

TEST(FastSearchTrials, SeededRandomStartsMatchRepeatedAddition) {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> exponent(-30, 27);
  std::bernoulli_distribution coin;
  for (int i = 0; i < 300; ++i) {
    const double start = (coin(random) ? 1 : -1) * std::exp2(exponent(random));
    ExpectWalksMatch(start, coin(random) ? kUp : kDown, 300);
  }
}

TEST(FastSearchTrials, LongWalksLandOnTheSteppedMember) {
  // Long stretches crossing many binades and zero; the members are compared at a stride
  // and at the end.
  const Case cases[] = {
      {-0.005, kUp, 1'500'000, "the initial cell's sweep: -5 mA to +10 mA"},
      {0.0, kDown, 1'000'000, "a starting search down to -10 mA"},
      {0.03, kDown, 5'000'000, "from +30 mA down through zero to -20 mA"},
      {3.99, kUp, 2'000'000, "up through 4 A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const std::vector<double> members = Stepped(c.start, c.direction, c.length);
    for (std::size_t k = 0; k <= c.length; k += 9973) {
      const TrialWalk walk = WalkTrials(c.start, k, c.direction);
      ASSERT_EQ(Bits(walk.trial), Bits(members[k])) << k;
      ASSERT_EQ(Bits(walk.before), Bits(members[k == 0 ? 0 : k - 1])) << k;
    }
    EXPECT_EQ(Bits(WalkTrials(c.start, c.length, c.direction).trial), Bits(members.back()));
  }
}

TEST(FastSearchTrials, AWalkStallsWhereTheStepIsAbsorbed) {
  struct Stall {
    double start;
    SearchDirection direction;
    std::uint64_t steps;  // steps taken before the member that cannot move
    const char* reason;
  };
  const double big = std::ldexp(1.0, 27);  // from here one ulp is 2.98e-8 A > 2·1e-8 A
  const Stall stalls[] = {
      {big, kUp, 0, "2^27 A upward: the sum rounds back"},
      {-big, kDown, 0, "-2^27 A growing"},
      {1e12, kDown, 0, "far beyond: every step is absorbed"},
      {big - 3e-8, kUp, 2, "two moving steps up to 2^27 A, then none"},
  };
  for (const Stall& s : stalls) {
    SCOPED_TRACE(s.reason);
    const TrialWalk walk = WalkTrials(s.start, 1000, s.direction);
    EXPECT_TRUE(walk.stalled);
    EXPECT_EQ(walk.steps, s.steps);
    EXPECT_EQ(NextTrial(walk.trial, s.direction), walk.trial);
  }
  // Downward from exactly 2^27 A the first sum falls into the binade below, where the step
  // is no longer absorbed.
  const TrialWalk down = WalkTrials(big, 1000, kDown);
  EXPECT_FALSE(down.stalled);
  EXPECT_EQ(Bits(down.trial), Bits(Stepped(big, kDown, 1000).back()));
}

TEST(FastSearchTrials, AWalkEndsAtTheFirstMemberReachingItsBound) {
  const std::vector<double> members = Stepped(-0.001, kUp, 200'000);
  // A bound between two members is reached by the later one; one already passed at the
  // start ends the walk before its first step; the step count still caps the walk.
  const double between = (members[123'456] + members[123'457]) / 2;
  EXPECT_EQ(WalkTrials(-0.001, 200'000, kUp, between).steps, 123'457u);
  EXPECT_EQ(WalkTrials(-0.001, 200'000, kUp, -0.002).steps, 0u);
  EXPECT_EQ(WalkTrials(-0.001, 1000, kUp, between).steps, 1000u);
  EXPECT_EQ(WalkTrials(-0.001, 200'000, kDown, -0.001 - 4.5e-8).steps, 5u);
}

}  // namespace
}  // namespace solar
