#include "core/exact_point.h"

#include <cmath>

#include "core/error.h"
#include "core/fault.h"
#include "core/math_error_report.h"
#include "core/no_operating_point.h"
#include "core/sweep_constants.h"

namespace solar {
namespace {

// Where the root's β·u or current stays below these, the model's evaluation at the root
// can neither reach its exponential's overflow limit (709.78) nor a double's range, and is
// spared.
constexpr double kSafeExponent = 700;
constexpr double kSafeCurrent = 1e300;

}  // namespace

void CheckExactModel(const CellModel& model, double V, std::uint64_t& evaluations) {
  if (model.Parameters().Rsh != 0) return;
  ++evaluations;
  (void)model.ModelCurrent(V, kStartCurrent);
}

double AcceptedExactRoot(const CellModel& model, double V,
                         const std::optional<ModelRoot::Root>& root, std::uint64_t& evaluations) {
  if (!root) throw ENoOperatingPoint(V);
  // A root beyond the doubles: the model current there would be too.
  if (!std::isfinite(root->I)) throw EOverflow();
  if (!(root->x < kSafeExponent) || !(std::fabs(root->I) < kSafeCurrent)) {
    ++evaluations;
    const ModelEvaluation e = model.Evaluate(V, root->I);
    if (e.expOverflow) ReportMathError(kExpOverflowReport);
    RaiseFault(e.fault);
    // Beyond its exponential's limit the model current is infinite, never the root.
    if (!std::isfinite(e.current)) throw ENoOperatingPoint(V);
  }
  return root->I;
}

}  // namespace solar
