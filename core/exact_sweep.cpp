#include "core/exact_sweep.h"

#include <cmath>
#include <optional>

#include "core/exact_point.h"
#include "core/model_root.h"

namespace solar {
namespace {

// The start of Newton's method at one of the next two voltages, from the roots and slopes
// at the last three: the quintic through them with their slopes (Hermite), whose error
// falls with the sixth power of the step, so that most points need one evaluation even in
// the diode's knee, where the cubic through two leaves a second. Where the quintic strays
// from the cubic by more than a hundredth (a curve too sharp for the step) the cubic is
// taken. Both take the grid's nominal step for the spacing: the accumulated voltages differ
// from it by roundings that move the start far less than its own error. Reason for the
// second voltage: its start does not wait for the first's root, so that the processor
// solves the two side by side; its error is 16 times the first's, which one step of
// Newton's method still ends nearly everywhere.
class RootPredictor {
 public:
  explicit RootPredictor(double step) : step_(step) {}

  void Add(const ModelRoot::Root& root) {
    known_[2] = known_[1];
    known_[1] = known_[0];
    known_[0] = Known{root.I, root.slope};
    ++count_;
  }

  /// The start at `ahead` (1 or 2) steps beyond the last root.
  std::optional<double> Next(int ahead) const {
    if (count_ == 0) return std::nullopt;
    const Known &a = known_[0], &b = known_[1], &c = known_[2];
    const double h = step_;
    const bool one = ahead == 1;
    if (count_ == 1) return Finite(a.I + (one ? h : 2 * h) * a.slope);
    // The cubic at t = 2 and 3 of its interval, as the last root plus a correction:
    // I₁ − 5·(I₁ − I₀) + h·(4·s₁ + 2·s₀) and I₁ − 28·(I₁ − I₀) + h·(18·s₁ + 12·s₀).
    const double cubic = one ? a.I + (h * (4 * a.slope + 2 * b.slope) - 5 * (a.I - b.I))
                             : a.I + (h * (18 * a.slope + 12 * b.slope) - 28 * (a.I - b.I));
    if (count_ == 2) return Finite(cubic);
    // The quintic at t = 3 and 4: I₂ + 10·(I₀ − I₂) + 9·(I₁ − I₂) + h·(3·s₀ + 18·s₁ + 9·s₂)
    // and I₂ + 117·(I₀ − I₂) + 64·(I₁ − I₂) + h·(36·s₀ + 192·s₁ + 72·s₂).
    const double quintic = one ? a.I + ((10 * (c.I - a.I) + 9 * (b.I - a.I)) +
                                        h * (3 * c.slope + 18 * b.slope + 9 * a.slope))
                               : a.I + ((117 * (c.I - a.I) + 64 * (b.I - a.I)) +
                                        h * (36 * c.slope + 192 * b.slope + 72 * a.slope));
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
  CheckExactModel(model, range.start, evaluations_);

  const ModelRoot equation(model);
  RootPredictor predictor(range.step);
  // The root alone, without effects: a root found ahead of a voltage where the run ends is
  // dropped with its evaluations.
  struct Found {
    std::optional<ModelRoot::Root> root;
    std::uint64_t evaluations = 0;
  };
  const auto find = [&](double V, int ahead) {
    Found found;
    if (equation.HasOneRoot(V))
      found.root = equation.Solve(V, predictor.Next(ahead), found.evaluations);
    return found;
  };
  // In the order of the voltages: the errors, the model's evaluation where the root nears
  // its limits, and the root as a start for the next.
  const auto accept = [&](double V, const Found& found) {
    evaluations_ += found.evaluations;
    const double I = AcceptedExactRoot(model, V, found.root, evaluations_);
    predictor.Add(*found.root);
    return I;
  };

  double V = range.start;
  const double first = accept(V, find(V, 1));
  sink.OnStartingPoint({V, first});
  if (!(V <= range.end)) return;
  sink.OnListedPoint({V, first});
  V = NextSweepVoltage(V, range.step);
  // Two voltages at a time, each root started from the roots before both.
  while (V <= range.end) {
    const double W = NextSweepVoltage(V, range.step);
    if (!(W <= range.end)) {
      sink.OnListedPoint({V, accept(V, find(V, 1))});
      break;
    }
    const Found atV = find(V, 1), atW = find(W, 2);
    sink.OnListedPoint({V, accept(V, atV)});
    sink.OnListedPoint({W, accept(W, atW)});
    V = NextSweepVoltage(W, range.step);
  }
}

}  // namespace solar
