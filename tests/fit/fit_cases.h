#pragma once
// The table of cells the fit's tests share: every kind a user measures, each with the
// physics that makes it a case of its own.

#include <cmath>
#include <limits>

#include "support/synthetic_curve.h"

namespace solar::test {

struct FitCase {
  const char* name;
  SyntheticCell cell;  // S [cm²], Jo, Jph [A/cm²], Rs, Rsh [Ω]; n
  double from, to;     // the measured voltages [V]
};

inline constexpr double kNoShunt = std::numeric_limits<double>::infinity();

inline const FitCase kFitCases[] = {
    // 1 mA from a 0.01 cm² cell; a shunt that bends the short-circuit region a little.
    {"small", {{0.01, 1e-9, 0.1, 5, 5e4}, 1.5}, -0.2, 0.8},
    // 10 µA: currents at the scale where absolute tolerances would fail.
    {"microamp", {{0.001, 1e-10, 0.01, 100, 1e6}, 1.8}, -0.2, 0.95},
    // 9 A from a wafer-sized cell with milliohms of series resistance.
    {"large", {{243, 1e-13, 0.037, 0.003, 20}, 1.1}, -0.1, 0.8},
    // A 36-cell module: n of the string about 54, Voc about 22 V, 5 A.
    {"module36", {{1, 7e-7, 5, 0.5, 300}, 54}, -2, 24},
    // A 72-cell module to 50 V at 10 A.
    {"module72", {{1, 1.8e-8, 10, 0.4, 500}, 86.4}, -5, 50},
    // A shunt of 20 Ω that takes most of the current at the knee.
    {"low shunt", {{1, 1e-10, 0.03, 2, 20}, 1.5}, -0.3, 0.7},
    // 8 Ω of series resistance: the curve leans far over beyond Voc.
    {"high Rs", {{1, 1e-11, 0.03, 8, 1e4}, 1.3}, -0.3, 0.9},
    // A milliohm of series resistance on a 30 mA cell, still to be told from 0.
    {"Rs near 0", {{1, 1e-11, 0.03, 1e-3, 1e4}, 1.4}, -0.2, 0.9},
    // No series resistance at all: the fit must say Rs lies on its bound.
    {"Rs zero", {{1, 1e-11, 0.03, 0, 1e4}, 1.4}, -0.2, 0.9},
    // No shunt at all: Rsh at infinity.
    {"no shunt", {{1, 1e-11, 0.03, 3, kNoShunt}, 1.4}, -0.2, 0.8},
};

}  // namespace solar::test
