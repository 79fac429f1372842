#include "measure/round_trip_number.h"

#include <array>
#include <charconv>

namespace solar {

std::string FormatRoundTrip(double x) {
  // std::to_chars without a precision gives the shortest form that round-trips, and never
  // consults the locale; 24 bytes hold the longest ("-2.2250738585072014e-308").
  std::array<char, 32> text;
  const auto end = std::to_chars(text.data(), text.data() + text.size(), x).ptr;
  return std::string(text.data(), end);
}

}  // namespace solar
