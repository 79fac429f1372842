#pragma once
// Measured curves made to order: the exact operating points of a known cell (double
// precision, core/exact_current.h) at evenly spaced voltages, with Gaussian noise of a
// known σ if asked. For the fit's tests and for curve files in the batch and window tests.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/cell_parameters.h"
#include "core/exact_current.h"
#include "core/iv_point.h"
#include "core/model_constants.h"

namespace solar::test {

/// A cell as the window's fields and settings give it. Rsh may be +∞ (no shunt).
struct SyntheticCell {
  CellParameters p;  ///< S [cm²], Jo, Jph [A/cm²], Rs, Rsh [Ω]
  double n = 1.5;
  ModelConstants constants{};  ///< T, k, q; its n is ignored in favour of `n`
};

inline DiodeCircuit CircuitOf(const SyntheticCell& cell) {
  return {cell.p.Jph * cell.p.S, cell.p.Jo * cell.p.S, cell.p.Rs, 1 / cell.p.Rsh,
          cell.n * ThermalVoltage(cell.constants)};
}

/// The cell's true open-circuit voltage [V]: the exact current's zero, by bisection on
/// [0 V, 5 V] (the current rises through 0 A there for every cell these tests make).
inline double TrueVoc(const SyntheticCell& cell) {
  const ExactCurrent model(CircuitOf(cell));
  double low = 0, high = 5;
  for (int k = 0; k < 200; ++k) {
    const double mid = (low + high) / 2;
    (model(mid) < 0 ? low : high) = mid;
  }
  return low;
}

/// `count` ≥ 2 points from `from` to `to` [V] inclusive, in this program's sign (negative
/// current where the cell delivers power), with noise of standard deviation `sigma` [A]
/// drawn from a std::mt19937_64 seeded with `seed` (std::normal_distribution, deterministic
/// on one standard library).
inline std::vector<IvPoint> SyntheticCurve(const SyntheticCell& cell, double from, double to,
                                           std::size_t count, double sigma = 0,
                                           std::uint64_t seed = 1) {
  const ExactCurrent model(CircuitOf(cell));
  std::mt19937_64 engine(seed);
  std::normal_distribution<double> noise(0, 1);
  std::vector<IvPoint> points;
  points.reserve(count);
  for (std::size_t j = 0; j < count; ++j) {
    const double V = from + (to - from) * static_cast<double>(j) / static_cast<double>(count - 1);
    double I = model(V);
    if (sigma > 0) I += sigma * noise(engine);
    points.push_back({V, I});
  }
  return points;
}

/// The points as a CSV text with the header "V,I" and each number in its shortest
/// round-trip form, lines ended by "\n".
inline std::string CsvOf(const std::vector<IvPoint>& points) {
  std::string text = "V,I\n";
  char buffer[64];
  for (const IvPoint& p : points) {
    text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, p.V).ptr);
    text += ',';
    text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, p.I).ptr);
    text += '\n';
  }
  return text;
}

}  // namespace solar::test
