#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/iv_point.h"

namespace solar {

/// How a file counts its current. This program's own convention is the load's: the current
/// is negative where the cell delivers power. Measuring rigs and papers mostly count it the
/// generator's way, positive where the cell delivers power.
enum class CurrentSign { Load, Generator };

/// A measured I-V curve as read from a file.
struct MeasuredCurve {
  std::string file;  ///< the name it was read from, as given
  /// The points in this program's convention (negative current where the cell delivers
  /// power), V [V] and I [A], sorted by voltage; points of equal voltage keep file order.
  std::vector<IvPoint> points;
  CurrentSign sign = CurrentSign::Load;  ///< the convention the file was read with
  bool signDetected = true;              ///< false when an option forced it
  /// Weak spots worth a word beside the result (no point below 0 V, few points near the
  /// knee), each a full sentence naming the file.
  std::vector<std::string> warnings;
};

/// What a reader is told besides the file.
struct CurveReadOptions {
  std::optional<std::string> voltageColumn;  ///< header name of the voltage column
  std::optional<std::string> currentColumn;  ///< header name of the current column
  /// The current's unit, forced: true for mA, false for A. Without it a header that says
  /// mA means mA, and A otherwise.
  std::optional<bool> milliamperes;
  std::optional<CurrentSign> sign;  ///< forced; otherwise detected from the data
  /// Which run of a listing file or a runs CSV, from 1; the last by default.
  std::optional<std::size_t> run;
  /// The decimal separator of a listing file's numbers (the window writes the locale's).
  char listingSeparator = '.';
};

}  // namespace solar
