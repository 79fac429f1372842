#pragma once

namespace solar {

/// The exact SI values of the Boltzmann constant [J/K] and the elementary charge [C], fixed
/// by the 2019 redefinition of the SI units.
inline constexpr double kExactBoltzmann = 1.380649e-23;
inline constexpr double kExactCharge = 1.602176634e-19;

/// The model's constants, each the double nearest to the decimal shown. The defaults are the
/// values every listing so far was made with: k and q have five significant digits, not
/// the exact SI values above, for compatibility with earlier listings (docs/numerics.md).
struct ModelConstants {
  double n = 1.5;         ///< diode ideality factor, > 0
  double T = 300;         ///< cell temperature [K], > 0
  double k = 1.3807e-23;  ///< Boltzmann constant [J/K], > 0
  double q = 1.6022e-19;  ///< elementary charge [C], > 0
  double Pin = 0.1;       ///< incident light power density [W/cm²], > 0; for the efficiency

  /// Whether k and q are the exact SI values rather than the program's five-digit ones.
  bool UsesExactSiValues() const { return k == kExactBoltzmann && q == kExactCharge; }

  friend bool operator==(const ModelConstants&, const ModelConstants&) = default;
};

/// The same constants with k and q replaced by their exact SI values.
inline ModelConstants WithExactSiValues(ModelConstants constants) {
  constants.k = kExactBoltzmann;
  constants.q = kExactCharge;
  return constants;
}

}  // namespace solar
