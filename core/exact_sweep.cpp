#include "core/exact_sweep.h"

#include <cmath>
#include <optional>

#include "core/error.h"
#include "core/fault.h"
#include "core/math_error_report.h"
#include "core/model_root.h"
#include "core/no_operating_point.h"

namespace solar {
namespace {

// Where the root's β·u or current stays below these, the model's evaluation at the root
// can neither reach its exponential's overflow limit (709.78) nor a double's range, and is
// spared.
constexpr double kSafeExponent = 700;
constexpr double kSafeCurrent = 1e300;

// The start of Newton's method at the next voltage, from the roots and slopes at the last
// three: the quintic through them with their slopes (Hermite), whose error falls with the
// sixth power of the step, so that most points need one evaluation even in the diode's
// knee, where the cubic through two leaves a second. Where the quintic strays from the
// cubic by more than a hundredth (a curve too sharp for the step) the cubic is taken. Both
// take the grid's nominal step for the spacing: the accumulated voltages differ from it by
// roundings that move the start far less than its own error.
class RootPredictor {
 public:
  explicit RootPredictor(double step) : step_(step) {}

  void Add(const ModelRoot::Root& root) {
    known_[2] = known_[1];
    known_[1] = known_[0];
    known_[0] = Known{root.I, root.slope};
    ++count_;
  }

  std::optional<double> Next() const {
    if (count_ == 0) return std::nullopt;
    const Known &a = known_[0], &b = known_[1], &c = known_[2];
    const double h = step_;
    if (count_ == 1) return Finite(a.I + h * a.slope);
    // The cubic at t = 2 of its interval, as the last root plus a correction:
    // I₁ − 5·(I₁ − I₀) + h·(4·s₁ + 2·s₀).
    const double cubic = a.I + (h * (4 * a.slope + 2 * b.slope) - 5 * (a.I - b.I));
    if (count_ == 2) return Finite(cubic);
    // The quintic at t = 3: I₂ + 10·(I₀ − I₂) + 9·(I₁ − I₂) + h·(3·s₀ + 18·s₁ + 9·s₂).
    const double quintic = a.I + ((10 * (c.I - a.I) + 9 * (b.I - a.I)) +
                                  h * (3 * c.slope + 18 * b.slope + 9 * a.slope));
    return Finite(std::fabs(quintic - cubic) <= 0.01 * std::fabs(cubic) ? quintic : cubic);
  }

 private:
  struct Known {
    double I = 0, slope = 0;
  };
  static std::optional<double> Finite(double I) {
    if (!std::isfinite(I)) return std::nullopt;
    return I;
  }
  double step_;
  Known known_[3];
  int count_ = 0;
};

}  // namespace

void ExactSweep::Run(const CellModel& model, SweepSink& sink, const SweepRange& range) {
  evaluations_ = 0;
  // With Rsh = 0 every evaluation of the model divides by zero (0/0 where u = 0): the
  // stepping search's first one, at the grid's start and 0 A, raises it before any point.
  if (model.Parameters().Rsh == 0) {
    ++evaluations_;
    (void)model.ModelCurrent(range.start, kStartCurrent);
  }

  const ModelRoot equation(model);
  RootPredictor predictor(range.step);
  const auto solve = [&](double V) {
    if (!equation.HasOneRoot(V)) throw ENoOperatingPoint(V);
    const ModelRoot::Root root = equation.Solve(V, predictor.Next(), evaluations_);
    // A root beyond the doubles: the model current there would be too.
    if (!std::isfinite(root.I)) throw EOverflow();
    if (!(root.x < kSafeExponent) || !(std::fabs(root.I) < kSafeCurrent)) {
      ++evaluations_;
      const ModelEvaluation e = model.Evaluate(V, root.I);
      if (e.expOverflow) ReportMathError(kExpOverflowReport);
      RaiseFault(e.fault);
      // Beyond its exponential's limit the model current is infinite, never the root.
      if (!std::isfinite(e.current)) throw ENoOperatingPoint(V);
    }
    predictor.Add(root);
    return root.I;
  };

  double V = range.start;
  const double first = solve(V);
  sink.OnStartingPoint({V, first});
  bool atStart = true;
  while (V <= range.end) {
    const double I = atStart ? first : solve(V);
    atStart = false;
    sink.OnListedPoint({V, I});
    V = NextSweepVoltage(V, range.step);
  }
}

}  // namespace solar
