#pragma once

#include <string>
#include <string_view>

namespace solar {

/// What a header name of a measured curve's table says about its column.
struct ColumnName {
  enum class Quantity { Other, Voltage, Current, Density, Run };
  Quantity quantity = Quantity::Other;
  /// The unit the name gives, lower case with a density's written one way ("v", "ma",
  /// "ma/cm2") and the micro sign as "u" ("ua"), empty when it gives none.
  std::string unit;
  /// What the unit alone says the column holds, whatever its name ("Spannung [V]" a
  /// voltage, "Strom [mA]" a current): Other for no unit or another.
  Quantity unitQuantity = Quantity::Other;
};

/// Reads a header name, case-insensitively and with blanks around it ignored. The voltage:
/// V, U, Voltage, Volt, Volts or Bias; the current: I, Current or Curr; the current
/// density: J or Current density; "run" names the run of a runs CSV. A unit follows in
/// brackets or parentheses ("V [V]", "Voltage (V)", "J (mA/cm²)"), after a slash ("I/mA",
/// "J/mA cm-2") or after an underscore or a blank ("voltage_V", "Current mA"). A current
/// named with a density's unit is a density.
ColumnName ReadColumnName(std::string_view name);

/// Whether a header name is `wanted` (a name given by option), ignoring case and the blanks
/// around either.
bool SameColumnName(std::string_view name, std::string_view wanted);

/// The unit part of any header name, as ColumnName::unit: for a column named by option
/// ("Ewe/V", "<I>/mA").
std::string UnitOfColumnName(std::string_view name);

/// Whether a unit as ColumnName::unit gives it is a current density's ("a/cm2", "ma/cm2",
/// "ua/cm2").
bool IsDensityUnit(std::string_view unit);

/// The unit a field of a units line under a header gives ("V", "[mA]", "(µA/cm²)"), as
/// ColumnName::unit; empty where the field is no voltage's, current's or density's unit.
std::string UnitOfUnitText(std::string_view text);

}  // namespace solar
