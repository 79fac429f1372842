#pragma once
// The inverse of a run: the single-diode parameters of a cell from a measured I-V curve.
// Everything here computes in double; nothing of it touches the stepping search or the
// listing, whose arithmetic is extended.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/iv_point.h"
#include "core/model_constants.h"

namespace solar {

/// A curve the fit cannot work on (too few points, all at one voltage, no open-circuit
/// region, a value that is not finite). The message says which.
class FitError : public Error {
 public:
  explicit FitError(const std::string& message) : Error(message) {}
};

/// How a residual counts in the objective: its square (`Linear`), or one of Ceres' robust
/// losses, which grow like the square up to a scale taken from the data and more slowly
/// beyond it, so that a few wild points cannot pull the fit.
enum class FitLoss { Linear, SoftL1, Cauchy, Huber };

/// What the fit is given besides the points.
struct FitOptions {
  double S = 1;  ///< cell area [cm²], > 0: Jph and Jo are currents divided by it
  /// T [K], k [J/K] and q [C] of the model; n is fitted unless `fixedN` is set. Pin is
  /// unused by the fit.
  ModelConstants constants;
  std::optional<double> fixedN;  ///< ideality factor to keep, > 0
  /// A dark curve: Jph is held at 0. Told from the data where not given: a curve none of
  /// whose points delivers power (a positive voltage with a negative current) is dark.
  std::optional<bool> dark;
  FitLoss loss = FitLoss::Linear;
  /// A string of this many equal cells in series (a module): n is per cell, the thermal
  /// voltage N·n·k·T/q, Rs and Rsh the string's, S one cell's area. Nothing for one cell
  /// whose count was not given, which fits exactly as 1.
  std::optional<std::size_t> cells;
};

/// Where a fitted parameter ended.
enum class FitBound {
  None,      ///< inside its range
  Zero,      ///< at its lower bound 0 (Rs only)
  Infinity,  ///< at infinity (Rsh only: the curve shows no shunt)
};

struct FittedParameter {
  /// The value [unit of the parameter]; meaningless (0) for a bound at infinity.
  double value = 0;
  /// One standard error, from the Jacobian at the optimum and the residuals; nothing where
  /// it cannot be told (a parameter on a bound, too few degrees of freedom).
  std::optional<double> stdError;
  FitBound bound = FitBound::None;
  bool fixed = false;  ///< given, not fitted (n with FitOptions::fixedN, S always, Jph if dark)
};

/// The outcome of one fit. Parameters in the units the window's fields take: Jph and Jo in
/// A/cm² (divided by S), Rs and Rsh in Ω, S in cm².
struct CellFit {
  FittedParameter S, Jo, Jph, Rs, Rsh, n;
  double rmse = 0;      ///< root mean square of measured − fitted current [A]
  IvPoint maxResidual;  ///< the point of the largest |measured − fitted|: V [V], residual [A]
  std::vector<double> residuals;  ///< measured − fitted current [A], one per point, in order
  std::size_t points = 0;
  std::size_t iterations = 0;  ///< of the least-squares solver, taken or refused, every run
  /// Of the objective: passes that solve every point's exact model current, over every run
  /// (the starts are ranked on a sample of at most 128 of the points, a pass each).
  std::size_t evaluations = 0;
  std::vector<std::string> warnings;  ///< weak spots of the curve worth telling the user
  bool dark = false;                  ///< fitted as a dark curve: Jph held at 0
  bool darkDetected = false;          ///< dark because no point delivers power, not because told
  /// The open-circuit voltage of the fitted circuit [V] (exact root of the model at 0 A, Rs
  /// carrying no current); nothing for a dark curve or a circuit that never reaches 0 A.
  std::optional<double> Voc;
  FitLoss loss = FitLoss::Linear;
  /// σ of the residuals from their median absolute deviation (1.4826·MAD) [A]: the noise of
  /// the curve as a few wild points leave it.
  double robustSigma = 0;
  /// The points whose residual exceeds 5 robust σ: V [V], residual [A], in voltage order.
  std::vector<IvPoint> outliers;
  std::optional<std::size_t> cells;  ///< FitOptions::cells: n is per cell of the string
};

/// Fits Jph, Jo, Rs, Rsh and (unless fixed) n to the points, which follow this program's
/// sign convention (the current is negative where the cell delivers power) in any order.
/// Minimises the root mean square of measured minus model current, the model current at
/// each measured voltage being the exact root of the single-diode equation in double.
/// The reported optimum is the lowest cost found within the bounds Rs ≥ 0 and 1/Rsh ≥ 0.
/// Deterministic: the same points give the same bits on any thread. Raises FitError for a
/// curve it cannot fit, and where every start ends at a limit of the search (n or Jo at a
/// guard value), or the solver stops at its iteration limit short of an optimum.
CellFit FitCell(std::span<const IvPoint> points, const FitOptions& options = {});

}  // namespace solar
