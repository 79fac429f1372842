#include "fit/cell_fit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/exact_current.h"
#include "fit/bound_detection.h"
#include "fit/curve_checks.h"
#include "fit/curve_features.h"
#include "fit/least_squares.h"
#include "fit/standard_errors.h"
#include "fit/start_estimates.h"

namespace solar {
namespace {

using fit::kGsh;
using fit::kIph;
using fit::kLogIo;
using fit::kLogN;
using fit::kRs;

// The search against local minima: every start of StartsFor is refined on a sample of at
// most kSamplePoints points spread evenly over the sorted curve for kProbeIterations steps;
// the start whose probe ends lowest (the first of equals) goes on to convergence on the
// sample, then on all points. A few Levenberg–Marquardt steps take a start into the basin it
// belongs to and most of the way down (each step of a start near its optimum gains orders
// of magnitude), so the probes rank the basins at a fraction of full runs; the sample does
// the same for long curves, whose basins are as wide as the sample's. The scheme has no
// random element, so it is as deterministic as the solver.
constexpr std::size_t kSamplePoints = 128;
constexpr int kProbeIterations = 6;
constexpr int kRefineIterations = 200;

std::vector<IvPoint> SampleOf(const std::vector<IvPoint>& sorted) {
  if (sorted.size() <= kSamplePoints) return sorted;
  std::vector<IvPoint> sample;
  const std::size_t last = sorted.size() - 1;
  for (std::size_t k = 0; k < kSamplePoints; ++k)
    sample.push_back(sorted[k * last / (kSamplePoints - 1)]);
  return sample;
}

std::string Text(double v) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 3);
  return std::string(buffer, end.ptr);
}

struct Tally {
  std::size_t iterations = 0, evaluations = 0;
  void Add(const fit::LeastSquaresRun& run) {
    iterations += run.iterations;
    evaluations += run.evaluations;
  }
};

void AddCurveWarnings(const std::vector<IvPoint>& sorted, const fit::CurveFeatures& f,
                      std::vector<std::string>& warnings) {
  if (f.Vmin > 0)
    warnings.push_back("no point lies at or below 0 V: the short-circuit current is extrapolated");
  // The knee, from as far below the maximum-power point as Voc lies above it, up to Voc:
  // where the diode takes over from the photocurrent and n, Jo and Rs show.
  if (f.Voc > f.Vmp) {
    const double from = f.Vmp - (f.Voc - f.Vmp);
    const auto inKnee = std::count_if(sorted.begin(), sorted.end(), [&](const IvPoint& p) {
      return p.V >= from && p.V <= f.Voc;
    });
    if (inKnee < 4)
      warnings.push_back("only " + std::to_string(inKnee) + " points lie near the knee, from " +
                         Text(from) + " V to " + Text(f.Voc) +
                         " V: n, Jo and Rs rest on few points");
  }
}

}  // namespace

CellFit FitCell(std::span<const IvPoint> points, const FitOptions& options) {
  fit::CheckCurve(points, options);
  CellFit result;
  result.points = points.size();

  std::vector<IvPoint> sorted(points.begin(), points.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const IvPoint& a, const IvPoint& b) { return a.V < b.V; });
  const fit::CurveFeatures features = fit::FeaturesOf(sorted);
  AddCurveWarnings(sorted, features, result.warnings);

  double maxAbsI = 0;
  for (const IvPoint& p : sorted) maxAbsI = std::max(maxAbsI, std::fabs(p.I));
  fit::ParameterScales scales;
  scales.I = std::fabs(features.Isc) > 1e-3 * maxAbsI ? std::fabs(features.Isc) : maxAbsI;
  scales.R = std::max(std::fabs(features.Voc), 0.1 * (features.Vmax - features.Vmin)) / scales.I;
  scales.Vt = ThermalVoltage(options.constants);

  fit::HeldVariables held{};
  std::optional<double> fixedNVt;
  if (options.fixedN) {
    held[kLogN] = true;
    fixedNVt = *options.fixedN * scales.Vt;
  }

  // The starts, each refined on the sample; the best refined on all points.
  const std::vector<IvPoint> sample = SampleOf(sorted);
  const fit::StartEstimates estimates = fit::StartsFor(features, sample, scales, fixedNVt);
  Tally tally;
  tally.evaluations += estimates.evaluations;
  fit::LeastSquaresRun best;
  best.cost = std::numeric_limits<double>::infinity();
  for (const DiodeCircuit& start : estimates.starts) {
    fit::SolverPoint x0 = fit::SolverPointOf(start, scales);
    if (options.fixedN) x0[kLogN] = std::log(*options.fixedN);
    const fit::LeastSquaresRun run = fit::MinimizeFrom(sample, scales, x0, held, kProbeIterations);
    tally.Add(run);
    if (run.cost < best.cost) best = run;
  }
  if (!(best.cost < std::numeric_limits<double>::infinity()))
    throw FitError("no start of the fit gives a finite model current at every point");
  fit::LeastSquaresRun final = best;
  if (!best.converged || best.x[kRs] == 0 || best.x[kGsh] == 0) {
    final = fit::MinimizeFrom(sample, scales, best.x, held, kRefineIterations, true);
    tally.Add(final);
  }
  if (sample.size() < sorted.size()) {
    final = fit::MinimizeFrom(sorted, scales, final.x, held, kRefineIterations, true);
    tally.Add(final);
  }

  // On a bound: hold the variable there and fit the others again. Holding one may put the
  // other on its bound, so the test is repeated once; there are only two to hold.
  auto sumOfSquares = [&](const fit::SolverPoint& x) {
    const ExactCurrent model(fit::CircuitOf(x, scales));
    double ssr = 0;
    for (const IvPoint& p : sorted) {
      const double r = p.I - model(p.V);
      ssr += r * r;
    }
    ++tally.evaluations;
    return ssr;
  };
  fit::HeldVariables finalHeld = held;
  for (int round = 0; round < 2; ++round) {
    const double ssr = sumOfSquares(final.x);
    const auto errors =
        fit::StandardErrors(sorted, fit::CircuitOf(final.x, scales), scales, finalHeld, ssr);
    const fit::BoundVerdict verdict = fit::BoundsOf(sorted, final.x, scales, finalHeld, errors);
    tally.evaluations += 2;
    if (!verdict.RsAtZero && !verdict.noShunt) break;
    fit::SolverPoint x = final.x;
    if (verdict.RsAtZero) {
      finalHeld[kRs] = true;
      x[kRs] = 0;
    }
    if (verdict.noShunt) {
      finalHeld[kGsh] = true;
      x[kGsh] = 0;
    }
    final = fit::MinimizeFrom(sorted, scales, x, finalHeld, kRefineIterations);
    tally.Add(final);
  }
  // The check of an active set: the fit held on a bound is an optimum of the others, and a
  // bound that the cost slopes away from is let go, from a one-dimensional Gauss–Newton
  // step inside. The free run that started on the bound may have stalled there (see
  // MinimizeFrom), so the held optimum is the first place this can be told. A variable
  // stays free if that lowers the cost and the bound rules do not put it back. Letting one
  // go can tilt the other's slope, so there are two rounds, one per variable at most.
  for (int round = 0; round < 2; ++round) {
    const fit::CostSlopes slopes = fit::CostSlopesAt(sorted, final.x, scales);
    ++tally.evaluations;
    fit::HeldVariables released = finalHeld;
    fit::SolverPoint x = final.x;
    for (const fit::Variable k : {kRs, kGsh}) {
      if (!finalHeld[k] || held[k] || !(slopes.gradient[k] < 0 && slopes.curvature[k] > 0))
        continue;
      released[k] = false;
      x[k] = -slopes.gradient[k] / slopes.curvature[k];
    }
    if (released == finalHeld) break;
    const fit::LeastSquaresRun run =
        fit::MinimizeFrom(sorted, scales, x, released, kRefineIterations, true);
    tally.Add(run);
    if (!(run.cost < final.cost)) break;
    const double ssr = sumOfSquares(run.x);
    const auto errors =
        fit::StandardErrors(sorted, fit::CircuitOf(run.x, scales), scales, released, ssr);
    const fit::BoundVerdict verdict = fit::BoundsOf(sorted, run.x, scales, released, errors);
    tally.evaluations += 2;
    if (verdict.RsAtZero || verdict.noShunt) break;
    final = run;
    finalHeld = released;
  }
  const fit::SolverPoint& x = final.x;
  const DiodeCircuit circuit = fit::CircuitOf(x, scales);

  // The residuals in the order the points came; their sum in the sorted order, so that the
  // order of the points changes no bit of the fit.
  const ExactCurrent model(circuit);
  result.residuals.reserve(points.size());
  double largest = -1;
  for (const IvPoint& p : points) {
    const double r = p.I - model(p.V);
    result.residuals.push_back(r);
    if (std::fabs(r) > largest) {
      largest = std::fabs(r);
      result.maxResidual = {p.V, r};
    }
  }
  ++tally.evaluations;
  const double ssr = sumOfSquares(x);
  result.rmse = std::sqrt(ssr / static_cast<double>(points.size()));
  const auto errors = fit::StandardErrors(sorted, circuit, scales, finalHeld, ssr);
  ++tally.evaluations;

  // The reported parameters, their errors carried from the solver's variables by the
  // chain rule: Jph = x·I/S, Jo = e^x·I/S, Rs = x·R, Rsh = R/x, n = e^x.
  const double S = options.S;
  auto error = [&](fit::Variable v, double factor) -> std::optional<double> {
    if (!errors || finalHeld[v]) return std::nullopt;
    return (*errors)[v] * factor;
  };
  result.S = {S, std::nullopt, FitBound::None, true};
  result.Jph = {circuit.Iph / S, error(kIph, scales.I / S), FitBound::None, false};
  result.Jo = {circuit.Io / S, error(kLogIo, circuit.Io / S), FitBound::None, false};
  if (finalHeld[kRs])
    result.Rs = {0, std::nullopt, FitBound::Zero, false};
  else
    result.Rs = {circuit.Rs, error(kRs, scales.R), FitBound::None, false};
  if (finalHeld[kGsh])
    result.Rsh = {0, std::nullopt, FitBound::Infinity, false};
  else
    result.Rsh = {scales.R / x[kGsh], error(kGsh, scales.R / (x[kGsh] * x[kGsh])), FitBound::None,
                  false};
  if (options.fixedN)
    result.n = {*options.fixedN, std::nullopt, FitBound::None, true};
  else
    result.n = {std::exp(x[kLogN]), error(kLogN, std::exp(x[kLogN])), FitBound::None, false};

  if (finalHeld[kRs])
    result.warnings.push_back("Rs lies on its bound 0 Ω: the curve shows no series resistance");
  if (finalHeld[kGsh]) result.warnings.push_back("Rsh lies at infinity: the curve shows no shunt");
  if (!final.converged)
    result.warnings.push_back(
        "the least-squares solver stopped at its iteration limit before it converged");
  std::size_t fitted = 0;
  for (const bool h : finalHeld) fitted += h ? 0 : 1;
  if (!errors) {
    result.warnings.push_back(
        points.size() <= fitted
            ? "with " + std::to_string(points.size()) + " points for " + std::to_string(fitted) +
                  " fitted parameters, no standard errors can be told"
            : std::string("the curve does not determine every fitted parameter: no standard "
                          "errors"));
  }
  result.iterations = tally.iterations;
  result.evaluations = tally.evaluations;
  return result;
}

}  // namespace solar
