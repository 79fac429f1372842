/*
 * Estimates from each reading's shortest decimal text how finely currents and voltages were
 * written, takes the median per quantity, and turns that into a current floor at a voltage by
 * adding the voltage digit times the model's central-difference slope.
 */
#include "fit/reading_resolution.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace solar::fit {

double LastDigitOf(double value) {
  if (!std::isfinite(value) || value == 0) return 0;
  // The shortest round trip in scientific form, d.ddde±x: the last digit's place is the
  // exponent less the digits after the point.
  char text[40];
  // Without a precision, to_chars writes the shortest round trip: 0.1234 gives "1.234e-01", 3
  // decimals and exponent −1, so 1e-4.
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  const std::string_view s(text, static_cast<std::size_t>(end.ptr - text));
  const std::size_t e = s.find('e');
  if (e == std::string_view::npos) return 0;
  const std::size_t point = s.find('.');
  const int decimals =
      point == std::string_view::npos || point > e ? 0 : static_cast<int>(e - point - 1);
  int exponent = 0;
  // from_chars does not accept a leading '+', so it is stepped over.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exponent);
  return std::pow(10.0, exponent - decimals);
}

ReadingResolution ResolutionOf(std::span<const IvPoint> points) {
  std::vector<double> I, V;
  I.reserve(points.size());
  V.reserve(points.size());
  for (const IvPoint& p : points) {
    I.push_back(LastDigitOf(p.I));
    V.push_back(LastDigitOf(p.V));
  }
  auto median = [](std::vector<double>& v) {
    if (v.empty()) return 0.0;
    // For an even count this takes the upper of the two middle values; nth_element reorders the
    // vector in place.
    const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), middle, v.end());
    return *middle;
  };
  return {median(I), median(V)};
}

double NoiseFloor(const ReadingResolution& resolution, double V, const ExactCurrent& model) {
  double slope = 0;
  if (resolution.V > 0) {
    const double below = model(V - resolution.V), above = model(V + resolution.V);
    slope = std::fabs(above - below) / (2 * resolution.V);
    // An overflowing or NaN slope is dropped, leaving only the current's last digit as the floor.
    if (!std::isfinite(slope)) slope = 0;
  }
  return resolution.I + resolution.V * slope;
}

}  // namespace solar::fit
