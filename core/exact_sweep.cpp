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
// two: the cubic through both with both slopes (Hermite), whose error falls with the
// fourth power of the step, so that two steps reach the root.
class RootPredictor {
 public:
  void Add(double V, const ModelRoot::Root& root) {
    previous_ = last_;
    last_ = Known{V, root.I, root.slope};
    ++known_;
  }

  std::optional<double> At(double V) const {
    if (known_ == 0) return std::nullopt;
    const double h = V - last_.V;
    double I = last_.I + last_.slope * h;
    if (known_ >= 2) {
      const double H = last_.V - previous_.V;
      const double t = (V - previous_.V) / H;
      const double t2 = t * t, t3 = t2 * t;
      I = (2 * t3 - 3 * t2 + 1) * previous_.I + (t3 - 2 * t2 + t) * H * previous_.slope +
          (-2 * t3 + 3 * t2) * last_.I + (t3 - t2) * H * last_.slope;
    }
    if (!std::isfinite(I)) return std::nullopt;
    return I;
  }

 private:
  struct Known {
    double V = 0, I = 0, slope = 0;
  };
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
  RootPredictor predictor;
  const auto solve = [&](double V) {
    if (!equation.HasOneRoot(V)) throw ENoOperatingPoint(V);
    const ModelRoot::Root root = equation.Solve(V, predictor.At(V), evaluations_);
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
    predictor.Add(V, root);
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
