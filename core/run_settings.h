#pragma once

#include <cstdint>

#include "core/model_constants.h"
#include "core/second_diode.h"
#include "core/solver.h"
#include "core/sweep_range.h"

namespace solar {

/// The most points a sweep may list. A million points of 40 listing bytes each make a
/// listing of some 40 MB and a run of about a second with the fast search; beyond that the
/// window's memo and chart would no longer respond.
inline constexpr std::uint64_t kMaxSweepPoints = 1'000'000;

/// What a run takes besides the five cell parameters: the model's constants, the sweep's
/// voltage grid and the solver. The defaults give every listing byte and figure the program
/// has always given.
struct RunSettings {
  ModelConstants constants;
  SweepRange sweep;
  Solver solver = Solver::Stepping;
  /// The double-diode model needs the exact solver: the stepping search and its band are
  /// the single-diode model's.
  DiodeModel model = DiodeModel::Single;
  SecondDiode secondDiode;  ///< its second diode; used only with DiodeModel::Double

  /// The second diode a run's model has: none (Jo2 = 0) with the single-diode model.
  SecondDiode ModelSecondDiode() const {
    return model == DiodeModel::Double ? secondDiode : SecondDiode{};
  }

  /// A second diode kept while the model is single is no setting of the run.
  bool IsDefault() const {
    RunSettings s = *this;
    if (s.model == DiodeModel::Single) s.secondDiode = {};
    return s == RunSettings{};
  }
  friend bool operator==(const RunSettings&, const RunSettings&) = default;
};

/// The number of voltages the sweep lists, found by walking its grid exactly as the sweep
/// does. Stops counting above `limit`, so that a step too small to move the voltage (or a
/// grid of billions of points) costs at most limit + 1 additions; returns limit + 1 then.
/// The range must be finite with step > 0.
std::uint64_t CountSweepPoints(const SweepRange& sweep, std::uint64_t limit = kMaxSweepPoints);

/// Raises ESettingError for the first setting outside its rule, in the order n, T, k, q,
/// Pin, start, end, step, the order of the end and the start, the number of points, and
/// with the double-diode model Jo2, n2 and the solver: every value must be finite, n, T, k,
/// q, Pin, n2 and the step above 0, the end not below the start, the sweep at most
/// kMaxSweepPoints points long, and the double-diode model solved exactly.
void CheckRunSettings(const RunSettings& settings);

}  // namespace solar
