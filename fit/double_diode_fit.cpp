#include "fit/double_diode_fit.h"

#include <ceres/cost_function.h>
#include <ceres/problem.h>
#include <ceres/solver.h>

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

#include "core/exact_current.h"
#include "fit/double_diode_current.h"

namespace solar {
namespace {

using fit::DoubleDiodeCircuit;
using fit::DoubleDiodeCurrent;

// The solver's variables, scaled as the single-diode fit's (fit/solver_parameters.h): Iph/I,
// ln(Io/I), Rs/R, Gsh·R, ln n, and the second diode's ln(Io2/I) and ln n2.
enum Variable : std::size_t { kIph, kLogIo, kRs, kGsh, kLogN, kLogIo2, kLogN2, kCount };
using Point = std::array<double, kCount>;
using Held = std::array<bool, kCount>;

struct Scales {
  double I = 1, R = 1, Vt = 1;
};

// n and n2 within the physical domain of a fitted cell's ideality, [0.5, 10]; Io and Io2
// where they stay normal doubles; Rs and Gsh at or above 0.
const double kLogNLow = std::log(0.5), kLogNHigh = std::log(10.0);
const Point kLower{0, -700, 0, 0, kLogNLow, -700, kLogNLow};
const Point kUpper{1e300, 50, 1e300, 1e300, kLogNHigh, 50, kLogNHigh};

DoubleDiodeCircuit CircuitOf(const Point& x, const Scales& s) {
  DoubleDiodeCircuit c;
  c.first = {x[kIph] * s.I, std::exp(x[kLogIo]) * s.I, x[kRs] * s.R, x[kGsh] / s.R,
             std::exp(x[kLogN]) * s.Vt};
  c.Io2 = std::exp(x[kLogIo2]) * s.I;
  c.nVt2 = std::exp(x[kLogN2]) * s.Vt;
  return c;
}

Point Gradient(const fit::DoubleDiodeSensitivity& d, const DoubleDiodeCircuit& c, const Scales& s) {
  return {d.first.dIph * s.I, d.first.dIo * c.first.Io,   d.first.dRs * s.R,
          d.first.dGsh / s.R, d.first.dnVt * c.first.nVt, d.dIo2 * c.Io2,
          d.dnVt2 * c.nVt2};
}

// One residual per point, (measured − model)/I, with the Jacobian from the root's implicit
// derivatives.
class DoubleDiodeCost final : public ceres::CostFunction {
 public:
  DoubleDiodeCost(std::span<const IvPoint> points, const Scales& scales)
      : points_(points), scales_(scales) {
    set_num_residuals(static_cast<int>(points.size()));
    mutable_parameter_block_sizes()->assign(kCount, 1);
  }

  bool Evaluate(double const* const* parameters, double* residuals,
                double** jacobians) const override {
    Point x;
    for (std::size_t k = 0; k < kCount; ++k) x[k] = parameters[k][0];
    const DoubleDiodeCircuit circuit = CircuitOf(x, scales_);
    const DoubleDiodeCurrent model(circuit);
    const double toScaled = 1 / scales_.I;
    for (std::size_t i = 0; i < points_.size(); ++i) {
      const fit::DoubleDiodeSensitivity d = model.WithDerivatives(points_[i].V);
      residuals[i] = (points_[i].I - d.first.I) * toScaled;
      if (!std::isfinite(residuals[i])) return false;
      if (jacobians == nullptr) continue;
      const Point g = Gradient(d, circuit, scales_);
      for (std::size_t k = 0; k < kCount; ++k) {
        if (jacobians[k] == nullptr) continue;
        jacobians[k][i] = -g[k] * toScaled;
        if (!std::isfinite(jacobians[k][i])) return false;
      }
    }
    return true;
  }

 private:
  std::span<const IvPoint> points_;
  Scales scales_;
};

struct Run {
  Point x{};
  double cost = std::numeric_limits<double>::infinity();
  std::size_t iterations = 0;
};

Run Minimize(std::span<const IvPoint> points, const Scales& scales, const Point& start,
             const Held& held, int maxIterations) {
  Run run;
  for (std::size_t k = 0; k < kCount; ++k) {
    if (!std::isfinite(start[k])) return run;
    run.x[k] = held[k] ? start[k] : std::clamp(start[k], kLower[k], kUpper[k]);
  }
  DoubleDiodeCost cost(points, scales);
  ceres::Problem::Options problemOptions;
  problemOptions.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
  ceres::Problem problem(problemOptions);
  std::vector<double*> blocks;
  for (double& v : run.x) blocks.push_back(&v);
  problem.AddResidualBlock(&cost, nullptr, blocks);
  for (std::size_t k = 0; k < kCount; ++k) {
    if (held[k]) {
      problem.SetParameterBlockConstant(blocks[k]);
      continue;
    }
    problem.SetParameterLowerBound(blocks[k], 0, kLower[k]);
    problem.SetParameterUpperBound(blocks[k], 0, kUpper[k]);
  }
  // The single-diode fit's solver: Levenberg–Marquardt, dense QR, one thread, silent, the
  // same tolerances; deterministic by its arguments.
  ceres::Solver::Options o;
  o.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
  o.linear_solver_type = ceres::DENSE_QR;
  o.num_threads = 1;
  o.max_num_iterations = maxIterations;
  o.max_solver_time_in_seconds = 1e9;
  o.logging_type = ceres::SILENT;
  o.function_tolerance = 1e-12;
  o.parameter_tolerance = 1e-12;
  o.gradient_tolerance = 1e-30;
  o.max_num_line_search_step_size_iterations = 0;
  ceres::Solver::Summary summary;
  ceres::Solve(o, &problem, &summary);
  run.iterations = static_cast<std::size_t>(summary.num_successful_steps) +
                   static_cast<std::size_t>(summary.num_unsuccessful_steps);
  run.cost = summary.termination_type == ceres::FAILURE ? std::numeric_limits<double>::infinity()
                                                        : summary.final_cost;
  return run;
}

// Standard errors of the free variables: cov = s²·(JᵀJ)⁻¹, s² = SSR/(m − p), J in amperes
// per unit of each variable; nothing where JᵀJ is singular to double precision.
std::optional<Point> StandardErrors(std::span<const IvPoint> points, const DoubleDiodeCircuit& c,
                                    const Scales& scales, const Held& held, double ssr) {
  std::vector<std::size_t> free;
  for (std::size_t k = 0; k < kCount; ++k)
    if (!held[k]) free.push_back(k);
  const auto p = static_cast<Eigen::Index>(free.size());
  const auto m = static_cast<Eigen::Index>(points.size());
  if (m <= p) return std::nullopt;
  const DoubleDiodeCurrent model(c);
  Eigen::MatrixXd J(m, p);
  for (Eigen::Index i = 0; i < m; ++i) {
    const Point g =
        Gradient(model.WithDerivatives(points[static_cast<std::size_t>(i)].V), c, scales);
    for (Eigen::Index j = 0; j < p; ++j) J(i, j) = g[free[static_cast<std::size_t>(j)]];
  }
  // Columns scaled to unit norm, so that the rank test sees the shape, not the units.
  const Eigen::VectorXd norms = J.colwise().norm().transpose();
  for (Eigen::Index j = 0; j < p; ++j) {
    if (!(norms(j) > 0) || !std::isfinite(norms(j))) return std::nullopt;
    J.col(j) /= norms(j);
  }
  const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(J);
  if (qr.rank() < p) return std::nullopt;
  const Eigen::MatrixXd JtJ = J.transpose() * J;
  const Eigen::MatrixXd cov =
      JtJ.ldlt().solve(Eigen::MatrixXd::Identity(p, p)) * (ssr / static_cast<double>(m - p));
  Point errors{};
  for (Eigen::Index j = 0; j < p; ++j) {
    const double variance = cov(j, j);
    if (!(variance >= 0) || !std::isfinite(variance)) return std::nullopt;
    errors[free[static_cast<std::size_t>(j)]] = std::sqrt(variance) / norms(j);
  }
  return errors;
}

}  // namespace

DoubleDiodeFit FitDoubleDiode(std::span<const IvPoint> points, const FitOptions& options,
                              const DoubleDiodeOptions& second) {
  if (options.loss != FitLoss::Linear) {
    throw FitError("the double-diode fit takes the linear loss only");
  }
  if (second.n2 && !(*second.n2 > 0 && std::isfinite(*second.n2))) {
    throw FitError("n2 must be above 0");
  }
  DoubleDiodeFit result;
  result.single = FitCell(points, options);
  const CellFit& s = result.single;
  const bool dark = s.dark;
  result.dark = dark;

  std::vector<IvPoint> sorted(points.begin(), points.end());
  std::sort(sorted.begin(), sorted.end(),
            [](const IvPoint& a, const IvPoint& b) { return a.V < b.V; });

  Held held{};
  held[kIph] = dark;
  held[kLogN] = options.fixedN.has_value();
  held[kLogN2] = second.n2.has_value();
  const std::size_t singleFree = 5 - (dark ? 1 : 0) - (options.fixedN ? 1 : 0);
  const std::size_t doubleFree = singleFree + (second.n2 ? 1 : 2);
  if (sorted.size() <= doubleFree) {
    throw FitError("too few points for the double-diode model's " + std::to_string(doubleFree) +
                   " parameters: " + std::to_string(sorted.size()));
  }

  Scales scales;
  double largest = 0;
  for (const IvPoint& p : sorted) largest = std::max(largest, std::fabs(p.I));
  scales.I = largest > 0 ? largest : 1;
  const double Vmax = sorted.back().V;
  scales.R = std::max(std::fabs(Vmax), std::fabs(sorted.front().V)) / scales.I;
  if (!(scales.R > 0) || !std::isfinite(scales.R)) scales.R = 1;
  scales.Vt = ThermalVoltage(options.constants);
  const double Vt = scales.Vt;

  // The single-diode optimum as a circuit.
  const double Iph = dark ? 0 : s.Jph.value * options.S;
  const double Io = s.Jo.value * options.S;
  const double Rs = s.Rs.value;
  const double Gsh = s.Rsh.bound == FitBound::Infinity ? 0 : 1 / s.Rsh.value;
  const double n = s.n.value;

  // Starts: the single diode split in two. The second diode (n2 held, or 2 to begin with)
  // takes a share of the single diode's current at half the highest voltage, where a dark
  // curve's slope shows the recombination diode, from almost none (the single-diode fit
  // itself) to most; the first keeps the current at the highest voltage, with the single
  // fit's n or with n 1 (the diffusion diode's).
  const std::vector<double> n2Starts =
      second.n2 ? std::vector<double>{*second.n2} : std::vector<double>{1.5, 2, 3};
  const double Vmid = 0.5 * Vmax;
  const auto diodeAt = [&](double V) { return Io * std::expm1(V / (n * Vt)); };
  std::vector<Point> starts;
  std::vector<double> firstN = {n};
  if (options.fixedN) {
    firstN = {*options.fixedN};
  } else if (n > 1.05) {
    firstN.push_back(1.0);
  }
  for (const double n1 : firstN) {
    for (const double n2Start : n2Starts) {
      for (const double share : {1e-4, 0.1, 0.5, 0.9}) {
        const double Io2 = share * diodeAt(Vmid) / std::expm1(Vmid / (n2Start * Vt));
        const double rest = diodeAt(Vmax) - Io2 * std::expm1(Vmax / (n2Start * Vt));
        const double Io1 = std::max(rest, 1e-3 * diodeAt(Vmax)) / std::expm1(Vmax / (n1 * Vt));
        if (!(Io1 > 0) || !(Io2 > 0) || !std::isfinite(Io1) || !std::isfinite(Io2)) continue;
        starts.push_back({Iph / scales.I, std::log(Io1 / scales.I), Rs / scales.R, Gsh * scales.R,
                          std::log(n1), std::log(Io2 / scales.I), std::log(n2Start)});
      }
    }
  }
  if (!second.n2) {
    // With n2 fitted, the optimum at n2 2 is a start too: the free fit's basin is usually
    // the one it lies in.
    const DoubleDiodeFit held2 = FitDoubleDiode(points, options, {2.0});
    result.iterations += held2.iterations;
    const double Gsh2 = held2.Rsh.bound == FitBound::Infinity ? 0 : 1 / held2.Rsh.value;
    starts.insert(starts.begin(),
                  Point{held2.Jph.value * options.S / scales.I,
                        std::log(held2.Jo.value * options.S / scales.I), held2.Rs.value / scales.R,
                        Gsh2 * scales.R, std::log(held2.n.value),
                        std::log(held2.Jo2.value * options.S / scales.I), std::log(2.0)});
  }
  if (starts.empty()) throw FitError("the curve reaches no forward voltage for a second diode");

  // Each start a few steps into its basin, the four lowest to convergence.
  constexpr int kProbeIterations = 10;
  constexpr int kRefineIterations = 500;
  constexpr std::size_t kRefined = 4;
  std::vector<Run> probes;
  for (const Point& start : starts) {
    probes.push_back(Minimize(sorted, scales, start, held, kProbeIterations));
    result.iterations += probes.back().iterations;
  }
  std::vector<std::size_t> order(probes.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return probes[a].cost < probes[b].cost; });
  Run best;
  for (std::size_t k = 0; k < std::min<std::size_t>(kRefined, order.size()); ++k) {
    const Run run = Minimize(sorted, scales, probes[order[k]].x, held, kRefineIterations);
    result.iterations += run.iterations;
    if (run.cost < best.cost) best = run;
  }
  // As the single-diode fit does: a run that ends with Rs or Gsh on its bound 0 may have a
  // lower optimum just inside, which the projected steps cannot reach; once more from a
  // thousandth of the scale inside, the lower end kept.
  Point inside = best.x;
  bool onBound = false;
  for (const Variable k : {kRs, kGsh}) {
    if (best.x[k] != 0) continue;
    inside[k] = 1e-3;
    onBound = true;
  }
  if (onBound && best.cost < std::numeric_limits<double>::infinity()) {
    const Run run = Minimize(sorted, scales, inside, held, kRefineIterations);
    result.iterations += run.iterations;
    if (run.cost < best.cost) best = run;
    // And on the bound itself, held there: the others then move freely, where the
    // projection of their steps onto the bound can leave them short of the face's optimum.
    Held onFace = held;
    for (const Variable k : {kRs, kGsh}) onFace[k] = onFace[k] || best.x[k] == 0;
    const Run face = Minimize(sorted, scales, best.x, onFace, kRefineIterations);
    result.iterations += face.iterations;
    if (face.cost < best.cost) best = face;
  }
  if (!(best.cost < std::numeric_limits<double>::infinity())) {
    throw FitError("the double-diode fit found no finite model current from any start");
  }
  Point x = best.x;
  // The model is symmetric in its two diodes: with n2 fitted, the second is the one of the
  // larger ideality.
  if (!held[kLogN] && !held[kLogN2] && x[kLogN2] < x[kLogN]) {
    std::swap(x[kLogN], x[kLogN2]);
    std::swap(x[kLogIo], x[kLogIo2]);
  }

  const DoubleDiodeCircuit c = CircuitOf(x, scales);
  const DoubleDiodeCurrent model(c);
  double ssr = 0, worst = -1;
  result.residuals.reserve(points.size());
  for (const IvPoint& p : points) {
    const double r = p.I - model(p.V);
    result.residuals.push_back(r);
    ssr += r * r;
    if (std::fabs(r) > worst) {
      worst = std::fabs(r);
      result.maxResidual = {p.V, r};
    }
  }
  result.points = points.size();
  result.rmse = std::sqrt(ssr / static_cast<double>(points.size()));

  const std::optional<Point> errors = StandardErrors(sorted, c, scales, held, ssr);
  const auto error = [&](Variable k, double factor) -> std::optional<double> {
    if (!errors || held[k]) return std::nullopt;
    return (*errors)[k] * factor;
  };
  const double S = options.S;
  result.S = {S, std::nullopt, FitBound::None, true};
  result.Jph = {c.first.Iph / S, error(kIph, scales.I / S), FitBound::None, dark};
  result.Jo = {c.first.Io / S, error(kLogIo, c.first.Io / S), FitBound::None, false};
  result.n = {std::exp(x[kLogN]), error(kLogN, std::exp(x[kLogN])), FitBound::None, held[kLogN]};
  result.Jo2 = {c.Io2 / S, error(kLogIo2, c.Io2 / S), FitBound::None, false};
  result.n2 = {std::exp(x[kLogN2]), error(kLogN2, std::exp(x[kLogN2])), FitBound::None,
               held[kLogN2]};
  if (c.first.Rs == 0) {
    result.Rs = {0, std::nullopt, FitBound::Zero, false};
  } else {
    result.Rs = {c.first.Rs, error(kRs, scales.R), FitBound::None, false};
  }
  if (c.first.Gsh == 0) {
    result.Rsh = {0, std::nullopt, FitBound::Infinity, false};
  } else {
    const auto gshError = error(kGsh, 1 / scales.R);
    std::optional<double> rshError;
    if (gshError) rshError = *gshError / (c.first.Gsh * c.first.Gsh);
    result.Rsh = {1 / c.first.Gsh, rshError, FitBound::None, false};
  }
  result.Jo2Undetermined = !result.Jo2.stdError || *result.Jo2.stdError > result.Jo2.value;
  if (result.Jo2Undetermined) {
    result.warnings.push_back(
        "Jo2 is not determined by these points: its standard error " +
        std::string(result.Jo2.stdError ? "exceeds its value" : "cannot be told"));
  }
  for (const auto& [value, name, free] :
       {std::tuple{x[kLogN], "n", !held[kLogN]}, std::tuple{x[kLogN2], "n2", !held[kLogN2]}}) {
    if (free && (value <= kLogNLow + 1e-6 || value >= kLogNHigh - 1e-6)) {
      result.warnings.push_back(std::string(name) + " ends at its limit " +
                                (value <= kLogNLow + 1e-6 ? "0.5" : "10") +
                                " of the physical domain");
    }
  }

  result.comparison = CompareModels(points.size(), singleFree, doubleFree, s.rmse, result.rmse);
  return result;
}

}  // namespace solar
