#include "fit/cell_fit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/exact_current.h"
#include "fit/bound_detection.h"
#include "fit/curve_checks.h"
#include "fit/curve_features.h"
#include "fit/least_squares.h"
#include "fit/physical_domain.h"
#include "fit/reading_resolution.h"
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
/// A curve of at most kShortCurve points is cheap to refine, and its valley between n, Jo
/// and Rs, which few points barely bend, takes the solver many short steps: it gets
/// kShortCurveIterations a run instead.
constexpr std::size_t kShortCurve = 16;
constexpr int kShortCurveIterations = 2000;
/// A run that ends at its iteration limit has settled where its last run of
/// kRefineIterations steps lowered the cost by at most this fraction of it.
constexpr double kSettledCost = 1e-10;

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

/// ln(Io/I) or ln n within this much of a limit of the search (kLowerLimits, kUpperLimits)
/// is taken as ended there: the solver pressed against a guard, not at an optimum.
constexpr double kGuardMargin = 1e-3;

/// The parameter whose guard the point is pressed against, as the error names it, or
/// nothing.
std::optional<std::string> GuardOf(const fit::SolverPoint& x, const fit::HeldVariables& held,
                                   const fit::ParameterScales& scales, double S) {
  auto at = [&](fit::Variable k) {
    return !held[k] && (x[k] <= fit::kLowerLimits[k] + kGuardMargin ||
                        x[k] >= fit::kUpperLimits[k] - kGuardMargin);
  };
  if (at(kLogN)) return "n at " + Text(std::exp(x[kLogN]));
  if (at(kLogIo)) return "Jo at " + Text(std::exp(x[kLogIo]) * scales.I / S) + " A/cm²";
  return std::nullopt;
}

/// 1.4826 times the median absolute deviation from the median: σ for Gaussian noise, and
/// hardly moved by a few wild points.
double RobustSigma(std::vector<double> r) {
  if (r.empty()) return 0;
  auto median = [](std::vector<double>& v) {
    const std::size_t h = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h), v.end());
    double m = v[h];
    if (v.size() % 2 == 0) {
      const double below = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h));
      m = below + (m - below) / 2;
    }
    return m;
  };
  const double centre = median(r);
  for (double& v : r) v = std::fabs(v - centre);
  return 1.4826 * median(r);
}

/// The median of the readings' noise floor (fit::NoiseFloor) over the sample, for the model
/// circuit: the least noise the residuals can show.
double SampleResolution(const std::vector<IvPoint>& sample, const DiodeCircuit& c) {
  const ExactCurrent model(c);
  const fit::ReadingResolution resolution = fit::ResolutionOf(sample);
  std::vector<double> floors;
  floors.reserve(sample.size());
  for (const IvPoint& p : sample) floors.push_back(fit::NoiseFloor(resolution, p.V, model));
  if (floors.empty()) return 0;
  const auto middle = floors.begin() + static_cast<std::ptrdiff_t>(floors.size() / 2);
  std::nth_element(floors.begin(), middle, floors.end());
  return *middle;
}

/// The dark curve's weak spot: n and Jo show only where the diode's exponential carries the
/// current, above the shunt's and before the series resistance takes over.
void AddDarkWarnings(const std::vector<IvPoint>& sorted, const DiodeCircuit& c,
                     std::vector<std::string>& warnings) {
  std::size_t inRegion = 0;
  for (const IvPoint& p : sorted) {
    const double u = p.V - p.I * c.Rs;
    const double diode = c.Io * std::expm1(u / c.nVt);
    if (diode > std::fabs(u * c.Gsh) && p.I * c.Rs < 2 * c.nVt && p.I > 0) ++inRegion;
  }
  if (inRegion < 5)
    warnings.push_back("only " + std::to_string(inRegion) +
                       " points lie in the diode's exponential region, where its current "
                       "exceeds the shunt's and the series resistance does not yet dominate: "
                       "n and Jo rest on few points");
}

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
  result.loss = options.loss;
  result.cells = options.cells;
  const int refineIterations =
      points.size() <= kShortCurve ? kShortCurveIterations : kRefineIterations;

  std::vector<IvPoint> sorted(points.begin(), points.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const IvPoint& a, const IvPoint& b) { return a.V < b.V; });
  const bool dark = options.dark.value_or(!fit::DeliversPower(sorted));
  result.dark = dark;
  result.darkDetected = dark && !options.dark.has_value();
  if (dark) fit::CheckDarkCurve(sorted);
  const fit::CurveFeatures features = fit::FeaturesOf(sorted);
  if (!dark) AddCurveWarnings(sorted, features, result.warnings);

  double maxAbsI = 0;
  for (const IvPoint& p : sorted) maxAbsI = std::max(maxAbsI, std::fabs(p.I));
  fit::ParameterScales scales;
  if (dark) {
    scales.I = maxAbsI;
    scales.R = std::max(std::fabs(features.Vmax), features.Vmax - features.Vmin) / scales.I;
  } else {
    scales.I = std::fabs(features.Isc) > 1e-3 * maxAbsI ? std::fabs(features.Isc) : maxAbsI;
    scales.R = std::max(std::fabs(features.Voc), 0.1 * (features.Vmax - features.Vmin)) / scales.I;
  }
  // A string of equal cells is one cell whose diode voltage is the cells' sum: n stays
  // the cell's, and the thermal voltage is the string's.
  scales.Vt = ThermalVoltage(options.constants) * static_cast<double>(options.cells.value_or(1));

  fit::HeldVariables held{};
  std::optional<double> fixedNVt;
  if (options.fixedN) {
    held[kLogN] = true;
    fixedNVt = *options.fixedN * scales.Vt;
  }
  if (dark) held[kIph] = true;

  // The starts, each probed on the sample; the best refined on all points. Where that ends
  // at a guard of the search, the next best start is refined instead.
  const std::vector<IvPoint> sample = SampleOf(sorted);
  const fit::StartEstimates estimates = dark ? fit::DarkStartsFor(sorted, sample, scales, fixedNVt)
                                             : fit::StartsFor(features, sample, scales, fixedNVt);
  Tally tally;
  tally.evaluations += estimates.evaluations;
  std::vector<fit::LeastSquaresRun> probes;
  for (const DiodeCircuit& start : estimates.starts) {
    fit::SolverPoint x0 = fit::SolverPointOf(start, scales);
    if (options.fixedN) x0[kLogN] = std::log(*options.fixedN);
    if (dark) x0[kIph] = 0;
    probes.push_back(fit::MinimizeFrom(sample, scales, x0, held, kProbeIterations));
    tally.Add(probes.back());
  }
  std::vector<std::size_t> order(probes.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return probes[a].cost < probes[b].cost; });
  if (order.empty() || !(probes[order[0]].cost < std::numeric_limits<double>::infinity()))
    throw FitError("no start of the fit gives a finite model current at every point");

  // Every start converged on the sample: the probes rank basins, but a start near the
  // optimum of a short, steep curve can take hundreds of steps while a worse basin's floor
  // is reached in a few, so the ranking that counts is of the converged runs.
  std::vector<fit::LeastSquaresRun> converged;
  for (const fit::LeastSquaresRun& probe : probes) {
    if (!(probe.cost < std::numeric_limits<double>::infinity())) {
      converged.push_back(probe);
      continue;
    }
    if (probe.converged && probe.x[kRs] != 0 && probe.x[kGsh] != 0) {
      converged.push_back(probe);
      continue;
    }
    converged.push_back(fit::MinimizeFrom(sample, scales, probe.x, held, refineIterations, true));
    tally.Add(converged.back());
  }
  // Starts that need neither the knee nor Voc, which a short curve may not hold: the fit
  // with n held at each of a few values of a junction's (on the cell count, where the
  // curve is one cell's or the count is given), where the four others are nearly linear and
  // converge in a few steps from the best probe; the two lowest then go free.
  const bool oneCellOrCounted =
      options.cells.has_value() ||
      std::max(std::fabs(features.Vmin), std::fabs(features.Vmax)) <= fit::kOneCellVoltage;
  if (!options.fixedN && oneCellOrCounted && !order.empty() &&
      probes[order[0]].cost < std::numeric_limits<double>::infinity()) {
    fit::HeldVariables profileHeld = held;
    profileHeld[kLogN] = true;
    std::vector<fit::LeastSquaresRun> profile;
    // Each from the short-circuit line and a diode through the highest point, which any
    // curve holds.
    const IvPoint& top = sorted.back();
    const double Isc = features.Isc > 0 ? features.Isc : scales.I;
    const double G = features.Gsc;
    const double Itop = std::max(top.I + Isc - top.V * G, 1e-3 * Isc);
    for (const double n : {0.7, 1.0, 1.4, 2.0, 2.8, 4.0}) {
      const double a = n * scales.Vt;
      const DiodeCircuit start{Isc, Itop * std::exp(-top.V / a), 0, G, a};
      if (!(start.Io > 0) || !std::isfinite(start.Io)) continue;
      const fit::SolverPoint x0 = fit::SolverPointOf(start, scales);
      profile.push_back(fit::MinimizeFrom(sample, scales, x0, profileHeld, refineIterations, true));
      tally.Add(profile.back());
    }
    std::vector<std::size_t> ranked(profile.size());
    for (std::size_t k = 0; k < ranked.size(); ++k) ranked[k] = k;
    std::stable_sort(ranked.begin(), ranked.end(), [&](std::size_t a, std::size_t b) {
      return profile[a].cost < profile[b].cost;
    });
    for (std::size_t k = 0; k < 2 && k < ranked.size(); ++k) {
      if (!(profile[ranked[k]].cost < std::numeric_limits<double>::infinity())) break;
      converged.push_back(
          fit::MinimizeFrom(sample, scales, profile[ranked[k]].x, held, refineIterations, true));
      tally.Add(converged.back());
      order.push_back(converged.size() - 1);
    }
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return converged[a].cost < converged[b].cost;
  });

  // One start taken to the optimum within the bounds: converged on all points, then the
  // active set of Rs ≥ 0 and Gsh ≥ 0 settled.
  auto refine = [&](const fit::LeastSquaresRun& best, fit::HeldVariables& finalHeld) {
    fit::LeastSquaresRun final = best;
    if (sample.size() < sorted.size()) {
      final = fit::MinimizeFrom(sorted, scales, final.x, held, refineIterations, true);
      tally.Add(final);
    }
    // On a bound: hold the variable there and fit the others again. Holding one may put
    // the other on its bound, so the test is repeated once; there are only two to hold.
    finalHeld = held;
    for (int round = 0; round < 2; ++round) {
      const fit::BoundVerdict verdict = fit::BoundsOf(sorted, final.x, scales, finalHeld);
      tally.evaluations += 1;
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
      final = fit::MinimizeFrom(sorted, scales, x, finalHeld, refineIterations);
      tally.Add(final);
    }
    // The check of an active set: the fit held on a bound is an optimum of the others, and
    // a bound that the cost slopes away from is let go, from a one-dimensional Gauss–Newton
    // step inside. The free run that started on the bound may have stalled there (see
    // MinimizeFrom), so the held optimum is the first place this can be told. A variable
    // stays free if that lowers the cost and the bound rule does not put it back. Letting
    // one go can tilt the other's slope, so there are two rounds, one per variable at most.
    for (int round = 0; round < 2 && finalHeld != held; ++round) {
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
          fit::MinimizeFrom(sorted, scales, x, released, refineIterations, true);
      tally.Add(run);
      if (!(run.cost < final.cost)) break;
      const fit::BoundVerdict verdict = fit::BoundsOf(sorted, run.x, scales, released);
      tally.evaluations += 1;
      if (verdict.RsAtZero || verdict.noShunt) break;
      final = run;
      finalHeld = released;
    }
    return final;
  };

  // The lowest of the converged starts that is a physical cell; where the best ends at a
  // guard of the search or outside the domain, the next is taken.
  const fit::PhysicalDomain domain(sorted, options.cells);
  const double Vt = ThermalVoltage(options.constants);
  auto outside = [&](const fit::LeastSquaresRun& run) {
    const double rmse = std::sqrt(2 * run.cost / static_cast<double>(sorted.size())) * scales.I;
    return domain.Violation(fit::CircuitOf(run.x, scales), Vt, dark, options.fixedN.has_value(),
                            rmse);
  };
  fit::LeastSquaresRun final;
  fit::HeldVariables finalHeld = held;
  std::optional<std::string> guard, violation;
  bool found = false;
  for (const std::size_t k : order) {
    if (!(converged[k].cost < std::numeric_limits<double>::infinity())) break;
    fit::HeldVariables runHeld = held;
    const fit::LeastSquaresRun run = refine(converged[k], runHeld);
    if (const auto at = GuardOf(run.x, runHeld, scales, options.S)) {
      if (!guard) guard = at;
      continue;
    }
    if (const auto why = outside(run)) {
      if (!violation) violation = why;
      continue;
    }
    final = run;
    finalHeld = runHeld;
    found = true;
    break;
  }
  auto linearFailure = [&]() -> std::string {
    if (violation && dark && fit::DeliversPower(sorted))
      return "the curve delivers power (a current below 0 A at a positive voltage), so it is no "
             "dark curve: every dark fit ends outside a physical cell, the lowest with " +
             *violation;
    if (violation)
      return "every start of the fit ends outside a physical cell, the lowest with " + *violation;
    return "every start of the fit ends with " + *guard +
           ", a limit of its search: the curve does not follow the single-diode law";
  };
  const bool robustLoss = options.loss != FitLoss::Linear;
  if (!found && !robustLoss) throw FitError(linearFailure());

  // A run that stops at its iteration limit gets one more; if that still ends there, the
  // optimum counts as reached only where the cost has stopped falling to the solver's
  // tolerance, which the last run measures.
  bool settled = false;
  std::size_t fittedCount = 0;
  for (const bool h : finalHeld) fittedCount += h ? 0 : 1;
  auto finish = [&](fit::LeastSquaresRun& run, const fit::RunLoss& loss) {
    if (run.converged) return;
    fit::LeastSquaresRun more =
        fit::MinimizeFrom(sorted, scales, run.x, finalHeld, refineIterations, false, loss);
    tally.Add(more);
    if (more.cost <= run.cost) run = more;
    if (more.converged) {
      run.converged = true;
      return;
    }
    if (more.initialCost - more.cost <= kSettledCost * more.cost) {
      settled = true;
      return;
    }
    // A curve with hardly more points than parameters has a valley of near-exact fits
    // rather than an optimum, where the solver creeps on for ever.
    if (sorted.size() <= 2 * fittedCount)
      throw FitError("the curve has " + std::to_string(sorted.size()) + " points, too few for " +
                     std::to_string(fittedCount) +
                     " parameters: the fit does not settle on an optimum");
    throw FitError("the least-squares solver stopped at its iteration limit of " +
                   std::to_string(refineIterations) +
                   " steps with the cost still falling: the curve does not settle on an "
                   "optimum");
  };
  if (!robustLoss) {
    finish(final, {});
  } else if (found) {
    try {
      finish(final, {});
    } catch (const FitError&) {
      found = false;  // a robust fit may still settle where the least-squares one does not
    }
  }

  if (robustLoss) {
    // A robust loss resists a wild reading only from a start the reading has not pulled:
    // the least-squares optimum of all points, and of each third of the sample (a single
    // reading lies in one third only), judged by the median of their residuals over all
    // points, which the wild readings cannot move. Its scale is 3 σ of that start's
    // residuals by their median absolute deviation, floored by the readings' resolution,
    // and is taken once more from the robust fit's own residuals.
    std::vector<fit::SolverPoint> candidates;
    if (found) candidates.push_back(final.x);
    FitOptions linearOptions = options;
    linearOptions.loss = FitLoss::Linear;
    linearOptions.dark = dark;
    std::size_t free = 0;
    for (const bool h : held) free += h ? 0 : 1;
    for (std::size_t part = 0; part < 3; ++part) {
      std::vector<IvPoint> subset;
      for (std::size_t i = part; i < sample.size(); i += 3) subset.push_back(sample[i]);
      if (subset.size() < 2 * free) continue;
      try {
        const CellFit partFit = FitCell(subset, linearOptions);
        tally.iterations += partFit.iterations;
        tally.evaluations += partFit.evaluations;
        const DiodeCircuit c{partFit.Jph.value * options.S, partFit.Jo.value * options.S,
                             partFit.Rs.bound == FitBound::Zero ? 0 : partFit.Rs.value,
                             partFit.Rsh.bound == FitBound::Infinity ? 0 : 1 / partFit.Rsh.value,
                             partFit.n.value * scales.Vt};
        candidates.push_back(fit::SolverPointOf(c, scales));
      } catch (const Error&) {
        // a third too odd to fit gives no start
      }
    }
    auto residualsAt = [&](const fit::SolverPoint& at) {
      const ExactCurrent model(fit::CircuitOf(at, scales));
      std::vector<double> r;
      r.reserve(sorted.size());
      for (const IvPoint& p : sorted) r.push_back(p.I - model(p.V));
      ++tally.evaluations;
      return r;
    };
    auto medianOfAbs = [](std::vector<double> r) {
      for (double& v : r) v = std::fabs(v);
      const auto middle = r.begin() + static_cast<std::ptrdiff_t>(r.size() / 2);
      std::nth_element(r.begin(), middle, r.end());
      return *middle;
    };
    std::vector<std::pair<double, std::size_t>> ranked;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      const double m = medianOfAbs(residualsAt(candidates[k]));
      if (std::isfinite(m)) ranked.push_back({m, k});
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto scaleAt = [&](const fit::SolverPoint& at) {
      return std::max(RobustSigma(residualsAt(at)),
                      SampleResolution(sample, fit::CircuitOf(at, scales)));
    };
    bool robustFound = false;
    std::optional<std::string> robustViolation;
    for (const auto& [median, k] : ranked) {
      fit::LeastSquaresRun robust;
      robust.x = candidates[k];
      for (int pass = 0; pass < 2; ++pass) {
        const double sigma = scaleAt(robust.x);
        if (!(sigma > 0)) break;
        const fit::RunLoss loss{options.loss, 3 * sigma / scales.I};
        robust = fit::MinimizeFrom(sorted, scales, robust.x, held, refineIterations, true, loss);
        tally.Add(robust);
        if (!(robust.cost < std::numeric_limits<double>::infinity())) break;
      }
      if (!(robust.cost < std::numeric_limits<double>::infinity())) continue;
      if (GuardOf(robust.x, held, scales, options.S)) continue;
      fit::LeastSquaresRun plain = robust;  // its RMSE for the domain's noise
      plain.cost = 0;
      for (const double r : residualsAt(robust.x)) plain.cost += r * r / (2 * scales.I * scales.I);
      if (const auto why = outside(plain)) {
        if (!robustViolation) robustViolation = why;
        continue;
      }
      finalHeld = held;
      finalHeld[kRs] = finalHeld[kRs] || robust.x[kRs] == 0;
      finalHeld[kGsh] = finalHeld[kGsh] || robust.x[kGsh] == 0;
      const double sigma = scaleAt(robust.x);
      finish(robust, {options.loss, 3 * sigma / scales.I});
      final = robust;
      robustFound = true;
      break;
    }
    if (!robustFound) {
      if (robustViolation)
        throw FitError(
            "every start of the robust fit ends outside a physical cell, the lowest "
            "with " +
            *robustViolation);
      throw FitError(found ? std::string("the robust fit does not settle on a cell")
                           : linearFailure());
    }
  }
  const fit::SolverPoint& x = final.x;
  const DiodeCircuit circuit = fit::CircuitOf(x, scales);

  // The residuals in the sorted order, where their sum is taken so that the order of the
  // points changes no bit of the fit; and in the order the points came, which is the same
  // where they came sorted (a reader's curve always does), or else takes a pass of its own.
  const ExactCurrent model(circuit);
  std::vector<double> sortedResiduals;
  sortedResiduals.reserve(sorted.size());
  double ssr = 0;
  for (const IvPoint& p : sorted) {
    const double r = p.I - model(p.V);
    sortedResiduals.push_back(r);
    ssr += r * r;
  }
  ++tally.evaluations;
  const bool cameSorted = std::is_sorted(
      points.begin(), points.end(), [](const IvPoint& a, const IvPoint& b) { return a.V < b.V; });
  if (cameSorted) {
    result.residuals = sortedResiduals;
  } else {
    result.residuals.reserve(points.size());
    for (const IvPoint& p : points) result.residuals.push_back(p.I - model(p.V));
    ++tally.evaluations;
  }
  double largest = -1;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double r = result.residuals[i];
    if (std::fabs(r) > largest) {
      largest = std::fabs(r);
      result.maxResidual = {points[i].V, r};
    }
  }
  result.rmse = std::sqrt(ssr / static_cast<double>(points.size()));
  const auto errors = fit::StandardErrors(sorted, circuit, scales, finalHeld, ssr);
  ++tally.evaluations;

  // The points far from the fit, by the noise a few of them cannot inflate, and never by
  // less than the readings' own resolution: a noise-free curve written to 0.1 mV or to six
  // digits is off the model by its rounding alone.
  result.robustSigma = std::max(RobustSigma(sortedResiduals), SampleResolution(sample, circuit));
  if (result.robustSigma > 0) {
    const fit::ReadingResolution resolution = fit::ResolutionOf(sample);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      const double r = sortedResiduals[i];
      // Beyond the noise, and beyond the rounding of a current to ten digits.
      if (!(std::fabs(r) > 5 * result.robustSigma && std::fabs(r) > 1e-10 * maxAbsI)) continue;
      if (!(std::fabs(r) > 5 * fit::NoiseFloor(resolution, sorted[i].V, model))) continue;
      result.outliers.push_back({sorted[i].V, r});
    }
  }

  // The reported parameters, their errors carried from the solver's variables by the
  // chain rule: Jph = x·I/S, Jo = e^x·I/S, Rs = x·R, Rsh = R/x, n = e^x.
  const double S = options.S;
  auto error = [&](fit::Variable v, double factor) -> std::optional<double> {
    if (!errors || finalHeld[v]) return std::nullopt;
    return (*errors)[v] * factor;
  };
  result.S = {S, std::nullopt, FitBound::None, true};
  if (dark)
    result.Jph = {0, std::nullopt, FitBound::None, true};
  else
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

  if (dark) {
    AddDarkWarnings(sorted, circuit, result.warnings);
    // Told dark, a lit curve still fits a diode somewhere; its points that deliver power
    // beyond the fit's noise say that the photocurrent was left out.
    const auto delivering = std::count_if(sorted.begin(), sorted.end(), [&](const IvPoint& p) {
      return p.V > 0 && p.I < -5 * result.rmse;
    });
    if (delivering > 0)
      result.warnings.push_back(
          std::to_string(delivering) + (delivering == 1 ? " point delivers" : " points deliver") +
          " power beyond the fit's noise, so the curve is lit: its photocurrent, held at 0 for a "
          "dark curve, is missing from the fit");
  } else {
    result.Voc = fit::OpenCircuitOf(circuit, features.Vmax);
    const bool reaches = std::any_of(sorted.begin(), sorted.end(),
                                     [](const IvPoint& p) { return !(p.I < 0) && p.V > 0; });
    if (result.Voc && !reaches && features.Vmax > 0 && features.Vmax < *result.Voc) {
      // Two decimals, and never 1.00 for a curve that stops short of Voc.
      const double ratio = std::min(std::round(100 * features.Vmax / *result.Voc) / 100, 0.99);
      char text[16];
      std::snprintf(text, sizeof text, "%.2f", ratio);
      result.warnings.push_back(std::string("the curve ends at ") + text +
                                " × the fitted Voc: Voc is extrapolated");
    }
  }
  // A module fitted as one cell gives the string's n; a single junction's stays below 3
  // and its open-circuit voltage below 1.5 V. About 1.1 per cell, as silicon's.
  if (!dark && !options.cells && result.n.value > 3 && result.Voc && *result.Voc > 1.5) {
    const long cells = std::max(2L, std::lround(result.n.value / 1.1));
    result.warnings.push_back("n " + Text(result.n.value) + " suggests a module of about " +
                              std::to_string(cells) + " cells in series: give --cells");
  }
  if (finalHeld[kRs])
    result.warnings.push_back("Rs lies on its bound 0 Ω: the curve shows no series resistance");
  if (finalHeld[kGsh]) result.warnings.push_back("Rsh lies at infinity: the curve shows no shunt");
  if (errors && !finalHeld[kGsh] && x[kGsh] <= (*errors)[kGsh]) {
    result.warnings.push_back(
        "the curve barely determines Rsh: 1/Rsh = " + Text(x[kGsh] / scales.R) + " ± " +
        Text((*errors)[kGsh] / scales.R) + " S");
  }
  if (errors && !finalHeld[kRs] && x[kRs] <= (*errors)[kRs]) {
    result.warnings.push_back("the curve barely determines Rs: Rs = " + Text(circuit.Rs) + " ± " +
                              Text((*errors)[kRs] * scales.R) + " Ω");
  }
  if (settled)
    result.warnings.push_back(
        "the least-squares solver stopped at its iteration limit with the cost settled to the "
        "solver's tolerance: the optimum is reached to that tolerance");
  if (!result.outliers.empty()) {
    std::string where;
    constexpr std::size_t kNamed = 10;
    for (std::size_t k = 0; k < result.outliers.size() && k < kNamed; ++k)
      where += (k == 0 ? "" : ", ") + Text(result.outliers[k].V) + " V";
    if (result.outliers.size() > kNamed) where += ", …";
    const std::size_t count = result.outliers.size();
    std::string line = std::to_string(count) + (count == 1 ? " point lies" : " points lie") +
                       " beyond 5 robust σ (σ = " + Text(result.robustSigma) +
                       " A) of the fit, at " + where;
    // Outliers are a few points off a curve with Gaussian noise; where many lie beyond 5 σ
    // the noise itself is of another kind (a listing's currents, off the exact curve by the
    // search's band where the current is steep; drifting light; a tracer's steps).
    const bool many = 10 * count > points.size();
    if (many)
      line += ": more than a tenth of the points, so the noise may not be Gaussian";
    else if (options.loss == FitLoss::Linear)
      line += ": a robust loss (soft-l1) would keep " + std::string(count == 1 ? "it" : "them") +
              " from pulling the fit";
    result.warnings.push_back(line);
  }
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
