#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/exact_current.h"
#include "fit/cell_fit.h"
#include "support/synthetic_curve.h"

namespace solar {
namespace {

double SumOfSquares(const std::vector<IvPoint>& curve, const DiodeCircuit& circuit) {
  const ExactCurrent model(circuit);
  double ssr = 0;
  for (const IvPoint& p : curve) ssr += std::pow(p.I - model(p.V), 2);
  return ssr;
}

// Cells drawn over everything a user measures: one cell or up to 72 in series, n of 1 to 2
// per cell, 10 µA to 10 A, Voc of 0.4 to 0.7 V per cell, Rs from none to a tenth of
// Voc/Isc, Rsh from none to 10⁴ Voc/Isc, 26 or 200 points, no noise or noise of 1e-5 to 1e-2
// of Isc. The fit's cost must not lie above the truth's: a fit that did stopped in a worse
// basin. The one allowance is the bound rule for the shunt, which holds Gsh at 0 when it is
// within its standard error and so may add up to one s² = SSR/(m − p) to the cost.
TEST(RandomCells, NoFitEndsAboveTheTruthsCost) {
  std::mt19937_64 engine(20261217);
  std::uniform_real_distribution<double> u(0, 1);
  const double Vt = ThermalVoltage({});
  for (int k = 0; k < 200; ++k) {
    const int cells = u(engine) < 0.5 ? 1 : static_cast<int>(1 + 71 * u(engine));
    const double n = (1 + u(engine)) * cells;
    const double Iph = std::pow(10, -5 + 6 * u(engine));
    const double Voc = (0.4 + 0.3 * u(engine)) * cells;
    const double Io = Iph * std::exp(-Voc / (n * Vt));
    const double Rs = u(engine) < 0.1 ? 0 : std::pow(10, -3 + 3 * u(engine)) * 0.1 * Voc / Iph;
    const double Rsh = u(engine) < 0.1 ? std::numeric_limits<double>::infinity()
                                       : std::pow(10, 1 + 3 * u(engine)) * Voc / Iph;
    const std::size_t m = u(engine) < 0.5 ? 26 : 200;
    const double sigma = u(engine) < 0.3 ? 0 : Iph * std::pow(10, -5 + 3 * u(engine));
    const test::SyntheticCell cell{{1, Io, Iph, Rs, Rsh}, n};
    const std::vector<IvPoint> curve =
        test::SyntheticCurve(cell, -0.2 * Voc, 1.1 * Voc, m, sigma, static_cast<std::uint64_t>(k));

    const CellFit fit = FitCell(curve);
    const double G = fit.Rsh.bound == FitBound::Infinity ? 0 : 1 / fit.Rsh.value;
    const double ssr =
        SumOfSquares(curve, {fit.Jph.value, fit.Jo.value, fit.Rs.value, G, fit.n.value * Vt});
    double largest = 0;
    for (const IvPoint& p : curve) largest = std::max(largest, std::fabs(p.I));
    const double rounding = static_cast<double>(m) * std::pow(1e-12 * largest, 2);
    const double allowance =
        fit.Rsh.bound == FitBound::Infinity ? ssr / (static_cast<double>(m) - 5) : 0;
    EXPECT_LE(ssr, SumOfSquares(curve, test::CircuitOf(cell)) * (1 + 1e-9) + allowance + rounding)
        << "cell " << k << ": " << cells << " in series, n " << n << ", Iph " << Iph << " A, Rs "
        << Rs << " Ω, Rsh " << Rsh << " Ω, " << m << " points, σ " << sigma << " A";
  }
}

}  // namespace
}  // namespace solar
