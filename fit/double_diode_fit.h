#pragma once
// The double-diode parameters of a cell from a measured I-V curve, and whether the second
// diode is worth them: the single-diode fit of the same points beside it, compared. In
// double throughout, like the single-diode fit (fit/cell_fit.h).

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/iv_point.h"
#include "fit/cell_fit.h"
#include "fit/model_comparison.h"

namespace solar {

struct DoubleDiodeOptions {
  /// The second diode's ideality factor held, or nothing: fitted too (within the domain of
  /// n, and labelled so that n2 ≥ n).
  std::optional<double> n2 = 2;
};

struct DoubleDiodeFit {
  /// Jph, Jo, Rs, Rsh and n of the first diode, and its second diode, in the units of the
  /// window's fields (A/cm², Ω). n2 is `fixed` where held.
  FittedParameter S, Jo, Jph, Rs, Rsh, n, Jo2, n2;
  /// Jo2's standard error exceeds its value, or cannot be told: the points do not pin the
  /// second diode.
  bool Jo2Undetermined = false;
  double rmse = 0;                ///< [A]
  IvPoint maxResidual;            ///< V [V], residual [A]
  std::vector<double> residuals;  ///< measured − fitted current [A], in the points' order
  std::size_t points = 0;
  std::size_t iterations = 0;
  bool dark = false;
  std::vector<std::string> warnings;
  CellFit single;  ///< the single-diode fit of the same points
  ModelComparison comparison;
};

/// Fits Jph (held at 0 for a dark curve), Jo, n, Jo2, Rs, Rsh and, unless held, n2 to the
/// points: the minimum RMSE of measured minus model current, each model current the exact
/// root of the double-diode equation in double, with the analytic Jacobian, within the
/// single-diode fit's bounds (Rs ≥ 0, 1/Rsh ≥ 0) and n, n2 in [0.5, 10]. Its starts split
/// the single-diode optimum's diode into two, and give the second diode the low-voltage
/// part of the curve where its slope shows n ≈ 2; the lowest of them is refined. It never
/// ends above the single-diode fit, which is its own special case (Jo2 → 0). Raises
/// FitError where the single-diode fit does, and for too few points for the parameters.
/// Deterministic.
DoubleDiodeFit FitDoubleDiode(std::span<const IvPoint> points, const FitOptions& options = {},
                              const DoubleDiodeOptions& second = {});

}  // namespace solar
