// Feeds arbitrary bytes to the measured-curve readers, with reader options taken from the
// first two bytes. Any text may be refused with a CurveReadError, but none may crash, hang or
// throw anything else, and every curve read must keep the readers' promises: at least five
// finite points sorted by voltage, not all at one voltage, in this program's sign (where
// the reader told it, a current that rises with the voltage), every sweep of a table of
// several as well.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "curve/curve_detection.h"
#include "curve/measured_curve_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned flags = data[0];
  const unsigned more = data[1];
  solar::CurveReadOptions options;
  if (flags & 1u) {
    options.unit = (flags & 2u) != 0 ? solar::CurrentUnit::Milliampere : solar::CurrentUnit::Ampere;
  }
  if (flags & 4u) {
    options.sign = (flags & 8u) ? solar::CurrentSign::Generator : solar::CurrentSign::Load;
  }
  if (flags & 16u) options.run = (flags >> 6) & 3u;
  if (flags & 32u) options.listingSeparator = ',';
  if ((more & 3u) == 1u) options.unit = solar::CurrentUnit::AmperePerCm2;
  if ((more & 3u) == 2u) options.unit = solar::CurrentUnit::MilliamperePerCm2;
  if (more & 4u) options.area = 0.5;
  constexpr solar::FieldSeparator kSeparators[] = {
      solar::FieldSeparator::Comma, solar::FieldSeparator::Semicolon, solar::FieldSeparator::Tab};
  if ((more >> 3) & 3u) options.separator = kSeparators[((more >> 3) & 3u) - 1];
  if (more & 32u) options.decimalSeparator = ',';
  if (((more >> 6) & 3u) == 1u) options.dark = true;
  if (((more >> 6) & 3u) == 2u) options.dark = false;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 2, size - 2));

  solar::MeasuredCurve curve;
  try {
    curve = solar::ReadMeasuredCurve(in, "fuzz", options);
  } catch (const solar::CurveReadError& e) {
    if (std::string(e.what()).rfind("fuzz: ", 0) != 0) __builtin_trap();
    return 0;
  }
  const auto& p = curve.points;
  if (p.size() < 5 || p.front().V == p.back().V) __builtin_trap();
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (!std::isfinite(p[i].V) || !std::isfinite(p[i].I)) __builtin_trap();
    if (i > 0 && p[i].V < p[i - 1].V) __builtin_trap();
  }
  if (!options.sign && solar::CurrentTrend(p) <= 0) __builtin_trap();
  if (!curve.sweeps.empty() &&
      (curve.sweeps.size() != curve.runCount || curve.sweeps[curve.run - 1].size() != p.size())) {
    __builtin_trap();
  }
  if (options.sign && curve.signDetected) __builtin_trap();
  return 0;
}
