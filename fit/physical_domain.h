#pragma once
// What a fitted cell may be: the ranges of its parameters that a real junction and the
// measured curve allow. A fit that ends outside them is not a cell, however low its cost;
// the fit tries its other starts and reports the reason where every one ends outside.
// Each check is its own function, so that a model with other parameters (two diodes) can
// apply those it shares.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "core/exact_current.h"
#include "core/iv_point.h"

namespace solar::fit {

/// The ideality factor of one junction lies in [kLeastIdeality, kMostIdeality]: 1 for
/// diffusion, 2 for recombination in the depletion region, down to 2/3 where Auger
/// recombination rules; beyond 10 no junction mechanism gives the exponential.
inline constexpr double kLeastIdeality = 0.5;
inline constexpr double kMostIdeality = 10;

/// The highest open-circuit voltage one junction reaches [V]: it stays below the band gap
/// over q, and no cell's gap exceeds about 3 eV. A curve whose voltages stay below it is
/// taken as one cell where the number of cells is not given.
inline constexpr double kOneCellVoltage = 3;

/// The photocurrent is at most this many times the largest measured current: more would
/// have the diode carry most of it at every measured point, the short-circuit region
/// included, which no point of the curve can tell from a smaller photocurrent.
inline constexpr double kMostPhotocurrentRatio = 3;

/// The measured curve's extent, which bounds what its resistances can be.
class PhysicalDomain {
 public:
  /// `sorted` are the measured points (any order), `cells` the number of equal cells in
  /// series where given (1 for a single cell), nothing where not known.
  PhysicalDomain(std::span<const IvPoint> points, std::optional<std::size_t> cells);

  /// The string's ideality factor n (n per cell times the cells).
  std::optional<std::string> IdealityFactor(double n) const;
  /// Iph [A] ≥ 0 and at most kMostPhotocurrentRatio times the largest measured current;
  /// above 0 where the curve delivers power. Below 0 by no more than `noise` [A] (the fit's
  /// RMSE) or 1e-10 of the largest current, as a dark diode fitted with a photocurrent
  /// gives, it is 0 to the curve.
  std::optional<std::string> Photocurrent(double Iph, double noise = 0) const;
  /// Io [A] below Iph [A]: otherwise the cell's open-circuit voltage n·Vt·ln(1 + Iph/Io)
  /// is below n·Vt·ln 2 (18 mV for n 1), and the cell barely delivers. Judged only where
  /// the curve delivers power (a point at V > 0 with I < 0), not on a dark diode fitted
  /// with a photocurrent.
  std::optional<std::string> SaturationCurrent(double Io, double Iph) const;
  /// Rs [Ω] ≥ 0 and Gsh [S] = 1/Rsh ≥ 0 (0 for no shunt), which the solver's bounds keep.
  /// No upper limit comes from the curve's extent: the model's slope dV/dI lies between Rs
  /// and Rs + Rsh at every voltage, so the fitted circuit meets that by itself, and the
  /// measured extent is what a wild reading stretches.
  std::optional<std::string> SeriesResistance(double Rs) const;
  std::optional<std::string> ShuntResistance(double Gsh) const;

  /// The first reason the circuit is not a physical cell, or nothing. With `nHeld` the
  /// ideality factor was given and is not judged; a dark circuit has no photocurrent;
  /// `noise` [A] as for Photocurrent.
  std::optional<std::string> Violation(const DiodeCircuit& c, double Vt, bool dark, bool nHeld,
                                       double noise = 0) const;

 private:
  std::optional<std::size_t> cells_;
  double largestCurrent_ = 0;  // max |I| [A]
  double curveVoltage_ = 0;    // max |V| [V]
  bool delivers_ = false;      // a point delivers power
};

}  // namespace solar::fit
