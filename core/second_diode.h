#pragma once

namespace solar {

/// Which circuit a run solves: the single-diode model every listing so far was made with, or
/// the double-diode model, whose second diode (ideality near 2) carries the recombination
/// current of the space-charge region.
enum class DiodeModel { Single, Double };

/// The second diode of the double-diode model, in parallel with the first:
/// S·Jo2·(exp(q·(V − I·Rs)/(n2·k·T)) − 1) joins the model current. Jo2 = 0 is no second
/// diode at all: every evaluation is the single-diode model's, bit for bit.
struct SecondDiode {
  double Jo2 = 0;  ///< second saturation current density [A/cm²]
  double n2 = 2;   ///< its ideality factor, > 0

  friend bool operator==(const SecondDiode&, const SecondDiode&) = default;
};

}  // namespace solar
