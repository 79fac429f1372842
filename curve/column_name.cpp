#include "curve/column_name.h"

#include <array>

namespace solar {
namespace {

std::string Lower(std::string_view text) {
  std::string lower;
  lower.reserve(text.size());
  for (const char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  return lower;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

/// The name without the blanks, underscores and slashes that joined it to its unit.
std::string_view TrimJoin(std::string_view text) {
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '_' || text.back() == '/')) {
    text.remove_suffix(1);
  }
  return Trim(text);
}

// Units a name may end in after an underscore or a blank. Units that are not taken (kV,
// nA) are listed too, so that such a column is found and its unit refused rather than the
// column being missed.
constexpr std::array<std::string_view, 9> kUnitWords{"v",
                                                     "mv",
                                                     "kv",
                                                     "a",
                                                     "ma",
                                                     "ua",
                                                     "\xC2\xB5"
                                                     "a",
                                                     "\xCE\xBC"
                                                     "a",
                                                     "na"};

bool IsUnitWord(std::string_view word) {
  for (const std::string_view unit : kUnitWords) {
    if (word == unit) return true;
  }
  return false;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

/// A unit written one way: a density's "mA/cm²", "mA cm-2", "mA·cm⁻²" or "mA/cm^2" all as
/// "ma/cm2"; any other unit as it is.
std::string Normalised(std::string unit) {
  std::string compact;
  for (const char c : unit) {
    if (c != ' ' && c != '\t' && c != '*' && c != '^') compact += c;
  }
  ReplaceAll(compact, "\xC2\xB7", "");                    // ·
  ReplaceAll(compact, "\xE2\x8B\x85", "");                // ⋅
  ReplaceAll(compact, "cm\xE2\x81\xBB\xC2\xB2", "/cm2");  // cm⁻²
  ReplaceAll(compact, "cm-2", "/cm2");
  ReplaceAll(compact, "\xC2\xB2", "2");  // ²
  ReplaceAll(compact, "//", "/");
  return IsDensityUnit(compact) || compact.find("cm") != std::string::npos ? compact : unit;
}

struct Parts {
  std::string base;
  std::string unit;
};

/// Where a density's unit ("ma/cm2", "a cm-2", …) ends the text, the position of its
/// current part; npos otherwise.
std::size_t DensityUnitStart(std::string_view text) {
  for (const std::string_view area : {"/cm2", "/cm\xC2\xB2", "/cm^2", "cm-2",
                                      "cm\xE2\x81\xBB\xC2\xB2", "/ cm2", "/ cm\xC2\xB2"}) {
    if (!text.ends_with(area)) continue;
    std::string_view before = text.substr(0, text.size() - area.size());
    while (!before.empty() && (before.back() == ' ' || before.back() == '\xB7' ||
                               before.back() == '\xC2' || before.back() == '*')) {
      before.remove_suffix(1);
    }
    for (const std::string_view current : {"ma", "ua",
                                           "\xC2\xB5"
                                           "a",
                                           "\xCE\xBC"
                                           "a",
                                           "a"}) {
      if (!before.ends_with(current)) continue;
      const std::size_t at = before.size() - current.size();
      // The current's unit stands on its own: "ma" in "jma/cm2" would be part of a name.
      if (at == 0 || before[at - 1] == ' ' || before[at - 1] == '_' || before[at - 1] == '/' ||
          before[at - 1] == '\t') {
        return at;
      }
    }
  }
  return std::string_view::npos;
}

/// The micro sign (U+00B5) and the Greek mu (U+03BC) both as "u": "µA" as "ua".
std::string MicroAsU(std::string unit) {
  ReplaceAll(unit, "\xC2\xB5", "u");
  ReplaceAll(unit, "\xCE\xBC", "u");
  return unit;
}

Parts SplitWrittenUnit(std::string_view name);

Parts SplitUnit(std::string_view name) {
  Parts parts = SplitWrittenUnit(name);
  parts.unit = MicroAsU(std::move(parts.unit));
  return parts;
}

Parts SplitWrittenUnit(std::string_view name) {
  const std::string lower = Lower(Trim(name));
  const std::string_view text = lower;
  if (text.ends_with(')') || text.ends_with(']')) {
    const char open = text.back() == ')' ? '(' : '[';
    const std::size_t at = text.rfind(open);
    if (at != std::string_view::npos) {
      return {std::string(TrimJoin(text.substr(0, at))),
              Normalised(std::string(Trim(text.substr(at + 1, text.size() - at - 2))))};
    }
  }
  if (const std::size_t at = DensityUnitStart(text); at != std::string_view::npos && at > 0) {
    return {std::string(TrimJoin(text.substr(0, at))), Normalised(std::string(text.substr(at)))};
  }
  if (const std::size_t slash = text.rfind('/'); slash != std::string_view::npos) {
    return {std::string(Trim(text.substr(0, slash))), std::string(Trim(text.substr(slash + 1)))};
  }
  if (const std::size_t at = text.find_last_of("_ \t"); at != std::string_view::npos) {
    const std::string_view word = Trim(text.substr(at + 1));
    if (IsUnitWord(word)) return {std::string(Trim(text.substr(0, at))), std::string(word)};
  }
  return {std::string(text), {}};
}

ColumnName::Quantity QuantityOfUnit(std::string_view unit) {
  if (unit == "v" || unit == "mv") return ColumnName::Quantity::Voltage;
  if (unit == "a" || unit == "ma" || unit == "ua") return ColumnName::Quantity::Current;
  if (IsDensityUnit(unit)) return ColumnName::Quantity::Density;
  return ColumnName::Quantity::Other;
}

}  // namespace

bool IsDensityUnit(std::string_view unit) {
  return unit == "a/cm2" || unit == "ma/cm2" || unit == "ua/cm2";
}

std::string UnitOfUnitText(std::string_view text) {
  std::string_view unit = Trim(text);
  if (unit.size() >= 2 && ((unit.front() == '(' && unit.back() == ')') ||
                           (unit.front() == '[' && unit.back() == ']'))) {
    unit = Trim(unit.substr(1, unit.size() - 2));
  }
  if (unit.empty()) return {};
  // As a name's unit reads, behind a name that cannot be mistaken for one.
  const std::string read = SplitUnit("x [" + std::string(unit) + "]").unit;
  return QuantityOfUnit(read) == ColumnName::Quantity::Other ? std::string() : read;
}

ColumnName ReadColumnName(std::string_view name) {
  Parts parts = SplitUnit(name);
  ColumnName column;
  const std::string& b = parts.base;
  if (b == "v" || b == "u" || b == "voltage" || b == "volt" || b == "volts" || b == "bias") {
    column.quantity = ColumnName::Quantity::Voltage;
  } else if (b == "i" || b == "current" || b == "curr") {
    column.quantity =
        IsDensityUnit(parts.unit) ? ColumnName::Quantity::Density : ColumnName::Quantity::Current;
  } else if (b == "j" || b == "current density" || b == "current_density") {
    column.quantity = ColumnName::Quantity::Density;
  } else if (b == "run" && parts.unit.empty()) {
    column.quantity = ColumnName::Quantity::Run;
  }
  column.unitQuantity = QuantityOfUnit(parts.unit);
  column.unit = std::move(parts.unit);
  return column;
}

bool SameColumnName(std::string_view name, std::string_view wanted) {
  return Lower(Trim(name)) == Lower(Trim(wanted));
}

std::string UnitOfColumnName(std::string_view name) {
  return SplitUnit(name).unit;
}

}  // namespace solar
