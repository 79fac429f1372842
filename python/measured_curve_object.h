#pragma once
// A measured curve as the module hands it to Python, and the reader's options from keywords.

#include <pybind11/pybind11.h>

#include <string>

#include "curve/measured_curve.h"

namespace solar::python {

/// What Python sees of a curve; the points themselves stay for the fit.
struct Curve {
  MeasuredCurve curve;
};

/// The reader's options of the keywords voltage_column, current_column, mA, sign ("load",
/// "generator" or None: told by the data), run (from 1, None: the last), S (the area [cm²]
/// a density is multiplied by), dark (True, False or None: told by the data), unit ("A",
/// "mA", "A/cm2", "mA/cm2"), separator (",", ";", "tab", "blanks") and decimal_separator
/// ("." or ","), as the batch command's --fit options make them. TypeError or ValueError
/// naming a bad one, with the command's words.
struct CurveKeywords {
  pybind11::handle voltageColumn, currentColumn;
  bool milliamperes = false;
  pybind11::handle sign, run, area, dark, unit, separator, decimalSeparator;
};
CurveReadOptions CurveOptions(const CurveKeywords& keywords);

/// Reads a measured curve from the file `path` (str or os.PathLike) with the interpreter's
/// lock released; CurveError as the batch command's --fit has it.
MeasuredCurve ReadCurveFile(pybind11::handle path, const CurveReadOptions& options);

/// The curve of V [V] and I [A, or mA with the option] arrays, read as a file of two
/// columns is read: ordered by voltage, its sign told or checked, its weak spots warned of.
MeasuredCurve CurveOfArrays(pybind11::handle V, pybind11::handle I,
                            const CurveReadOptions& options);

}  // namespace solar::python
