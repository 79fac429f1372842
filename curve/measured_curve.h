#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/iv_point.h"
#include "curve/curve_read_options.h"

namespace solar {

/// A measured I-V curve as read from a file, with the choices the reader made: each was
/// either given (CurveReadOptions) or detected, and a detection may be unsure, which a
/// warning then says with what to do about it.
struct MeasuredCurve {
  std::string file;  ///< the name it was read from, as given
  /// The points of the run or sweep read, in this program's convention (negative current
  /// where the cell delivers power), V [V] and I [A], sorted by voltage; points of equal
  /// voltage keep file order.
  std::vector<IvPoint> points;
  /// For each of `points`, its place (from 0) among the run's or sweep's points in file
  /// order, invalid readings left out: points[i] is the file's fileOrder[i]-th point. It
  /// gives a result per point back in the order the file holds them.
  std::vector<std::size_t> fileOrder;

  CurrentSign sign = CurrentSign::Load;  ///< the convention the file was read with
  bool signDetected = true;              ///< false when an option forced it
  bool signSure = true;                  ///< false when the data barely tell it

  /// No point delivers power beyond the current's noise (or the option said so): a dark
  /// curve, whose photocurrent is 0.
  bool dark = false;
  bool darkDetected = true;  ///< false when an option forced it

  /// A listing file of this program; the separator and unit fields then mean nothing.
  bool listing = false;
  FieldSeparator separator = FieldSeparator::Comma;
  char decimalSeparator = '.';
  bool separatorDetected = true;  ///< false when options forced the separator

  /// The header's column names in order, empty without a header; the columns read, from 0.
  std::vector<std::string> columns;
  std::size_t voltageColumn = 0;
  std::size_t currentColumn = 1;
  CurrentUnit unit = CurrentUnit::Ampere;  ///< of the current column as read
  bool unitDetected = true;                ///< false when an option forced it
  /// False where the unit is a guess the values make doubtful (a current in A without a
  /// unit whose |Isc| / S is above 1 A/cm², more likely in mA).
  bool unitSure = true;
  std::optional<CurrentUnit> likelyUnit;  ///< the unit the values suggest, when unsure
  std::optional<double> area;             ///< S [cm²] that multiplied a density
  bool millivolts = false;                ///< the voltage column was in mV, read as such
  /// False where a voltage column without a unit spans more than a cell's voltages on a
  /// curve that rises as one cell's does in mV: millivolts taken for volts, likely.
  bool voltageUnitSure = true;

  /// How many runs (a listing file, a runs CSV) or sweeps (a table whose voltage turns
  /// back in file order) the file holds, and which of them `points` holds, from 1.
  std::size_t runCount = 1;
  std::size_t run = 1;
  bool runsAreSweeps = false;  ///< the runs are sweeps of one table
  /// Every sweep's points, as `points` holds them, where a table holds several sweeps;
  /// empty otherwise. sweeps[run - 1] equals `points`.
  std::vector<std::vector<IvPoint>> sweeps;

  /// Weak spots worth a word beside the result, and what was detected that a user should
  /// know (a dark curve, several sweeps, a doubtful unit), each a full sentence naming the
  /// file.
  std::vector<std::string> warnings;
};

}  // namespace solar
