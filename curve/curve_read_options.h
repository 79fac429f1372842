#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace solar {

/// How a file counts its current. This program's own convention is the load's: the current
/// is negative where the cell delivers power. Measuring rigs and papers mostly count it the
/// generator's way, positive where the cell delivers power.
enum class CurrentSign { Load, Generator };

/// What separates the fields of a table's line.
enum class FieldSeparator {
  Comma,      ///< CSV, "." decimals
  Semicolon,  ///< CSV as European spreadsheets write it, mostly with "," decimals
  Tab,        ///< columns split at tabs (blanks around a field ignored)
  Blanks,     ///< columns split at runs of blanks and tabs
};

/// The unit of a table's current column: a current, or a current density that the cell's
/// area turns into a current.
enum class CurrentUnit {
  Ampere,
  Milliampere,
  AmperePerCm2,
  MilliamperePerCm2,
  Microampere,
  MicroamperePerCm2,
};

inline bool IsDensity(CurrentUnit unit) {
  return unit == CurrentUnit::AmperePerCm2 || unit == CurrentUnit::MilliamperePerCm2 ||
         unit == CurrentUnit::MicroamperePerCm2;
}

/// What a reader is told besides the file. Every choice left empty is detected from the
/// file, and the curve read says what was detected and how sure that is.
struct CurveReadOptions {
  std::optional<FieldSeparator> separator;  ///< of a table; a listing file is told apart first
  /// "." or ","; "," only with a separator other than the comma.
  std::optional<char> decimalSeparator;
  std::optional<std::string> voltageColumn;  ///< header name of the voltage column
  std::optional<std::string> currentColumn;  ///< header name of the current column
  /// The current's unit, forced. Without it the header's unit counts (A for a current
  /// without one, A/cm² for a density without one).
  std::optional<CurrentUnit> unit;
  std::optional<CurrentSign> sign;  ///< forced; otherwise detected from the data
  /// True: a dark curve whatever the data say; false: an illuminated one. Detected without.
  std::optional<bool> dark;
  /// Which run of a listing file or a runs CSV, or which sweep of a table whose voltage
  /// turns back, from 1; the last by default. Given for a table of one sweep, an error.
  std::optional<std::size_t> run;
  /// The cell's area S [cm²], > 0: multiplies a current density; with a current, it only
  /// judges whether the current is plausible in A (|Isc| / S up to 1 A/cm²).
  std::optional<double> area;
  /// The decimal separator of a listing file's numbers (the window writes the locale's).
  char listingSeparator = '.';
  /// Cells in series that the curve is of (a module's), from 1: a voltage column without a
  /// unit whose voltages span more than about 3 V per cell is doubtful, as millivolts read
  /// as volts would be.
  unsigned cells = 1;
};

}  // namespace solar
