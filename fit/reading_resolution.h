#pragma once
// How finely a curve's numbers are written: a reading rounded to its last written digit is
// off by up to half that digit, which no fit can take back, so the noise the fit judges
// points by never falls below it.

#include <span>

#include "core/exact_current.h"
#include "core/iv_point.h"

namespace solar::fit {

/// The place value of the last digit of the shortest decimal text that reads back as
/// `value` (0.1234 → 1e-4, 35.6602e-3 → 1e-7, 1200 → 100); 0 for 0 or a value that is not
/// finite. A reading written with trailing zeros ("0.12340") counts by its shortest text,
/// which only makes the floor smaller.
double LastDigitOf(double value);

/// The last written digits of a curve's currents [A] and voltages [V]: the median over its
/// points, so that a round reading (a wild "10") or one that happens to end in zeros does
/// not stand for the rest.
struct ReadingResolution {
  double I = 0;
  double V = 0;
};
ReadingResolution ResolutionOf(std::span<const IvPoint> points);

/// The noise floor [A] at voltage V [V]: the current's last digit plus the voltage's last
/// digit times the local slope dI/dV of the model there, which turns a rounded voltage
/// into a current.
double NoiseFloor(const ReadingResolution& resolution, double V, const ExactCurrent& model);

}  // namespace solar::fit
