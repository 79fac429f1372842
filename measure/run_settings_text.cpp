#include "measure/run_settings_text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

#include "measure/model_name.h"
#include "measure/solver_name.h"

namespace solar {
namespace {

// One row per member of RunSettings, of its constants and of its sweep, so that a setting
// added there has a row to add here (the test counts the members). A number differs from
// its default by its bits: two values that FormatReal writes alike may still differ.
struct SettingRow {
  std::string_view name;
  double (*number)(const RunSettings& s);  // nullptr for a word
  std::string_view (*word)(const RunSettings& s);
};

constexpr std::array<SettingRow, 12> kRows{{
    {"n", [](const RunSettings& s) { return s.constants.n; }, nullptr},
    {"T", [](const RunSettings& s) { return s.constants.T; }, nullptr},
    {"k", [](const RunSettings& s) { return s.constants.k; }, nullptr},
    {"q", [](const RunSettings& s) { return s.constants.q; }, nullptr},
    {"Pin", [](const RunSettings& s) { return s.constants.Pin; }, nullptr},
    {"Vstart", [](const RunSettings& s) { return s.sweep.start; }, nullptr},
    {"Vend", [](const RunSettings& s) { return s.sweep.end; }, nullptr},
    {"Vstep", [](const RunSettings& s) { return s.sweep.step; }, nullptr},
    {"solver", nullptr, [](const RunSettings& s) { return SolverName(s.solver); }},
    {"model", nullptr, [](const RunSettings& s) { return ModelName(s.model); }},
    // The second diode only where the model has one: a single-diode run names neither.
    {"Jo2", [](const RunSettings& s) { return s.ModelSecondDiode().Jo2; }, nullptr},
    {"n2", [](const RunSettings& s) { return s.ModelSecondDiode().n2; }, nullptr},
}};

bool Differs(const SettingRow& row, const RunSettings& settings) {
  static const RunSettings defaults;
  if (row.number != nullptr) {
    return std::bit_cast<std::uint64_t>(row.number(settings)) !=
           std::bit_cast<std::uint64_t>(row.number(defaults));
  }
  return row.word(settings) != row.word(defaults);
}

}  // namespace

std::string SettingAssignments(const RunSettings& settings, std::string (*number)(double)) {
  std::string text;
  for (const SettingRow& row : kRows) {
    if (!Differs(row, settings)) continue;
    if (!text.empty()) text += ' ';
    text.append(row.name).append("=");
    if (row.number != nullptr) {
      text += number(row.number(settings));
    } else {
      text.append(row.word(settings));
    }
  }
  return text;
}

std::size_t SettingAssignmentCount() {
  return kRows.size();
}

}  // namespace solar
