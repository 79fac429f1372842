/*
 * Builds a one-line, comma-separated notice of the settings that differ from their defaults, each
 * part a name, a FormatReal number and a unit. Constants and the sweep range are compared with
 * default-constructed ModelConstants and SweepRange. The exact solver and the double-diode model
 * are noted only when chosen. The parts appear in a fixed order.
 */
#include "measure/settings_notice.h"

#include <string_view>
#include <vector>

#include "measure/number_text.h"

namespace solar {
namespace {

// Joins name, value and unit with single blanks; an empty unit adds no trailing blank, so the part
// for n reads like "n 1.2".
std::string Part(std::string_view name, double value, std::string_view unit) {
  std::string part(name);
  part.append(" ").append(FormatReal(value));
  if (!unit.empty()) part.append(" ").append(unit);
  return part;
}

}  // namespace

std::string SettingsNotice(const RunSettings& settings) {
  const ModelConstants& c = settings.constants;
  const ModelConstants defaults;
  std::vector<std::string> parts;
  if (c.n != defaults.n) parts.push_back(Part("n", c.n, ""));
  if (c.T != defaults.T) parts.push_back(Part("T", c.T, "K"));
  // When this holds, one fixed part replaces both the k and the q parts, whether or not their
  // values differ from the defaults.
  if (c.UsesExactSiValues()) {
    parts.emplace_back("k と q は SI の厳密値");
  } else {
    if (c.k != defaults.k) parts.push_back(Part("k", c.k, "J/K"));
    if (c.q != defaults.q) parts.push_back(Part("q", c.q, "C"));
  }
  if (c.Pin != defaults.Pin) parts.push_back(Part("Pin", c.Pin, "W/cm^2"));
  const SweepRange& s = settings.sweep;
  if (s != SweepRange{}) {
    parts.push_back("掃引 " + FormatReal(s.start) + " V〜" + FormatReal(s.end) + " V 刻み " +
                    FormatReal(s.step) + " V");
  }
  if (settings.solver == Solver::Exact) parts.emplace_back("解法 厳密解");
  if (settings.model == DiodeModel::Double) {
    const SecondDiode& d = settings.secondDiode;
    parts.push_back("二ダイオード " + Part("Jo2", d.Jo2, "A/cm^2") + " " + Part("n2", d.n2, ""));
  }

  // Parts are joined with ", " in the order pushed; no part at all gives an empty string.
  std::string notice;
  for (const std::string& part : parts) {
    if (!notice.empty()) notice += ", ";
    notice += part;
  }
  return notice;
}

}  // namespace solar
