#pragma once

#include <span>

#include "curve/measured_curve.h"

namespace solar {

/// One figure read from measured points, and whether it lies beyond them.
struct MeasuredFigure {
  double value = 0;
  bool extrapolated = false;  ///< read beyond the measured voltages or currents
  bool known = false;         ///< false where the points cannot give it
};

/// The measured curve's own figures, read from its points by linear interpolation (in this
/// program's sign: negative current where the cell delivers power): Isc [A] the delivered
/// current at 0 V, Voc [V] the voltage where the current crosses 0 A, Pmax [W] the greatest
/// delivered power along the lines between points, FF = Pmax / (Isc·Voc) and Eta [%] =
/// Pmax / (Pin·S). A figure read off the line through the two outermost points is marked
/// extrapolated, and so is every figure formed from one.
struct MeasuredFigures {
  MeasuredFigure Isc, Voc, Pmax, FF, Eta;
};

/// `sorted`: the points sorted by voltage; `S` [cm²], `Pin` [W/cm²].
MeasuredFigures MeasuredFiguresOf(std::span<const IvPoint> sorted, double S, double Pin);

}  // namespace solar
