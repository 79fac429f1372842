#pragma once

namespace solar {

/// The fixed constants of the model, each the double nearest to the decimal shown.
/// k and q keep the five significant digits the program has always used, not the exact SI
/// values 1.380649e-23 and 1.602176634e-19: listings depend on them.
struct ModelConstants {
  double n = 1.5;         ///< diode ideality factor
  double T = 300;         ///< cell temperature [K]
  double k = 1.3807e-23;  ///< Boltzmann constant [J/K]
  double q = 1.6022e-19;  ///< elementary charge [C]
  double Pin = 0.1;       ///< incident light power density [W/cm²], for the efficiency only
};

}  // namespace solar
