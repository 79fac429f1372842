#pragma once

namespace solar {

/// One point of the characteristic. The current is negative where the cell delivers power.
struct IvPoint {
  double V = 0;  ///< terminal voltage [V]
  double I = 0;  ///< model current at the accepted trial current [A]

  friend bool operator==(const IvPoint&, const IvPoint&) = default;
};

}  // namespace solar
