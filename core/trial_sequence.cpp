#include "core/trial_sequence.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "core/extended.h"
#include "core/sweep_constants.h"

namespace solar {
namespace {

using X = Extended;

// Why a whole run of steps can be taken at once. Let |I| lie in the binade [2^e, 2^(e+1)),
// where doubles are spaced by ulp = 2^(e−52) and the 64-bit format by ulp/2^11. If the exact
// sum |I| ± 1e-8 stays inside the binade, the 64-bit sum is |I| ± N·ulp/2^11 with the same N
// for every |I| of the binade: |I| lies on that grid, and since |I|/(ulp/2^11) is even, a
// tie goes the same way for all of them. Rounding that sum to double moves |I| by a whole
// number of ulps fixed by N, except when N ends exactly half-way between two doubles: then
// the tie goes to the even significand, and the step depends on the last bit of |I|. Either
// way, after one such step the last bit is the one that the tie favours and stays so, and
// every further step inside the binade moves |I| by the same number of ulps. Steps that
// leave the binade, cross zero or start in a binade narrower than a step are taken singly.

constexpr std::uint64_t kHidden = std::uint64_t{1} << 52;  // implicit leading significand bit
constexpr std::uint64_t kTop = (std::uint64_t{1} << 53) - 1;
constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

// Binades taken in bulk, as biased exponents, |I| from 2^-40 A up to 2^31 A. Below, a binade
// is far narrower than a step, so each member sits in a binade of its own. From 2^27 A on,
// the step is less than half an ulp and is absorbed, so nothing is gained above 2^31 A, and
// the bound keeps the margin of Interior (2e-8 A) above half the 64-bit grid's spacing.
constexpr std::uint64_t kLowestBulkBinade = 1023 - 40;
constexpr std::uint64_t kHighestBulkBinade = 1023 + 30;

// A normal double as sign bit, biased exponent and integer significand m ∈ [2^52, 2^53).
struct Parts {
  std::uint64_t sign;
  std::uint64_t biased;
  std::uint64_t m;
};

Parts Split(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  return {bits & kSignBit, (bits >> 52) & 0x7ff, (bits & (kHidden - 1)) | kHidden};
}

double Join(std::uint64_t sign, std::uint64_t biased, std::uint64_t m) {
  return std::bit_cast<double>(sign | (biased << 52) | (m - kHidden));
}

// Whether the step from the magnitude m·ulp stays inside its binade. Tested with twice the
// step, so that a rounded comparison can only err towards "no": a sum that rounds to at most
// the bound lies above it by at most half the grid's spacing, which is below 1e-8 A in every
// binade taken in bulk.
bool Interior(std::uint64_t biased, std::uint64_t m, bool growing) {
  const X twoSteps = 2 * Widen(kCurrentStep);
  if (growing) return Widen(Join(0, biased, m)) + twoSteps <= Widen(Join(0, biased, kTop));
  return Widen(Join(0, biased, m)) - twoSteps >= Widen(Join(0, biased, kHidden));
}

bool InBulkBinade(const Parts& p) {
  return p.biased >= kLowestBulkBinade && p.biased <= kHighestBulkBinade;
}

// Whether the step from I stays inside I's binade, so that the member after it has the
// settled last bit.
bool StepSettles(double I, bool up) {
  const Parts p = Split(I);
  return InBulkBinade(p) && Interior(p.biased, p.m, (I > 0) == up);
}

// The least j in (lo, hi] with pred(j), where pred is false at lo, true at hi and changes
// once in between. `guess`, an estimate of the answer, saves the bisection when it is close;
// it only steers the probes, so it may be formed in double.
template <class Pred>
std::uint64_t FirstTrue(std::uint64_t lo, std::uint64_t hi, double guess, Pred pred) {
  if (guess > static_cast<double>(lo) && guess < static_cast<double>(hi)) {
    const auto g = static_cast<std::uint64_t>(guess);
    if (g > lo) {
      if (pred(g)) {
        hi = g;
        if (g - 1 > lo && !pred(g - 1)) lo = g - 1;
      } else {
        lo = g;
        if (g + 1 < hi && pred(g + 1)) hi = g + 1;
      }
    }
  }
  while (hi - lo > 1) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    (pred(mid) ? hi : lo) = mid;
  }
  return hi;
}

// Takes at once every step from walk.trial that stays inside its binade, the step into
// walk.trial having done so as well. Returns false when not even the first step does.
bool TakeBulk(TrialWalk& walk, std::uint64_t steps, SearchDirection direction, double reach) {
  const double I = walk.trial;
  const Parts p = Split(I);
  if (!InBulkBinade(p)) return false;
  const bool up = direction == SearchDirection::Up;
  const bool growing = (I > 0) == up;
  if (!Interior(p.biased, p.m, growing)) return false;

  const double next = NextTrial(I, direction);
  if (next == I) {
    walk.stalled = true;
    return true;
  }
  const std::uint64_t mNext = Split(next).m;
  const std::uint64_t q = growing ? mNext - p.m : p.m - mNext;  // ulps per step
  const std::uint64_t room = growing ? (kTop - p.m) / q : (p.m - kHidden) / q;
  const auto member = [&](std::uint64_t j) { return growing ? p.m + j * q : p.m - j * q; };
  const auto value = [&](std::uint64_t j) { return Join(p.sign, p.biased, member(j)); };
  const auto interior = [&](std::uint64_t j) { return Interior(p.biased, member(j), growing); };

  // The walk's own end first: the member that reaches `reach`, or the last step asked for.
  // Members up to `room` still lie in the binade, so their values can be formed.
  std::uint64_t n = std::min(room, steps - walk.steps);
  const auto reached = [&](std::uint64_t j) { return up ? value(j) >= reach : value(j) <= reach; };
  if (reached(n)) n = FirstTrue(0, n, std::ceil((reach - I) / (next - I)), reached);

  // Interior falls once along the members, so when member n − 1 still steps inside the
  // binade, every member before it does as well; otherwise the walk stops at the first one
  // whose step would leave.
  if (!interior(n - 1)) {
    const double stepSize = std::fabs(next - I);
    const double edge = growing ? Join(0, p.biased, kTop) - 2 * kCurrentStep
                                : Join(0, p.biased, kHidden) + 2 * kCurrentStep;
    n = FirstTrue(0, n - 1, std::fabs(edge - std::fabs(I)) / stepSize + 1,
                  [&](std::uint64_t j) { return !interior(j); });
  }

  walk.before = value(n - 1);
  walk.trial = value(n);
  walk.steps += n;
  return true;
}

}  // namespace

double NextTrial(double trial, SearchDirection direction) {
  const X step = direction == SearchDirection::Up ? Widen(kCurrentStep) : -Widen(kCurrentStep);
  return static_cast<double>(Widen(trial) + step);
}

TrialWalk WalkTrials(double trial, std::uint64_t steps, SearchDirection direction, double reach) {
  const bool up = direction == SearchDirection::Up;
  const auto reached = [&](double I) { return up ? I >= reach : I <= reach; };
  TrialWalk walk{trial, trial, 0, false};
  bool settled = false;  // the step into walk.trial stayed inside one binade
  while (!walk.stalled && walk.steps < steps && !reached(walk.trial)) {
    if (settled && TakeBulk(walk, steps, direction, reach)) continue;
    const double next = NextTrial(walk.trial, direction);
    if (next == walk.trial) {
      walk.stalled = true;
      break;
    }
    settled = StepSettles(walk.trial, up);
    walk.before = walk.trial;
    walk.trial = next;
    ++walk.steps;
  }
  return walk;
}

TrialWalk WalkTrials(double trial, std::uint64_t steps, SearchDirection direction) {
  const double nothing = direction == SearchDirection::Up
                             ? std::numeric_limits<double>::infinity()
                             : -std::numeric_limits<double>::infinity();
  return WalkTrials(trial, steps, direction, nothing);
}

}  // namespace solar
