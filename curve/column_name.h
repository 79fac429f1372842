#pragma once

#include <string>
#include <string_view>

namespace solar {

/// What a header name of a measured curve's table says about its column.
struct ColumnName {
  enum class Quantity { Other, Voltage, Current, Run };
  Quantity quantity = Quantity::Other;
  /// The unit the name gives, lower case ("v", "ma"), empty when it gives none.
  std::string unit;
};

/// Reads a header name, case-insensitively and with blanks around it ignored. The voltage:
/// V, U, Voltage, Volt, Volts or Bias; the current: I, Current or Curr; "run" names the
/// run of a runs CSV. A unit follows in brackets or parentheses ("V [V]", "Voltage (V)",
/// "I (mA)"), after a slash ("I/mA") or after an underscore or a blank ("voltage_V",
/// "Current mA"). The current density J is not taken: it needs an area the file does not
/// give.
ColumnName ReadColumnName(std::string_view name);

/// Whether a header name is `wanted` (a name given by option), ignoring case and the blanks
/// around either.
bool SameColumnName(std::string_view name, std::string_view wanted);

/// The unit part of any header name, lower case, empty for none: for a column named by
/// option ("Ewe/V", "<I>/mA").
std::string UnitOfColumnName(std::string_view name);

}  // namespace solar
