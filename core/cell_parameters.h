#pragma once

namespace solar {

/// The five inputs of a run, taken without any range test: zero, negative and huge values
/// are modelled as they come.
struct CellParameters {
  double S = 0;    ///< cell area [cm²]
  double Jo = 0;   ///< diode saturation current density [A/cm²]
  double Jph = 0;  ///< photocurrent density [A/cm²]
  double Rs = 0;   ///< series resistance [Ω]
  double Rsh = 0;  ///< shunt resistance [Ω]
};

}  // namespace solar
