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

// Units a name may end in after an underscore or a blank. Units that are not taken (mV,
// µA) are listed too, so that such a column is found and its unit refused rather than the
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

struct Parts {
  std::string base;
  std::string unit;
};

Parts SplitUnit(std::string_view name) {
  const std::string lower = Lower(Trim(name));
  const std::string_view text = lower;
  if (text.ends_with(')') || text.ends_with(']')) {
    const char open = text.back() == ')' ? '(' : '[';
    const std::size_t at = text.rfind(open);
    if (at != std::string_view::npos) {
      return {std::string(Trim(text.substr(0, at))),
              std::string(Trim(text.substr(at + 1, text.size() - at - 2)))};
    }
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

}  // namespace

ColumnName ReadColumnName(std::string_view name) {
  Parts parts = SplitUnit(name);
  ColumnName column;
  const std::string& b = parts.base;
  if (b == "v" || b == "u" || b == "voltage" || b == "volt" || b == "volts" || b == "bias") {
    column.quantity = ColumnName::Quantity::Voltage;
  } else if (b == "i" || b == "current" || b == "curr") {
    column.quantity = ColumnName::Quantity::Current;
  } else if (b == "run" && parts.unit.empty()) {
    column.quantity = ColumnName::Quantity::Run;
  }
  if (column.quantity != ColumnName::Quantity::Other) column.unit = std::move(parts.unit);
  return column;
}

bool SameColumnName(std::string_view name, std::string_view wanted) {
  return Lower(Trim(name)) == Lower(Trim(wanted));
}

std::string UnitOfColumnName(std::string_view name) {
  return SplitUnit(name).unit;
}

}  // namespace solar
