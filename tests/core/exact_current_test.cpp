#include "core/exact_current.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "exact_operating_point.h"

namespace solar {
namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A cell given as the run takes it (densities, area, Rsh, n), so that the extended-precision
// bisection of exact_operating_point.h can solve the same circuit independently.
struct Cell {
  const char* name;
  CellParameters p;  // S [cm²], Jo, Jph [A/cm²], Rs, Rsh [Ω]
  double n;
  double Vfrom, Vto;  // the voltages to check [V]
};

DiodeCircuit CircuitOf(const Cell& cell, const ModelConstants& c) {
  return {cell.p.Jph * cell.p.S, cell.p.Jo * cell.p.S, cell.p.Rs, 1 / cell.p.Rsh,
          cell.n * ThermalVoltage(c)};
}

const Cell kCells[] = {
    // The program's initial cell: 5 mA, a 10 Ω series and a 50 kΩ shunt.
    {"initial", {0.5, 1e-12, 0.01, 10, 50000}, 1.5, -2, 1.5},
    // A large silicon cell: 9 A, Rs of milliohms, so the diode dominates from Voc on.
    {"large", {243, 1e-13, 0.037, 0.003, 200}, 1.1, -1, 1.2},
    // A 72-cell module: n of the string ~ 80, tens of A in forward bias up to 100 V.
    {"module72", {1, 3e-9, 10, 0.35, 300}, 80, -30, 100},
    // A 36-cell module with a low shunt.
    {"module36", {1, 1e-8, 5, 0.5, 40}, 50, -20, 40},
    // No series resistance: the explicit closed form.
    {"no series", {1, 1e-10, 0.03, 0, 1000}, 1.3, -1, 0.9},
    // No shunt at all.
    {"no shunt", {1, 1e-11, 0.03, 2, kInf}, 1.6, -3, 2},
    // A µA cell with a huge series resistance.
    {"tiny", {0.01, 1e-12, 1e-4, 5000, 1e7}, 2, -1, 1.5},
};

// The rounding scale of F at a root: every term's magnitude, the diode's multiplied by the
// exponential's condition number, since its argument is formed from rounded values.
double TermScale(const DiodeCircuit& c, double V, double I) {
  const double u = V - I * c.Rs;
  const double diode = c.Io * std::exp(u / c.nVt);
  // u is rounded relative to |V| + |I·Rs|, and the exponential multiplies that by |x|.
  return (diode + c.Io) * (1 + (std::fabs(V) + std::fabs(I * c.Rs)) / c.nVt) +
         std::fabs(u * c.Gsh) + std::fabs(c.Iph) + std::fabs(I) + std::fabs(V * c.Gsh);
}

class ExactCurrentOfCell : public testing::TestWithParam<Cell> {};

TEST_P(ExactCurrentOfCell, MatchesTheExtendedBisectionAndLeavesAResidualOfRoundingOnly) {
  const Cell& cell = GetParam();
  const ModelConstants c{.n = cell.n};
  const DiodeCircuit circuit = CircuitOf(cell, c);
  const ExactCurrent solve(circuit);
  for (int j = 0; j <= 400; ++j) {
    const double V = cell.Vfrom + (cell.Vto - cell.Vfrom) * j / 400;
    const double I = solve(V);
    const double scale = TermScale(circuit, V, I);
    const double dFdI =
        1 + cell.p.Rs * (circuit.Io * std::exp((V - I * cell.p.Rs) / circuit.nVt) / circuit.nVt +
                         circuit.Gsh);
    // The bisection's circuit differs from this one by the roundings of Io, Iph, 1/Rsh and
    // nVt to double, each moving F by an ulp of its term.
    const long double exact = test::ExactOperatingPoint(cell.p, V, c);
    EXPECT_NEAR(I, static_cast<double>(exact), 8 * kEps * scale / dFdI)
        << cell.name << " at " << V << " V";
    EXPECT_LE(std::fabs(solve.Residual(V, I)), 4 * kEps * scale) << cell.name << " at " << V;
  }
}

// An independent closed form for every circuit, Rs = 0 and Gsh = 0 included: given the
// junction voltage u, the current I(u) = Io·(e^(u/nVt) − 1) + u·Gsh − Iph and the terminal
// voltage V = u + I·Rs are explicit. Formed extended, the pair is exact to double.
TEST_P(ExactCurrentOfCell, AgreesWithTheExplicitCurveOfTheJunctionVoltage) {
  const Cell& cell = GetParam();
  const DiodeCircuit circuit = CircuitOf(cell, ModelConstants{.n = cell.n});
  const ExactCurrent solve(circuit);
  using X = long double;
  // Up to where the diode carries ten times the photocurrent, well past any measured curve.
  const double uto = std::min(cell.Vto, circuit.nVt * std::log(10 * circuit.Iph / circuit.Io + 1));
  for (int j = 0; j <= 200; ++j) {
    const X u = static_cast<X>(cell.Vfrom) + static_cast<X>(uto - cell.Vfrom) * j / 200;
    const X Iu = static_cast<X>(circuit.Io) * std::expm1(u / static_cast<X>(circuit.nVt)) +
                 u * static_cast<X>(circuit.Gsh) - static_cast<X>(circuit.Iph);
    const X Vu = u + Iu * static_cast<X>(circuit.Rs);
    const double V = static_cast<double>(Vu);
    // Carry I(u) to the rounded V along the curve's slope dI/dV = gd/(1 + Rs·gd).
    const X gd = static_cast<X>(circuit.Io) * std::exp(u / static_cast<X>(circuit.nVt)) /
                     static_cast<X>(circuit.nVt) +
                 static_cast<X>(circuit.Gsh);
    const X expected = Iu + gd / (1 + static_cast<X>(circuit.Rs) * gd) * (static_cast<X>(V) - Vu);
    const double I = solve(V);
    const double D = 1 + cell.p.Rs * static_cast<double>(gd);
    EXPECT_NEAR(I, static_cast<double>(expected),
                8 * kEps * TermScale(circuit, V, I) / D + 2 * kEps * std::fabs(I))
        << cell.name << " at u = " << static_cast<double>(u);
  }
}

TEST_P(ExactCurrentOfCell, DerivativesMatchCentralDifferences) {
  const Cell& cell = GetParam();
  const DiodeCircuit base = CircuitOf(cell, ModelConstants{.n = cell.n});
  const ExactCurrent solve(base);
  // Each derivative against (I(θ + h) − I(θ − h)) / 2h with a relative step of 1e-6: the
  // truncation error is ~h² relative, the rounding error ~ε·scale/h.
  struct Partial {
    const char* name;
    double DiodeCircuit::*value;
    double CurrentSensitivity::*derivative;
  };
  const Partial partials[] = {{"Iph", &DiodeCircuit::Iph, &CurrentSensitivity::dIph},
                              {"Io", &DiodeCircuit::Io, &CurrentSensitivity::dIo},
                              {"Rs", &DiodeCircuit::Rs, &CurrentSensitivity::dRs},
                              {"Gsh", &DiodeCircuit::Gsh, &CurrentSensitivity::dGsh},
                              {"nVt", &DiodeCircuit::nVt, &CurrentSensitivity::dnVt}};
  for (int j = 0; j <= 40; ++j) {
    const double V = cell.Vfrom + (cell.Vto - cell.Vfrom) * j / 40;
    const CurrentSensitivity s = solve.WithDerivatives(V);
    EXPECT_EQ(s.I, solve(V));
    for (const Partial& partial : partials) {
      const double value = base.*partial.value;
      // Rs and Gsh may be 0; their steps are scaled by the other side of the circuit.
      const double h = value != 0                           ? 1e-6 * value
                       : partial.value == &DiodeCircuit::Rs ? 1e-9
                                                            : 1e-12;
      DiodeCircuit up = base, down = base;
      up.*partial.value = value + h;
      down.*partial.value = value - h;
      if (partial.value == &DiodeCircuit::Rs && value == 0) down.Rs = 0;  // Rs ≥ 0
      const double difference =
          (ExactCurrent(up)(V) - ExactCurrent(down)(V)) / (up.*partial.value - down.*partial.value);
      const double analytic = s.*partial.derivative;
      const double tolerance = 1e-5 * std::fabs(analytic) +
                               1e-8 * TermScale(base, V, s.I) / std::fabs(h) * 1e-6 +
                               (value == 0 ? 1e-3 * std::fabs(analytic) : 0);
      EXPECT_NEAR(difference, analytic, tolerance)
          << cell.name << " ∂I/∂" << partial.name << " at " << V << " V";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cells, ExactCurrentOfCell, testing::ValuesIn(kCells),
                         [](const testing::TestParamInfo<Cell>& param) {
                           std::string name = param.param.name;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

TEST(ExactCurrent, WithoutSeriesResistanceIsTheExplicitSum) {
  const DiodeCircuit c{0.03, 1e-10, 0, 1e-3, 0.0336};
  const ExactCurrent solve(c);
  for (const double V : {-1.0, 0.0, 0.3, 0.7, 0.9}) {
    EXPECT_EQ(solve(V), c.Io * std::expm1(V / c.nVt) + V * c.Gsh - c.Iph) << V;
  }
  // Where the diode current exceeds every double the root is +∞, never NaN.
  EXPECT_EQ(solve(30), kInf);
  EXPECT_EQ(solve.WithDerivatives(30).I, kInf);
  EXPECT_FALSE(std::isnan(solve.WithDerivatives(30).dRs));
}

// Far beyond any measured curve the root still ends finite, inside its bounds: the junction
// voltage is pinned near where the diode carries the current, the rest drops on Rs.
TEST(ExactCurrent, ExtremeBiasesEndFiniteInsideTheirBounds) {
  const DiodeCircuit circuits[] = {
      {10, 3e-9, 0.35, 1 / 300.0, 2.07},  // a 72-cell module
      {0.03, 1e-12, 1e-9, 0, 0.0259},     // a nearly shorted series resistance
      {0.03, 1e-300, 1e6, 1e6, 1e-3},     // values far from any cell's
      {-5, 1e3, 1e-300, 0, 100},         {1e-6, 1e-30, 1e3, 0, 0.01},
  };
  for (const DiodeCircuit& c : circuits) {
    const ExactCurrent solve(c);
    for (const double V : {-1e6, -1e3, -100.0, -1e-300, 0.0, 1e-300, 1.0, 100.0, 1e3, 1e6}) {
      const double I = solve(V);
      ASSERT_TRUE(std::isfinite(I)) << V << " V, Io " << c.Io;
      const double IA = (V * c.Gsh - c.Iph - c.Io) / (1 + c.Rs * c.Gsh);
      const double IB = std::max(V / c.Rs, -c.Iph);
      EXPECT_GE(I, IA - 4 * kEps * std::fabs(IA)) << V;
      EXPECT_LE(I, IB + 4 * kEps * std::fabs(IB)) << V;
      const CurrentSensitivity s = solve.WithDerivatives(V);
      for (const double d : {s.dIph, s.dIo, s.dRs, s.dGsh, s.dnVt}) EXPECT_FALSE(std::isnan(d));
    }
  }
}

TEST(LambertWOfExp, SolvesItsEquationFromTinyToBeyondTheDoubles) {
  EXPECT_EQ(LambertWOfExp(-kInf), 0);
  EXPECT_EQ(LambertWOfExp(kInf), kInf);
  EXPECT_NEAR(LambertWOfExp(0), 0.56714329040978387, 2 * kEps);  // the omega constant
  EXPECT_NEAR(LambertWOfExp(1), 1, 2 * kEps);                    // 1·e^1 = e
  for (const double L : {-700.0, -300.0, -40.5, -39.5, -10.0, -1.0, -1e-3, 0.5, 1.5, 3.0, 19.9,
                         20.1, 50.0, 700.0, 1e4, 1e6, 1e300}) {
    const double w = LambertWOfExp(L);
    // ln w + w = L, summed extended so that only w's own rounding is left.
    const long double back = std::log(static_cast<long double>(w)) + static_cast<long double>(w);
    EXPECT_NEAR(static_cast<double>(back), L, 4 * kEps * (std::fabs(L) + 1)) << L;
  }
}

}  // namespace
}  // namespace solar
