#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/cell_model.h"
#include "core/quad_root.h"
#include "measure/measurement_run.h"

namespace solar {
namespace {

using test::Q;
using test::Quad;

constexpr CellParameters kInitial{0.5, 1e-12, 0.01, 10, 50000};

// dV/dI of the characteristic at a root with junction voltage u: Rs + 1/g, g the junction's
// conductance Io·β·e^(β·u) + 1/Rsh.
Quad SlopeResistance(const test::QuadEquation& eq, Quad u) {
  return eq.Rs + 1 / (eq.Io * eq.beta * test::QuadExp(eq.beta * u) + 1 / eq.Rsh);
}

// Roc and Rsc are secants between the two points around I = 0 and V = 0. With the points
// exact, each approaches the characteristic's derivative there as the step shrinks, by about
// a tenth per tenth of the step, until it meets the rounding of the two currents: an ulp of
// each over their difference, 2·ulp(I)·R/h relative. The stepping search's currents lie up
// to 1e-7 A from the root, so its secants move away from the derivative as the step shrinks.
TEST(ExactFigures, RocAndRscConvergeToTheModelsDerivativeAsTheStepShrinks) {
  const CellModel model(kInitial);
  const test::QuadEquation eq(model);
  // The open-circuit voltage, where the root is 0 A: F(V, 0) rises with V.
  Quad lo = Q(0.85), hi = Q(0.95);
  for (int k = 0; k < 120; ++k) {
    const Quad mid = (lo + hi) / 2;
    (eq.Residual(mid, 0) < 0 ? lo : hi) = mid;
  }
  const auto roc = static_cast<double>(SlopeResistance(eq, lo));
  const Quad isc = *test::QuadRoot(eq, 0, -0.005);
  const auto rsc = static_cast<double>(SlopeResistance(eq, -isc * eq.Rs));
  const double iscUlp = std::nextafter(0.005, 1.0) - 0.005;

  const auto figuresWith = [](Solver solver, double step) {
    MeasurementRun run(nullptr, nullptr);
    RunSettings settings;
    settings.solver = solver;
    settings.sweep = {-0.001, 0.9, step};
    run.SetSettings(settings);
    run.Execute(kInitial);
    return run.Figures();
  };
  double rocError = std::numeric_limits<double>::infinity(), rscError = rocError;
  for (const double step : {1e-3, 1e-4, 1e-5, 1e-6}) {
    const CellFigures f = figuresWith(Solver::Exact, step);
    const double rocNow = std::fabs(f.Roc / roc - 1);
    const double rscNow = std::fabs(f.Rsc / rsc - 1);
    // Near the open circuit the currents' ulps are far below 1e-15 of their difference.
    EXPECT_LT(rocNow, rocError / 5) << step;
    EXPECT_LT(rocNow, 2 * step) << step;
    EXPECT_LT(rscNow, std::max(rscError / 5, 2 * iscUlp * rsc / step)) << step;
    rocError = rocNow;
    rscError = rscNow;
  }
  EXPECT_LT(rocError, 2e-6);

  const CellFigures stepping = figuresWith(Solver::Stepping, 1e-5);
  EXPECT_GT(std::fabs(stepping.Roc / roc - 1), 100 * 2e-5);
}

}  // namespace
}  // namespace solar
