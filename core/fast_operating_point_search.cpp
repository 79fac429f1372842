#include "core/fast_operating_point_search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "core/enclosing_operating_point_search.h"
#include "core/extended.h"
#include "core/fault.h"
#include "core/limited_exp.h"
#include "core/math_error_report.h"
#include "core/model_evaluation.h"
#include "core/no_operating_point.h"
#include "core/trial_sequence.h"

namespace solar {

// Why the step at which the stepping search ends can be found by probing a few steps.
//
// Let I_k be the trial current after k steps (trial_sequence.h): it rises with k upward and
// falls downward. Where Rs ≥ 0, Rsh > 0 and Io ≥ 0, all finite, every operation of the
// model's evaluation is monotone in the trial current: I·Rs, V − I·Rs, the products and
// quotients by the positive q, n, k and T, the rounding of x to double, the exponential with
// its two cuts, the product by Io ≥ 0 and the difference with Io, the quotient by Rsh > 0,
// the sum of two terms that both fall as I rises, the difference with the photocurrent, the
// rounding to double. Rounding to nearest never reverses an order, so f is a non-increasing
// function of I, and no NaN can arise. The bounds Widen(I) ± 1e-7 rise with I. So, along k:
//   - downward, the search steps on while f < Widen(I) − 1e-7 and nothing faults. Everything
//     that stops it only spreads as I falls and the junction voltage rises: f reaching the
//     band, x too large for a double, the exponential's overflow (f = +∞ lies above the
//     band; with Io = 0 it is ∞·0), f too large for a double. The faults of the other end,
//     x or f too negative for a double, are met at step 0 or never.
//   - upward, the leading steps whose exponential overflows each report and step on, f
//     being +∞; x falls with k, so they form a prefix. From the first step past them x stays
//     under its limit and f is finite; f too large for a double is met at that step or
//     never; everything else that stops the search only spreads as I rises.
// Either way "the search ends here" is false up to one step and true from it on, and that
// step, or the step bound, or the first step that no longer moves the trial current, is
// where the stepping search ends. Probes are made with CellModel::Evaluate, which shows and
// raises nothing; the reports and the fault of the steps the stepping search would have
// taken are replayed at the end, in its order.
//
// The one assumption is that the exponential (std::exp on the 64-bit format) never falls as
// its double argument rises. It holds where consecutive arguments change exp by several
// units in the last place; the tests check it over runs of consecutive doubles, including
// the arguments near 0 where that margin is thinnest. And every search confirms its answer:
// the step it returns ends the search and the step before it, both evaluated, steps on.

namespace {

using X = Extended;

// Predictions of the continuous model a search follows before it falls back to bisection.
constexpr int kMaxPredictions = 6;
// [A] Newton's method on the continuous model stops when its correction is below this, a
// thousandth of a step: the prediction only has to name the right step.
constexpr double kPredictionPrecision = 1e-11;

// One evaluation of the model at step k of the search, without its side effects.
struct Probe {
  std::uint64_t k = 0;
  double trial = 0;  ///< I_k [A]
  ModelEvaluation e;
  bool stepsOn = false;  ///< the stepping search takes another step from here
};

// Whether the step before `at`, whose trial current is `before` [A], steps on, as far as
// `at` alone tells. The model current never falls as the trial current falls, and that step
// is short of every fault that `at` is short of, so its model current is at least `at`'s:
// when that already lies above the step's band, so does its own.
bool StepsOnBefore(const Probe& at, double before) {
  return at.e.fault == Fault::None && Widen(at.e.current) > Widen(before) + Widen(kTolerance);
}

class FastSearch {
 public:
  FastSearch(const CellModel& model, double V, double trial, SearchDirection direction,
             std::uint64_t maxSteps)
      : model_(model),
        V_(V),
        start_(trial),
        direction_(direction),
        up_(direction == SearchDirection::Up),
        maxSteps_(maxSteps) {}

  SearchResult Run(SearchMemory& memory);
  std::uint64_t Evaluations() const { return evaluations_; }

 private:
  std::optional<double> PredictedEnd(SearchMemory& memory) const;
  Probe At(std::uint64_t k, double trial);
  template <class Ends, class Guess>
  Probe FirstEnding(Probe lo, std::optional<Probe> end, Ends ends, Guess guess);
  std::optional<double> Crossing(const Probe& p) const;
  SearchResult Finish(const Probe& last, std::uint64_t earlierReports) const;

  const CellModel& model_;
  const double V_;
  const double start_;
  const SearchDirection direction_;
  const bool up_;
  const std::uint64_t maxSteps_;
  std::uint64_t evaluations_ = 0;
  std::optional<Probe> firstEnd_;  ///< the earliest probe so far from which the search stops
};

// `memory` only steers the prediction.
SearchResult FastSearch::Run(SearchMemory& memory) {
  std::optional<Probe> from;
  if (up_) {
    // The end as the continuous model places it, confirmed by the two steps that decide it:
    // the one there ends the search and the one before it steps on. Since "the search ends
    // here" is false up to one step and true from it on (above), nothing else is needed.
    // PredictedEnd vouches that step 0 neither overflows nor faults, so no step does and
    // the stepping search owes no report on its way.
    if (const std::optional<double> end = PredictedEnd(memory)) {
      const TrialWalk walk = WalkTrials(start_, maxSteps_, direction_, *end);
      const Probe at = At(walk.steps, walk.trial);
      if (at.stepsOn) {
        from = at;  // the end lies further on; every step before `at` steps on as well
      } else if (walk.steps == 0 || StepsOnBefore(at, walk.before)) {
        return Finish(at, 0);
      } else if (const Probe before = At(walk.steps - 1, walk.before); before.stepsOn) {
        return Finish(at, 0);
      }
      // Otherwise the end lies before the prediction; `before` is the first step known to end.
      // Newton's method approaches the end from below, so only the rounding of the double
      // estimates can put the prediction past it; the proof does not rely on that.
    }
  }
  Probe last = from ? *from : At(0, start_);
  std::uint64_t earlierReports = 0;
  if (up_ && last.stepsOn && last.e.expOverflow) {
    // Past the leading steps whose exponential overflows; each of them owes a report.
    last = FirstEnding(
        last, std::nullopt, [](const Probe& p) { return !p.e.expOverflow; },
        [](const Probe& lo, bool bracketed, const Probe&) -> std::optional<std::uint64_t> {
          if (bracketed) return std::nullopt;
          return 2 * lo.k + 1;  // galloping: the prefix may be long
        });
    earlierReports = last.k;
  }
  if (last.stepsOn && !last.e.expOverflow) {
    int predictions = 0;
    last = FirstEnding(
        last, firstEnd_, [](const Probe& p) { return !p.stepsOn; },
        [&](const Probe& lo, bool, const Probe& recent) -> std::optional<std::uint64_t> {
          if (predictions == kMaxPredictions) return std::nullopt;
          ++predictions;
          const std::optional<double> crossing = Crossing(recent);
          if (!crossing) return std::nullopt;
          return lo.k + WalkTrials(lo.trial, maxSteps_ - lo.k, direction_, *crossing).steps;
        });
  }
  return Finish(last, earlierReports);
}

Probe FastSearch::At(std::uint64_t k, double trial) {
  Probe p{k, trial, model_.Evaluate(V_, trial), false};
  ++evaluations_;
  if (p.e.fault == Fault::None) {
    // The same comparisons as the stepping search, bounds in the 64-bit format. Where this
    // search applies, a model current on the far side of the band ends the search at once.
    p.stepsOn = up_ ? Widen(p.e.current) > Widen(trial) + Widen(kTolerance)
                    : Widen(p.e.current) < Widen(trial) - Widen(kTolerance);
  }
  if (!p.stepsOn && (!firstEnd_ || k < firstEnd_->k)) firstEnd_ = p;
  return p;
}

// The first step after `lo` at which `ends` holds, or the step bound, or the first step
// whose successor is the same trial current, whichever comes first; `ends` must be false at
// `lo` and stay true once true, and holds at `end` when given. `guess` proposes the next step to
// probe (it learns whether a step that ends is known yet, and gets the latest probe with a finite
// current); without a proposal the search bisects.
template <class Ends, class Guess>
Probe FastSearch::FirstEnding(Probe lo, std::optional<Probe> end, Ends ends, Guess guess) {
  std::uint64_t hi = maxSteps_;  // the search ends here at the latest
  std::optional<Probe> hiProbe;
  if (end && end->k > lo.k && end->k <= hi) {
    hi = end->k;
    hiProbe = end;
  }
  std::optional<double> hiTrial;  // I_hi, once known
  Probe recent = lo;
  if (lo.k >= hi) return lo;
  while (hi - lo.k > 1) {
    std::uint64_t k = lo.k + (hi - lo.k) / 2;
    // A guess behind lo or beyond hi has been proved wrong; one at hi asks for the step
    // before it, which confirms hi.
    const std::optional<std::uint64_t> g = guess(lo, hi < maxSteps_, recent);
    if (g && *g > lo.k && *g <= hi) k = std::min(*g, hi - 1);
    const TrialWalk walk = WalkTrials(lo.trial, k - lo.k, direction_);
    if (walk.stalled) {
      if (walk.steps == 0) return lo;  // no step moves lo's trial current: the search ends there
      hi = lo.k + walk.steps;
      hiTrial = walk.trial;
      hiProbe.reset();
      continue;
    }
    const Probe p = At(k, walk.trial);
    if (ends(p)) {
      hi = k;
      hiProbe = p;
    } else {
      lo = p;
    }
    if (p.e.fault == Fault::None && std::isfinite(p.e.current)) recent = p;
  }
  if (hiProbe) return *hiProbe;
  if (hiTrial) return At(hi, *hiTrial);
  const TrialWalk walk = WalkTrials(lo.trial, 1, direction_);
  if (walk.stalled) return lo;
  return At(hi, walk.trial);
}

// The change ΔI [A] of the trial current at which h(ΔI) = E(ΔI) − L(ΔI) vanishes, with
// E(ΔI) = exp(logD − a·ΔI) and L(ΔI) = b·ΔI − K (see Crossing), by Newton's method from
// `start` [A]. h falls and is convex, so from ΔI = 0 it closes in on the root from one side;
// from another start it may overshoot once, to that side. Where E dwarfs L, Newton on h
// would creep by 1/a per iteration; there the iteration works on ln E − ln L instead, which
// is as convex but almost straight. It runs in double: it has to place the end within a
// thousandth of a step, some 1e-11 A, while |ΔI| stays below 2^31 steps, some 21 A.
std::optional<double> ConvergedChange(double logD, double a, double b, double K, double start) {
  double d = start;
  for (int i = 0; i < 100; ++i) {
    const double logE = logD - a * d;
    const double L = b * d - K;
    const double E = std::exp(logE);  // +∞ where it dwarfs every other term
    double change;
    bool close = true;
    if (L > 0 && E > 4 * L) {
      change = (logE - std::log(L)) / (a + b / L);
      close = false;
    } else {
      change = (E - L) / (a * E + b);
    }
    if (!std::isfinite(change)) return std::nullopt;
    d += change;
    if (!close) continue;
    if (std::fabs(change) < kPredictionPrecision) break;
    // Newton's error after a step is at most h''/(2·|h'|)·change² ≤ (a/2)·change² while
    // E changes little over the step, so the next iteration would only confirm this one.
    if (a * std::fabs(change) < 0.01 && 0.6 * a * change * change < kPredictionPrecision) break;
  }
  return d;
}

// The trial current [A] at which the continuous model puts the end of the search, seen from
// a probe: where the residual r = f − I reaches the band's far bound (+1e-7 A upward, −1e-7 A
// downward). After a change ΔI of the trial current the diode's current is
// E(ΔI) = D·exp(−a·ΔI), D its value at the probe and a = Rs·q/(n·k·T), and the rest of the
// residual moves linearly, so the end lies where
//   h(ΔI) = E(ΔI) − L(ΔI) = 0,   L(ΔI) = (1 + Rs/Rsh)·ΔI − K,
// K being the residual without the diode.
std::optional<double> FastSearch::Crossing(const Probe& p) const {
  const CellParameters& cp = model_.Parameters();
  const ModelConstants& c = model_.Constants();
  const X u = Widen(V_) - Widen(p.trial) * Widen(cp.Rs);
  const X bound = up_ ? Widen(kTolerance) : -Widen(kTolerance);
  // K from its terms, not as r − D, so that it keeps its precision beside a huge diode term.
  const X K =
      u / Widen(cp.Rsh) - Widen(cp.Jph) * Widen(cp.S) - Widen(model_.Io()) - Widen(p.trial) - bound;
  // Io·exp(x) recovered from f without another exponential; only its size matters.
  const X D = std::max(X{0}, Widen(p.e.current) - K - Widen(p.trial) - bound);
  const X a = (((Widen(c.q) / Widen(c.n)) / Widen(c.k)) / Widen(c.T)) * Widen(cp.Rs);
  const X b = 1 + Widen(cp.Rs) / Widen(cp.Rsh);

  X dI = (K + D) / b;  // the answer when the diode's current cannot change
  if (D > 0 && a > 0) {
    const std::optional<double> d =
        ConvergedChange(static_cast<double>(std::log(D)), static_cast<double>(a),
                        static_cast<double>(b), static_cast<double>(K), 0);
    if (!d) return std::nullopt;
    dI = Widen(*d);
  }
  const double crossing = static_cast<double>(Widen(p.trial) + dI);
  if (!std::isfinite(crossing)) return std::nullopt;
  return crossing;
}

// The same end [A] seen from the search's start without evaluating the model there: the
// diode's current at the start is Io·exp(x₀), x₀ = (V − I₀·Rs)·q/(n·k·T), so that
// ln D = ln Io + x₀ costs no exponential, and Newton's method starts from the previous
// search's rise, which changes little from one voltage to the next. Everything is in double,
// as only the step it names matters. Empty unless step 0 can be vouched for: x₀ below the
// exponential's overflow limit, the diode's and the shunt's currents far below DBL_MAX. As
// x₀ falls with every step, no step then overflows, and the model current is finite at
// step 0 and so at every step where its argument holds.
std::optional<double> FastSearch::PredictedEnd(SearchMemory& memory) const {
  SearchMemory::ModelTerms& t = memory.terms;
  if (t.model != &model_) {
    const CellParameters& cp = model_.Parameters();
    const ModelConstants& c = model_.Constants();
    t.model = &model_;
    t.invVt = ((c.q / c.n) / c.k) / c.T;
    t.Gsh = 1 / cp.Rsh;
    t.a = t.invVt * cp.Rs;
    t.b = 1 + cp.Rs / cp.Rsh;
    t.photo = cp.Jph * cp.S;
    t.logIo = std::log(model_.Io());
  }
  const double Io = model_.Io();
  const double u0 = V_ - start_ * model_.Parameters().Rs;
  const double x0 = u0 * t.invVt;
  const double logD = t.logIo + x0;
  const double shunt = u0 * t.Gsh;
  // Margins far beyond the rounding of these double estimates.
  if (!(x0 < kExpOverflowLimit - 1) || !(logD < 690) || !(std::fabs(shunt) < 1e300) ||
      !(std::fabs(t.photo) < 1e300)) {
    return std::nullopt;
  }
  const double K = shunt - t.photo - Io - start_ - kTolerance;
  const double a = t.a;
  const double b = t.b;
  double dI = 0;
  if (Io > 0 && a > 0) {
    const std::optional<double> d = ConvergedChange(logD, a, b, K, memory.rise);
    if (!d) return std::nullopt;
    dI = *d;
  } else {
    dI = (K + std::exp(logD)) / b;
  }
  const double end = start_ + dI;
  if (!std::isfinite(end)) return std::nullopt;
  return end;
}

// Shows what the stepping search would have shown on its way to `last` and ends as it would
// have ended there.
SearchResult FastSearch::Finish(const Probe& last, std::uint64_t earlierReports) const {
  ReportMathError(kExpOverflowReport, earlierReports + (last.e.expOverflow ? 1 : 0));
  RaiseFault(last.e.fault);
  const double f = last.e.current;
  // A last step that steps on met the step bound or a step that no longer moves.
  if (last.stepsOn || Widen(f) > Widen(last.trial) + Widen(kTolerance) ||
      Widen(f) < Widen(last.trial) - Widen(kTolerance)) {
    throw ENoOperatingPoint(V_);
  }
  return {last.trial, f, evaluations_};
}

// Where the argument above holds.
bool ResidualNeverRises(const CellModel& model) {
  const CellParameters& p = model.Parameters();
  return p.Rs >= 0 && p.Rsh > 0 && model.Io() >= 0;
}

// NaN and infinite values could break either search's argument.
bool AllFinite(const CellModel& model, double V, double trial) {
  const CellParameters& p = model.Parameters();
  return std::isfinite(V) && std::isfinite(trial) && std::isfinite(p.S) && std::isfinite(p.Jph) &&
         std::isfinite(p.Rs) && std::isfinite(p.Rsh) && std::isfinite(model.Io());
}

}  // namespace

SearchResult FastOperatingPointSearch(const CellModel& model, double V, double trial,
                                      SearchDirection direction, unsigned long long maxSteps,
                                      std::uint64_t* evaluationsMade, SearchMemory* memory) {
  std::uint64_t ignored = 0;
  std::uint64_t& made = evaluationsMade != nullptr ? *evaluationsMade : ignored;
  if (!AllFinite(model, V, trial)) {
    const SearchResult r = OperatingPointSearch(model, V, trial, direction, maxSteps);
    made += r.evaluations;
    return r;
  }
  // Probing a few steps is cheaper than enclosing ranges, where it holds.
  if (!ResidualNeverRises(model)) {
    return EnclosingOperatingPointSearch(model, V, trial, direction, maxSteps, &made);
  }
  FastSearch search(model, V, trial, direction, maxSteps);
  SearchMemory alone;
  SearchMemory& remembered = memory != nullptr ? *memory : alone;
  try {
    const SearchResult r = search.Run(remembered);
    made += r.evaluations;
    remembered.rise = direction == SearchDirection::Up ? r.trial - trial : 0;
    return r;
  } catch (...) {
    made += search.Evaluations();
    throw;
  }
}

}  // namespace solar
