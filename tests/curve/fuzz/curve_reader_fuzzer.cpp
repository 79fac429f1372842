// Feeds arbitrary bytes to the measured-curve readers, with reader options taken from the
// first byte. Any text may be refused with a CurveReadError, but none may crash, hang or
// throw anything else, and every curve read must keep the readers' promises: at least five
// finite points sorted by voltage, not all at one voltage, in this program's sign (the
// current near 0 V not above 0 A, the current at the highest voltage above it).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "curve/measured_curve_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned flags = data[0];
  solar::CurveReadOptions options;
  if (flags & 1u) options.milliamperes = (flags & 2u) != 0;
  if (flags & 4u) {
    options.sign = (flags & 8u) ? solar::CurrentSign::Generator : solar::CurrentSign::Load;
  }
  if (flags & 16u) options.run = (flags >> 6) & 3u;
  if (flags & 32u) options.listingSeparator = ',';
  std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));

  solar::MeasuredCurve curve;
  try {
    curve = solar::ReadMeasuredCurve(in, "fuzz", options);
  } catch (const solar::CurveReadError& e) {
    if (std::string(e.what()).rfind("fuzz: ", 0) != 0) __builtin_trap();
    return 0;
  }
  const auto& p = curve.points;
  if (p.size() < 5 || p.front().V == p.back().V) __builtin_trap();
  std::size_t nearest = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (!std::isfinite(p[i].V) || !std::isfinite(p[i].I)) __builtin_trap();
    if (i > 0 && p[i].V < p[i - 1].V) __builtin_trap();
    if (std::fabs(p[i].V) < std::fabs(p[nearest].V)) nearest = i;
  }
  if (!(p[nearest].I <= 0 && p.back().I > 0)) __builtin_trap();
  if (options.sign && curve.signDetected) __builtin_trap();
  return 0;
}
