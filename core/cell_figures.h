#pragma once

namespace solar {

/// The characteristic figures of one run, in the order the window shows them.
struct CellFigures {
  double Isc = 0;   ///< short-circuit current [A], negative for a generating cell
  double Voc = 0;   ///< open-circuit voltage [V]
  double Pmax = 0;  ///< greatest delivered power [W]
  double FF = 0;    ///< fill factor, a fraction
  double Eta = 0;   ///< efficiency [%]
  double Roc = 0;   ///< ΔV/ΔI around I = 0 [Ω]
  double Rsc = 0;   ///< ΔV/ΔI around V = 0 [Ω]
};

}  // namespace solar
