/*
 * Gives Python measured I-V curves. read_curve turns keyword choices into CurveReadOptions, reads
 * the file with ReadMeasuredCurve and wraps the result in a Curve, whose read-only properties copy
 * points into NumPy arrays or return what the reader found. CurveOfArrays sends arrays through the
 * same reader by writing them out as text. Curves pickle as a versioned 26-item tuple with point
 * lists as raw double bytes. Curves compare equal exactly when those tuples do, and copy and
 * deepcopy return value copies.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include "curve/curve_option_names.h"
#include "curve/measured_curve_reader.h"
#include "measure/round_trip_number.h"
#include "python/measured_curve_object.h"
#include "python/module_parts.h"
#include "python/parameter_text.h"

namespace py = pybind11;

namespace solar::python {
namespace {

// None means the file is left to tell. Any non-str raises TypeError naming the keyword, so a
// number is never taken as text.
std::optional<std::string> OptionalText(py::handle value, const char* name) {
  if (value.is_none()) return std::nullopt;
  if (!py::isinstance<py::str>(value))
    throw py::type_error(std::string(name) + " must be a str or None");
  return value.cast<std::string>();
}

// Copies one coordinate of every point into a fresh float64 array of the same length; the array
// owns its data, so changing it leaves the Curve untouched.
py::array_t<double> Column(const MeasuredCurve& c, bool voltage) {
  py::array_t<double> column(static_cast<py::ssize_t>(c.points.size()));
  double* out = column.mutable_data();
  for (std::size_t i = 0; i < c.points.size(); ++i)
    out[i] = voltage ? c.points[i].V : c.points[i].I;
  return column;
}

const char* const kReadDoc =
    R"(Reads a measured I-V curve from a file, as solar-iv-measure --fit reads it.

The file is a table (CSV, ";"-separated, tabs or blanks, with or without a header), or one
of this program's own outputs (a listing, a points file, the window's runs CSV). Every
choice left None is told by the file, as the command tells it: voltage_column and
current_column name the header's columns; mA=True or unit ("A", "mA", "A/cm2", "mA/cm2")
gives the current's unit, S [cm2] the area a density is multiplied by; sign is "load"
(this program's: negative where the cell delivers power) or "generator"; dark=True or False
says whether it is a dark curve; run picks a run of a listing or runs CSV, or a sweep of a
table (from 1; the last when None); separator (",", ";", "tab", "blanks") and
decimal_separator ("." or ",") give the table's form.

Returns a Curve: V [V] and I [A] sorted by voltage in this program's sign, with what was
told or given (sign, sign_detected, sign_sure, dark, dark_detected, unit, run, run_count,
columns) and the reader's warnings. Raises CurveError with the command's message.)";

// The pickled state's layout; a state of another version is refused, not misread.
constexpr int kCurveStateVersion = 2;

// Lays out each point as V then I, sizeof(double) bytes apiece in the machine's own layout; three
// points of 8-byte doubles take 48 bytes. memcpy keeps every bit, NaN payloads and the sign of
// zero included.
py::bytes PointBytes(const std::vector<IvPoint>& points) {
  std::string bytes(points.size() * 2 * sizeof(double), '\0');
  for (std::size_t i = 0; i < points.size(); ++i) {
    std::memcpy(bytes.data() + 2 * i * sizeof(double), &points[i].V, sizeof(double));
    std::memcpy(bytes.data() + (2 * i + 1) * sizeof(double), &points[i].I, sizeof(double));
  }
  return py::bytes(bytes);
}

// Reverses PointBytes. A length that is not a whole number of V/I pairs cannot come from it and is
// refused as broken state. The bytes are read in this machine's double layout, as they were
// written.
std::vector<IvPoint> PointsOfBytes(const py::handle value) {
  const std::string bytes = value.cast<std::string>();
  if (bytes.size() % (2 * sizeof(double)) != 0) throw py::value_error("a Curve's state is broken");
  std::vector<IvPoint> points(bytes.size() / (2 * sizeof(double)));
  for (std::size_t i = 0; i < points.size(); ++i) {
    std::memcpy(&points[i].V, bytes.data() + 2 * i * sizeof(double), sizeof(double));
    std::memcpy(&points[i].I, bytes.data() + (2 * i + 1) * sizeof(double), sizeof(double));
  }
  return points;
}

/// Every field of the curve, the points as the bytes of their doubles (so that a NaN
/// compares equal to itself and nothing is rounded on the way).
py::tuple CurveState(const Curve& c) {
  // The tuple's order is what CurveOfState reads back: index 0 holds the version, then fields 1 to
  // 25 in this order. Absent likelyUnit or area are stored as None, and enums as ints. A change
  // here needs the same change there and a new kCurveStateVersion.
  const MeasuredCurve& m = c.curve;
  py::list sweeps;
  for (const auto& sweep : m.sweeps) sweeps.append(PointBytes(sweep));
  py::object likely =
      m.likelyUnit ? py::object(py::int_(static_cast<int>(*m.likelyUnit))) : py::object(py::none());
  py::object area = m.area ? py::object(py::float_(*m.area)) : py::object(py::none());
  return py::make_tuple(kCurveStateVersion, m.file, PointBytes(m.points), static_cast<int>(m.sign),
                        m.signDetected, m.signSure, m.dark, m.darkDetected, m.listing,
                        static_cast<int>(m.separator), std::string(1, m.decimalSeparator),
                        m.separatorDetected, m.columns, m.voltageColumn, m.currentColumn,
                        static_cast<int>(m.unit), m.unitDetected, m.unitSure, likely, area,
                        m.runCount, m.run, m.runsAreSweeps, sweeps, m.warnings, m.fileOrder);
}

Curve CurveOfState(const py::tuple& t) {
  // A wrong length or a version other than kCurveStateVersion is refused before any field is cast,
  // so a state of another layout is not misread.
  if (py::len(t) != 26 || !py::isinstance<py::int_>(t[0]) ||
      t[0].cast<int>() != kCurveStateVersion) {
    throw py::value_error("a Curve's state of another version of solar_iv");
  }
  MeasuredCurve m;
  m.file = t[1].cast<std::string>();
  m.points = PointsOfBytes(t[2]);
  m.sign = static_cast<CurrentSign>(t[3].cast<int>());
  m.signDetected = t[4].cast<bool>();
  m.signSure = t[5].cast<bool>();
  m.dark = t[6].cast<bool>();
  m.darkDetected = t[7].cast<bool>();
  m.listing = t[8].cast<bool>();
  m.separator = static_cast<FieldSeparator>(t[9].cast<int>());
  // The separator was stored as a one-character string; at(0) throws std::out_of_range, which
  // reaches Python as IndexError, on an empty one.
  m.decimalSeparator = t[10].cast<std::string>().at(0);
  m.separatorDetected = t[11].cast<bool>();
  m.columns = t[12].cast<std::vector<std::string>>();
  m.voltageColumn = t[13].cast<std::size_t>();
  m.currentColumn = t[14].cast<std::size_t>();
  m.unit = static_cast<CurrentUnit>(t[15].cast<int>());
  m.unitDetected = t[16].cast<bool>();
  m.unitSure = t[17].cast<bool>();
  if (!t[18].is_none()) m.likelyUnit = static_cast<CurrentUnit>(t[18].cast<int>());
  if (!t[19].is_none()) m.area = t[19].cast<double>();
  m.runCount = t[20].cast<std::size_t>();
  m.run = t[21].cast<std::size_t>();
  m.runsAreSweeps = t[22].cast<bool>();
  // Each element of the sweeps list is decoded like the points, in order.
  for (const py::handle sweep : t[23]) m.sweeps.push_back(PointsOfBytes(sweep));
  m.warnings = t[24].cast<std::vector<std::string>>();
  m.fileOrder = t[25].cast<std::vector<std::size_t>>();
  return Curve{std::move(m)};
}

}  // namespace

// Checks each keyword and fills only those given, leaving the rest unset for the reader to tell
// from the file. A wrong type raises TypeError, and a wrong value raises ValueError.
CurveReadOptions CurveOptions(const CurveKeywords& k) {
  CurveReadOptions options;
  options.voltageColumn = OptionalText(k.voltageColumn, "voltage_column");
  options.currentColumn = OptionalText(k.currentColumn, "current_column");
  if (k.milliamperes) options.unit = CurrentUnit::Milliampere;
  if (const auto named = OptionalText(k.unit, "unit")) {
    const std::optional<CurrentUnit> unit = CurrentUnitNamed(*named);
    if (!unit) throw py::value_error("unit: '" + *named + "' is none of A, mA, A/cm2 and mA/cm2");
    // mA=True with unit "mA" agrees and passes; with any other unit both would name the current's
    // unit, so the pair is refused.
    if (k.milliamperes && *unit != CurrentUnit::Milliampere) {
      throw py::value_error("mA and unit " + *named + " contradict each other");
    }
    options.unit = unit;
  }
  if (const auto named = OptionalText(k.separator, "separator")) {
    options.separator = FieldSeparatorNamed(*named);
    if (!options.separator) {
      throw py::value_error("separator: '" + *named + "' is none of , ; tab and blanks");
    }
  }
  if (const auto named = OptionalText(k.decimalSeparator, "decimal_separator")) {
    if (*named != "." && *named != ",") {
      throw py::value_error("decimal_separator: '" + *named + "' is neither . nor ,");
    }
    // An unset separator counts as a comma here. So decimal_separator="," alone is refused, while
    // with separator=";" it passes.
    if (*named == "," &&
        options.separator.value_or(FieldSeparator::Comma) == FieldSeparator::Comma) {
      throw py::value_error("decimal_separator , needs another separator than ,");
    }
    options.decimalSeparator = (*named)[0];
  }
  if (const auto named = OptionalText(k.sign, "sign")) {
    if (*named == "load") {
      options.sign = CurrentSign::Load;
    } else if (*named == "generator") {
      options.sign = CurrentSign::Generator;
    } else {
      throw py::value_error("sign: '" + *named + "' is neither generator nor load");
    }
  }
  if (!k.run.is_none()) {
    // bool is a subclass of int in Python, so True is excluded explicitly rather than taken as run
    // 1.
    if (!py::isinstance<py::int_>(k.run) || py::isinstance<py::bool_>(k.run)) {
      throw py::type_error("run must be an int or None");
    }
    // Read as a signed number so that 0 and negatives reach the check. run=3 becomes options.run
    // 3, counted from 1 as the reader counts.
    const long long run = k.run.cast<long long>();
    if (run < 1) throw py::value_error("run must be 1 or more");
    options.run = static_cast<std::size_t>(run);
  }
  if (!k.area.is_none()) {
    const double area = NumberArgument(k.area, "S");
    // The negated comparison also rejects NaN, and isfinite rejects infinity: S=0.5 passes, while
    // S=0, S=-1 and S=nan fail.
    if (!(area > 0) || !std::isfinite(area))
      throw py::value_error("S: the area must be above 0 cm²");
    options.area = area;
  }
  if (!k.dark.is_none()) {
    // Only True or False are taken; 1 or 0 raise TypeError.
    if (!py::isinstance<py::bool_>(k.dark))
      throw py::type_error("dark must be True, False or None");
    options.dark = k.dark.cast<bool>();
  }
  return options;
}

// The name is decoded while the GIL is held; only the file read runs without it. An exception from
// the reader propagates after the guard has reacquired the GIL.
MeasuredCurve ReadCurveFile(py::handle path, const CurveReadOptions& options) {
  if (!py::isinstance<py::str>(path) && !py::hasattr(path, "__fspath__")) {
    throw py::type_error("path must be a str or os.PathLike");
  }
  const std::string name = py::module_::import("os").attr("fsdecode")(path).cast<std::string>();
  py::gil_scoped_release release;
  return ReadMeasuredCurve(name, options);
}

MeasuredCurve CurveOfArrays(py::handle V, py::handle I, const CurveReadOptions& options) {
  const py::module_ numpy = py::module_::import("numpy");
  py::array_t<double> voltages, currents;
  try {
    voltages = py::array_t<double>(numpy.attr("asarray")(V, "float64"));
    currents = py::array_t<double>(numpy.attr("asarray")(I, "float64"));
  } catch (py::error_already_set&) {
    throw py::type_error("V and I must be arrays of numbers");
  }
  if (voltages.ndim() != 1 || currents.ndim() != 1 || voltages.size() != currents.size()) {
    throw py::value_error("V and I must be one-dimensional arrays of the same length");
  }
  std::string text;
  {
    // Two columns of shortest round-trip texts, which read back as the same doubles: the
    // reader's every rule (order, sign, the fewest points, what is no number) holds for
    // arrays as for files.
    const auto v = voltages.unchecked<1>();
    const auto i = currents.unchecked<1>();
    // Reserves about 48 characters per row; longer rows simply grow the string.
    text.reserve(static_cast<std::size_t>(v.shape(0)) * 48);
    for (py::ssize_t k = 0; k < v.shape(0); ++k) {
      text += FormatRoundTrip(v(k));
      text += ' ';
      text += FormatRoundTrip(i(k));
      text += '\n';
    }
  }
  // The text is complete before the GIL is released, since building it reads the NumPy arrays. The
  // reader parses it with "the arrays" as the name in its messages and warnings.
  py::gil_scoped_release release;
  std::istringstream in(std::move(text));
  return ReadMeasuredCurve(in, "the arrays", options);
}

void AddCurve(py::module_& m) {
  py::class_<Curve>(m, "Curve", "A measured I-V curve (solar_iv.read_curve).")
      .def_property_readonly(
          "V", [](const Curve& c) { return Column(c.curve, true); }, "Voltages [V], ascending.")
      .def_property_readonly(
          "I", [](const Curve& c) { return Column(c.curve, false); },
          "Currents [A] in this program's sign: negative where the cell delivers power.")
      .def_property_readonly(
          "file_order",
          [](const Curve& c) {
            // Copies fileOrder into an array of Py_ssize_t, so the indices suit NumPy indexing
            // such as argsort.
            py::array_t<py::ssize_t> order(static_cast<py::ssize_t>(c.curve.fileOrder.size()));
            auto out = order.mutable_unchecked<1>();
            for (std::size_t i = 0; i < c.curve.fileOrder.size(); ++i)
              out[static_cast<py::ssize_t>(i)] = static_cast<py::ssize_t>(c.curve.fileOrder[i]);
            return order;
          },
          "Each point's place (from 0) among the points read in file order: V[k] is the file's "
          "file_order[k]-th point, so that V[argsort(file_order)] is the file's order.")
      .def_property_readonly(
          "sign",
          [](const Curve& c) { return c.curve.sign == CurrentSign::Load ? "load" : "generator"; },
          "How the file counted its current: \"load\" or \"generator\".")
      .def_property_readonly(
          "sign_detected", [](const Curve& c) { return c.curve.signDetected; },
          "Whether the sign was told by the data rather than given.")
      .def_property_readonly(
          "sign_sure", [](const Curve& c) { return c.curve.signSure; },
          "False where the data barely tell the sign.")
      .def_property_readonly(
          "dark", [](const Curve& c) { return c.curve.dark; },
          "Whether no point delivers power: a dark curve, whose photocurrent is 0.")
      .def_property_readonly(
          "dark_detected", [](const Curve& c) { return c.curve.darkDetected; },
          "Whether dark was told by the data rather than given.")
      .def_property_readonly(
          "unit", [](const Curve& c) { return std::string(CurrentUnitName(c.curve.unit)); },
          "The current column's unit as read: A, mA, A/cm2 or mA/cm2.")
      .def_property_readonly(
          "run", [](const Curve& c) { return c.curve.run; },
          "Which run or sweep of the file the points are, from 1.")
      .def_property_readonly(
          "run_count", [](const Curve& c) { return c.curve.runCount; },
          "How many runs or sweeps the file holds.")
      .def_property_readonly(
          "columns", [](const Curve& c) { return c.curve.columns; },
          "The header's column names, empty without a header.")
      .def_property_readonly(
          "warnings", [](const Curve& c) { return c.curve.warnings; },
          "The reader's warnings, each a sentence naming the file.")
      .def_property_readonly(
          "file", [](const Curve& c) { return c.curve.file; }, "The name it was read from.")
      .def("__len__", [](const Curve& c) { return c.curve.points.size(); })
      .def(py::pickle([](const Curve& c) { return CurveState(c); },
                      [](const py::tuple& state) { return CurveOfState(state); }))
      .def("__copy__", [](const Curve& c) { return c; })
      .def(
          "__deepcopy__", [](const Curve& c, py::handle) { return c; }, py::arg("memo"))
      .def(
          "__eq__",
          [](const Curve& a, py::handle b) -> py::object {
            // A right operand that is not a Curve returns NotImplemented, so Python can try the
            // other side's __eq__ or fall back to identity.
            if (!py::isinstance<Curve>(b))
              return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            // Compares the full pickled states, so every field must match, warnings and file name
            // included. Points compare by their bytes: identical NaNs are equal, while 0.0 and
            // -0.0 are not.
            return py::bool_(CurveState(a).equal(CurveState(b.cast<const Curve&>())));
          },
          py::is_operator())
      .def("__repr__", [](const Curve& c) {
        // Shows the source name and the point count, for example "<solar_iv.Curve data.csv, 120
        // points>".
        return "<solar_iv.Curve " + c.curve.file + ", " + std::to_string(c.curve.points.size()) +
               " points>";
      });

  m.def(
      "read_curve",
      [](py::handle path, py::handle voltageColumn, py::handle currentColumn, bool milliamperes,
         py::handle sign, py::handle run, py::handle S, py::handle dark, py::handle unit,
         py::handle separator, py::handle decimalSeparator) {
        // Aggregate initialisation is positional, so these handles must stay in CurveKeywords's
        // declared field order.
        const CurveKeywords keywords{
            voltageColumn, currentColumn, milliamperes,    sign, run, S, dark,
            unit,          separator,     decimalSeparator};
        // The options are checked before the path is looked at, so a bad keyword raises without
        // opening anything.
        return Curve{ReadCurveFile(path, CurveOptions(keywords))};
      },
      kReadDoc, py::arg("path"), py::kw_only(), py::arg("voltage_column") = py::none(),
      py::arg("current_column") = py::none(), py::arg("mA") = false, py::arg("sign") = py::none(),
      py::arg("run") = py::none(), py::arg("S") = py::none(), py::arg("dark") = py::none(),
      py::arg("unit") = py::none(), py::arg("separator") = py::none(),
      py::arg("decimal_separator") = py::none());
}

}  // namespace solar::python
