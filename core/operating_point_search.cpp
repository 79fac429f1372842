#include "core/operating_point_search.h"

#include <cmath>

#include "core/extended.h"
#include "core/give_up_rule.h"
#include "core/no_operating_point.h"
#include "core/sweep_constants.h"

namespace solar {

// The residual r = f − trial of the model's equation changes per step by about
// (1 + Rs·G)·1e-8 A, with G = Io·q/(n·k·T)·exp(x) + 1/Rsh the junction's conductance.
// For Io ≥ 0 and Rs ≥ 0, 1 + Rs·G > 0 when Rsh > 0 or Rsh < −Rs.
//
// With Rsh > 0 (or Rs = 0) this also holds exactly for the evaluation as written: every
// operation of it is monotone in the trial current (products with non-negative factors,
// sums, division by a positive Rsh, the exponential) and rounding to nearest is monotone,
// so f never rises while the trial current rises, and r falls with every step that moves
// the trial current. With Rsh < 0 the shunt term works against the step; it is relied on
// only where Rsh ≤ −2·Rs, which leaves at least half the step.
bool ResidualIsMonotone(const CellParameters& p, double Io) {
  return Io >= 0 && p.Rs >= 0 && (p.Rsh > 0 || p.Rsh <= -2 * p.Rs);
}

SearchResult OperatingPointSearch(const CellModel& model, double V, double trial,
                                  SearchDirection direction, unsigned long long maxSteps) {
  using X = Extended;
  const CellParameters& p = model.Parameters();
  const GiveUp rule = GiveUpRuleOf(model);
  const X step = direction == SearchDirection::Up ? Widen(kCurrentStep) : -Widen(kCurrentStep);

  // On the far side of the band, with the residual moving away from it at every step.
  const auto beyondReach = [&](double f, bool above) {
    if (rule == GiveUp::Never || above != (direction == SearchDirection::Down)) return false;
    return GivesUpOnFarSide(rule, f, trial, (Widen(V) - Widen(trial) * Widen(p.Rs)) / Widen(p.Rsh));
  };

  SearchResult result;
  for (unsigned long long steps = 0;; ++steps) {
    const double f = model.ModelCurrent(V, trial);
    ++result.evaluations;
    // The bounds keep their 64-bit significand; they are not rounded to double.
    if (Widen(f) > Widen(trial) + Widen(kTolerance)) {
      if (beyondReach(f, true)) throw ENoOperatingPoint(V);
    } else if (Widen(f) < Widen(trial) - Widen(kTolerance)) {
      if (beyondReach(f, false)) throw ENoOperatingPoint(V);
    } else {
      result.trial = trial;
      result.current = f;
      return result;
    }
    if (steps == maxSteps) throw ENoOperatingPoint(V);
    const double next = static_cast<double>(Widen(trial) + step);
    if (next == trial) throw ENoOperatingPoint(V);  // the step is absorbed by the magnitude
    trial = next;
  }
}

}  // namespace solar
