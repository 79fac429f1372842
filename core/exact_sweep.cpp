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
// two: the cubic through both with both slopes (Hermite), whose error falls with the fourth
// power of the step, so that most points need one step. It takes the grid's nominal step
// for the spacing: the accumulated voltages differ from it by roundings that move the start
// far less than the step's own error.
class RootPredictor {
 public:
  explicit RootPredictor(double step) : step_(step) {}

  void Add(const ModelRoot::Root& root) {
    previous_ = last_;
    last_ = Known{root.I, root.slope};
    ++known_;
  }

  std::optional<double> Next() const {
    if (known_ == 0) return std::nullopt;
    // The cubic at t = 2 of its interval, as the last root plus a correction: I₁ − 5·(I₁ −
    // I₀) + h·(4·s₁ + 2·s₀).
    const double I = known_ == 1 ? last_.I + step_ * last_.slope
                                 : last_.I + (step_ * (4 * last_.slope + 2 * previous_.slope) -
                                              5 * (last_.I - previous_.I));
    if (!std::isfinite(I)) return std::nullopt;
    return I;
  }

 private:
  struct Known {
    double I = 0, slope = 0;
  };
  double step_;
  Known last_, previous_;
  int known_ = 0;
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
