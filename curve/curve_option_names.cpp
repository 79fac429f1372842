/*
 * Translates the readers' choices to and from command-line words: the ...Named functions read a
 * unit or separator name, the ...Name functions write one, and CurveReadArguments uses those
 * writers to turn a filled CurveReadOptions into the batch command's arguments.
 */
#include "curve/curve_option_names.h"

namespace solar {
namespace {

std::string Lower(std::string_view text) {
  std::string lower;
  for (const char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  return lower;
}

}  // namespace

std::optional<CurrentUnit> CurrentUnitNamed(std::string_view name) {
  std::string text;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // A UTF-8 superscript two is two bytes: it becomes '2' and the extra ++i skips its second
    // byte, so "mA/cm²" reads as "mA/cm2".
    if (name.substr(i).starts_with("\xC2\xB2")) {
      text += '2';
      ++i;
    } else {
      text += name[i];
    }
  }
  // The plain units match case-sensitively: "ma" or "MA" give nothing.
  if (text == "A") return CurrentUnit::Ampere;
  if (text == "mA") return CurrentUnit::Milliampere;
  const std::string lower = Lower(text);
  // Only the density's "cm2" part may take any case: the prefix check keeps "A/" or "mA/" as
  // written, so "MA/cm2" fails while "mA/CM2" passes.
  if (text.starts_with("A/") && lower == "a/cm2") return CurrentUnit::AmperePerCm2;
  if (text.starts_with("mA/") && lower == "ma/cm2") return CurrentUnit::MilliamperePerCm2;
  return std::nullopt;
}

std::string_view CurrentUnitName(CurrentUnit unit) {
  switch (unit) {
    case CurrentUnit::Ampere:
      return "A";
    case CurrentUnit::Milliampere:
      return "mA";
    case CurrentUnit::AmperePerCm2:
      return "A/cm2";
    case CurrentUnit::MilliamperePerCm2:
      return "mA/cm2";
    case CurrentUnit::Microampere:
      return "uA";
    case CurrentUnit::MicroamperePerCm2:
      return "uA/cm2";
  }
  // Reached only for a value outside the enumerators, which falls back to A.
  return "A";
}

std::optional<FieldSeparator> FieldSeparatorNamed(std::string_view name) {
  const std::string lower = Lower(name);
  if (lower == "," || lower == "comma") return FieldSeparator::Comma;
  if (lower == ";" || lower == "semicolon") return FieldSeparator::Semicolon;
  if (lower == "tab" || lower == "\t") return FieldSeparator::Tab;
  if (lower == "blanks" || lower == " ") return FieldSeparator::Blanks;
  return std::nullopt;
}

std::string_view FieldSeparatorName(FieldSeparator separator) {
  switch (separator) {
    case FieldSeparator::Comma:
      return ",";
    case FieldSeparator::Semicolon:
      return ";";
    case FieldSeparator::Tab:
      return "tab";
    case FieldSeparator::Blanks:
      return "blanks";
  }
  return ",";
}

std::vector<std::string> CurveReadArguments(const CurveReadOptions& options) {
  std::vector<std::string> args;
  // An empty value adds the option alone, as for the flags --mA and --dark.
  const auto add = [&args](std::string option, std::string_view value) {
    args.push_back(std::move(option));
    if (!value.empty()) args.emplace_back(value);
  };
  if (options.separator) add("--separator", FieldSeparatorName(*options.separator));
  if (options.decimalSeparator) {
    add("--decimal-separator", std::string(1, *options.decimalSeparator));
  }
  if (options.voltageColumn) add("--voltage-column", *options.voltageColumn);
  if (options.currentColumn) add("--current-column", *options.currentColumn);
  // Milliampere is written as the flag --mA rather than --unit mA; any other forced unit goes
  // through CurrentUnitName.
  if (options.unit == CurrentUnit::Milliampere) {
    add("--mA", {});
  } else if (options.unit) {
    add("--unit", CurrentUnitName(*options.unit));
  }
  if (options.sign) add("--sign", *options.sign == CurrentSign::Load ? "load" : "generator");
  // Only a forced dark curve is written: a forced illuminated one (false) and no choice both add
  // nothing.
  if (options.dark == true) add("--dark", {});
  if (options.run) add("--run", std::to_string(*options.run));
  return args;
}

}  // namespace solar
