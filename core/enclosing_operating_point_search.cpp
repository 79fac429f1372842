#include "core/enclosing_operating_point_search.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/extended.h"
#include "core/fault.h"
#include "core/give_up_rule.h"
#include "core/math_error_report.h"
#include "core/no_operating_point.h"
#include "core/step_range_enclosure.h"
#include "core/sweep_constants.h"
#include "core/trial_sequence.h"

namespace solar {

// How the step at which the stepping search ends is found without taking every step.
//
// The stepping search ends at the first step k that faults, that accepts, on which it gives
// up, or that is its last one: the step bound, or the first step whose successor is the same
// trial current. That last step K is known beforehand from the trial currents alone
// (WalkTrials), and so is the trial current at any step. A range of steps whose two ends
// have been evaluated and whose enclosure (step_range_enclosure.cpp) rules out every way to
// end holds no end: it is passed whole, with one report for each of its steps when the
// exponential overflows at both ends (then at every step between) and none otherwise. A
// range that the enclosure cannot clear is split in two at an evaluated step, the earlier
// half first, so the first end is found in stepping order; a range of two neighbouring steps
// needs no enclosure. Nothing here assumes that the residual is monotone: where it moves
// away from the band, or runs into the exponential's overflow and stays there, the ranges
// are cleared in a few splits; where it meets the band, the splits close in on that step.
//
// Which range to try next is only a matter of cost: the continuous model predicts where the
// residual reaches the band, and the step there is tried first, with the step before it to
// clear the range up to it. Without a prediction, ranges double in length. A wrong guess
// costs evaluations, never the outcome.

namespace {

using X = Extended;

// Predictions of the continuous model per search before the ranges only double.
constexpr int kMaxPredictions = 8;
// [A] the continuous model's end is placed to within this, a thousandth of a step.
constexpr double kPredictionPrecision = 1e-11;

struct Step {
  std::uint64_t k = 0;
  StepProbe probe;
  bool ends = false;  ///< the stepping search ends here
};

class EnclosingSearch {
 public:
  EnclosingSearch(const CellModel& model, double V, SearchDirection direction,
                  std::uint64_t maxSteps)
      : model_(model),
        V_(V),
        direction_(direction),
        up_(direction == SearchDirection::Up),
        rule_(GiveUpRuleOf(model)),
        maxSteps_(maxSteps) {}

  SearchResult Run(double start);
  std::uint64_t Evaluations() const { return evaluations_; }

 private:
  Step At(std::uint64_t k, double trial);
  Step From(const Step& from, std::uint64_t k);
  std::optional<Step> FirstEnd(const Step& lo, const Step& hi, bool tryJustBefore);
  void Pass(const Step& step);
  std::optional<std::uint64_t> Predict(const Step& from) const;
  SearchResult Finish(const Step& end) const;

  const CellModel& model_;
  const double V_;
  const SearchDirection direction_;
  const bool up_;
  const GiveUp rule_;
  const std::uint64_t maxSteps_;
  std::uint64_t last_ = 0;  ///< the search's last possible step
  double lastTrial_ = 0;    ///< its trial current [A]
  std::uint64_t evaluations_ = 0;
  std::uint64_t reports_ = 0;  ///< owed by the steps passed so far
};

SearchResult EnclosingSearch::Run(double start) {
  const TrialWalk whole = WalkTrials(start, maxSteps_, direction_);
  last_ = whole.steps;
  lastTrial_ = whole.trial;

  Step lo = At(0, start);
  if (lo.ends) return Finish(lo);
  int predictions = 0;
  std::uint64_t span = 1;
  for (;;) {
    std::optional<std::uint64_t> next;
    if (predictions < kMaxPredictions) {
      next = Predict(lo);
      ++predictions;
    }
    if (!next) {
      next = lo.k + std::min(span, last_ - lo.k);
      if (span <= last_) span *= 2;
    }
    const Step hi = From(lo, std::clamp(*next, lo.k + 1, last_));
    if (const std::optional<Step> end = FirstEnd(lo, hi, true)) return Finish(*end);
    lo = hi;
  }
}

Step EnclosingSearch::At(std::uint64_t k, double trial) {
  Step s{k, {trial, model_.Terms(V_, trial)}, true};
  ++evaluations_;
  const ModelEvaluation& e = s.probe.terms.evaluation;
  if (e.fault != Fault::None || k == last_) return s;
  // The same comparisons as the stepping search, bounds in the 64-bit format.
  const bool above = Widen(e.current) > Widen(trial) + Widen(kTolerance);
  const bool below = Widen(e.current) < Widen(trial) - Widen(kTolerance);
  if (!above && !below) return s;
  const bool farSide = up_ ? below : above;
  s.ends = farSide && GivesUpOnFarSide(rule_, e.current, trial, s.probe.terms.shunt);
  return s;
}

Step EnclosingSearch::From(const Step& from, std::uint64_t k) {
  if (k == last_) return At(last_, lastTrial_);
  // Short of the last step, no step on the way can leave its trial current unchanged.
  return At(k, WalkTrials(from.probe.trial, k - from.k, direction_).trial);
}

void EnclosingSearch::Pass(const Step& step) {
  if (step.probe.terms.evaluation.expOverflow) ++reports_;
}

// The first step in (lo, hi] at which the search ends, or none, in which case every step up
// to hi is passed. lo does not end; hi is evaluated.
std::optional<Step> EnclosingSearch::FirstEnd(const Step& lo, const Step& hi, bool tryJustBefore) {
  if (hi.k == lo.k + 1) {
    if (hi.ends) return hi;
    Pass(hi);
    return std::nullopt;
  }
  if (!hi.ends) {
    const StepRangeEnclosure range = EncloseSteps(model_, direction_, rule_, lo.probe, hi.probe);
    if (!range.mayFault && !range.mayAccept && !range.mayGiveUp && !range.mixedOverflow) {
      if (range.allOverflow) reports_ += hi.k - lo.k - 1;
      Pass(hi);
      return std::nullopt;
    }
  }
  // A predicted end is confirmed by the step before it.
  const std::uint64_t mid = hi.ends && tryJustBefore ? hi.k - 1 : lo.k + (hi.k - lo.k) / 2;
  const Step m = From(lo, mid);
  if (std::optional<Step> end = FirstEnd(lo, m, false)) return end;
  return FirstEnd(m, hi, false);
}

// The step at which the continuous model puts the residual r = f − I on the band's near
// bound, seen from a step on one side of the band; the last step when it never gets there.
// After a change ΔI = ±τ of the trial current (τ ≥ 0 in the search's direction),
//   r(τ) = D·exp(∓a·τ) + K ∓ b·τ,
// D = Io·exp(x) the diode's exponential current at the step, a = Rs·q/(n·k·T),
// b = 1 + Rs/Rsh and K the rest of the residual. r' is monotone in τ, so r has at most one
// turning point; on each side of it r is monotone and a bisection finds its crossing.
std::optional<std::uint64_t> EnclosingSearch::Predict(const Step& from) const {
  const ModelTerms& t = from.probe.terms;
  if (t.evaluation.expOverflow || !std::isfinite(t.evaluation.current)) return std::nullopt;
  const CellParameters& p = model_.Parameters();
  const ModelConstants& c = model_.Constants();
  const double I = from.probe.trial;
  const bool above = Widen(t.evaluation.current) > Widen(I) + Widen(kTolerance);
  const double bound = above ? kTolerance : -kTolerance;
  const X K = t.shunt - Widen(p.Jph) * Widen(p.S) - Widen(model_.Io()) - Widen(I) - Widen(bound);
  const double sigma = up_ ? 1 : -1;
  const auto a =
      static_cast<double>((((Widen(c.q) / Widen(c.n)) / Widen(c.k)) / Widen(c.T)) * Widen(p.Rs));
  const auto b = static_cast<double>(1 + Widen(p.Rs) / Widen(p.Rsh));
  const double Io = model_.Io();
  const double logD = Io == 0 ? -HUGE_VAL : std::log(std::fabs(Io)) + t.x;
  const double signD = Io < 0 ? -1 : 1;
  const auto Kd = static_cast<double>(K);
  const auto h = [&](double tau) {
    const double E = Io == 0 ? 0 : signD * std::exp(logD - sigma * a * tau);
    return E + Kd - sigma * b * tau;
  };
  const double span = static_cast<double>(std::fabs(Widen(lastTrial_) - Widen(I)));
  if (!(span > 0) || !std::isfinite(Kd)) return std::nullopt;
  const bool startsAbove = above;
  const auto crossed = [&](double value) { return startsAbove ? value <= 0 : value >= 0; };

  double pieces[3] = {0, span, span};
  int count = 2;
  if (Io != 0 && a != 0 && b != 0 && (signD > 0) == (-b / a > 0)) {
    const double turn = (logD - std::log(std::fabs(b / a))) / (sigma * a);
    if (turn > 0 && turn < span) {
      pieces[1] = turn;
      count = 3;
    }
  }
  for (int i = 1; i < count; ++i) {
    double lo = pieces[i - 1], hi = pieces[i];
    const double hHi = h(hi);
    if (std::isnan(hHi)) return std::nullopt;
    if (!crossed(hHi)) continue;
    if (crossed(h(lo))) hi = lo;  // crossed at the turn already
    while (hi - lo > kPredictionPrecision) {
      const double mid = lo + (hi - lo) / 2;
      if (mid <= lo || mid >= hi) break;
      const double value = h(mid);
      if (std::isnan(value)) return std::nullopt;
      (crossed(value) ? hi : lo) = mid;
    }
    const auto crossing = static_cast<double>(Widen(I) + Widen(sigma) * Widen(hi));
    if (!std::isfinite(crossing)) return std::nullopt;
    return from.k + WalkTrials(I, last_ - from.k, direction_, crossing).steps;
  }
  return last_;
}

// Shows what the stepping search would have shown on its way to `end` and ends as it
// would have ended there.
SearchResult EnclosingSearch::Finish(const Step& end) const {
  const ModelEvaluation& e = end.probe.terms.evaluation;
  ReportMathError(kExpOverflowReport, reports_ + (e.expOverflow ? 1 : 0));
  RaiseFault(e.fault);
  const double I = end.probe.trial;
  if (Widen(e.current) > Widen(I) + Widen(kTolerance) ||
      Widen(e.current) < Widen(I) - Widen(kTolerance)) {
    throw ENoOperatingPoint(V_);
  }
  return {I, e.current, evaluations_};
}

}  // namespace

SearchResult EnclosingOperatingPointSearch(const CellModel& model, double V, double trial,
                                           SearchDirection direction, std::uint64_t maxSteps,
                                           std::uint64_t* evaluationsMade) {
  EnclosingSearch search(model, V, direction, maxSteps);
  try {
    const SearchResult r = search.Run(trial);
    if (evaluationsMade != nullptr) *evaluationsMade += r.evaluations;
    return r;
  } catch (...) {
    if (evaluationsMade != nullptr) *evaluationsMade += search.Evaluations();
    throw;
  }
}

}  // namespace solar
