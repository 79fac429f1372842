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
/// "generator" or None: told by the data) and run (from 1, None: the last). TypeError or
/// ValueError naming a bad one.
CurveReadOptions CurveOptions(pybind11::handle voltageColumn, pybind11::handle currentColumn,
                              bool milliamperes, pybind11::handle sign, pybind11::handle run);

/// Reads a measured curve from the file `path` (str or os.PathLike) with the interpreter's
/// lock released; CurveError as the batch command's --fit has it.
MeasuredCurve ReadCurveFile(pybind11::handle path, const CurveReadOptions& options);

/// The curve of V [V] and I [A, or mA with the option] arrays, read as a file of two
/// columns is read: ordered by voltage, its sign told or checked, its weak spots warned of.
MeasuredCurve CurveOfArrays(pybind11::handle V, pybind11::handle I,
                            const CurveReadOptions& options);

}  // namespace solar::python
