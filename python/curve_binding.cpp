#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sstream>
#include <string>

#include "curve/measured_curve_reader.h"
#include "measure/round_trip_number.h"
#include "python/measured_curve_object.h"
#include "python/module_parts.h"

namespace py = pybind11;

namespace solar::python {
namespace {

std::optional<std::string> OptionalText(py::handle value, const char* name) {
  if (value.is_none()) return std::nullopt;
  if (!py::isinstance<py::str>(value))
    throw py::type_error(std::string(name) + " must be a str or None");
  return value.cast<std::string>();
}

py::array_t<double> Column(const MeasuredCurve& c, bool voltage) {
  py::array_t<double> column(static_cast<py::ssize_t>(c.points.size()));
  double* out = column.mutable_data();
  for (std::size_t i = 0; i < c.points.size(); ++i)
    out[i] = voltage ? c.points[i].V : c.points[i].I;
  return column;
}

const char* const kReadDoc =
    R"(Reads a measured I-V curve from a file, as solar-iv-measure --fit reads it.

The file is a CSV table with a header naming a voltage and a current column, two columns of
numbers separated by blanks or tabs, or one of this program's own outputs (a listing, a
points file, the window's runs CSV). voltage_column and current_column name the header's
columns; mA=True takes the currents in mA (a header that says mA does so by itself); sign
is "load" (this program's: negative where the cell delivers power) or "generator", told by
the data when None; run picks a run of a listing or a runs CSV (from 1; the last when
None).

Returns a Curve: V [V] and I [A] sorted by voltage in this program's sign, the sign the
file was read with, whether it was told by the data, and the reader's warnings. Raises
CurveError with the command's message.)";

}  // namespace

CurveReadOptions CurveOptions(py::handle voltageColumn, py::handle currentColumn, bool milliamperes,
                              py::handle sign, py::handle run) {
  CurveReadOptions options;
  options.voltageColumn = OptionalText(voltageColumn, "voltage_column");
  options.currentColumn = OptionalText(currentColumn, "current_column");
  if (milliamperes) options.milliamperes = true;
  if (const auto named = OptionalText(sign, "sign")) {
    if (*named == "load") {
      options.sign = CurrentSign::Load;
    } else if (*named == "generator") {
      options.sign = CurrentSign::Generator;
    } else {
      throw py::value_error("sign: '" + *named + "' is neither generator nor load");
    }
  }
  if (!run.is_none()) {
    if (!py::isinstance<py::int_>(run) || py::isinstance<py::bool_>(run)) {
      throw py::type_error("run must be an int or None");
    }
    const long long k = run.cast<long long>();
    if (k < 1) throw py::value_error("run must be 1 or more");
    options.run = static_cast<std::size_t>(k);
  }
  return options;
}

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
    text.reserve(static_cast<std::size_t>(v.shape(0)) * 48);
    for (py::ssize_t k = 0; k < v.shape(0); ++k) {
      text += FormatRoundTrip(v(k));
      text += ' ';
      text += FormatRoundTrip(i(k));
      text += '\n';
    }
  }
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
          "sign",
          [](const Curve& c) { return c.curve.sign == CurrentSign::Load ? "load" : "generator"; },
          "How the file counted its current: \"load\" or \"generator\".")
      .def_property_readonly(
          "sign_detected", [](const Curve& c) { return c.curve.signDetected; },
          "Whether the sign was told by the data rather than given.")
      .def_property_readonly(
          "warnings", [](const Curve& c) { return c.curve.warnings; },
          "The reader's warnings, each a sentence naming the file.")
      .def_property_readonly(
          "file", [](const Curve& c) { return c.curve.file; }, "The name it was read from.")
      .def("__len__", [](const Curve& c) { return c.curve.points.size(); })
      .def("__repr__", [](const Curve& c) {
        return "<solar_iv.Curve " + c.curve.file + ", " + std::to_string(c.curve.points.size()) +
               " points>";
      });

  m.def(
      "read_curve",
      [](py::handle path, py::handle voltageColumn, py::handle currentColumn, bool milliamperes,
         py::handle sign, py::handle run) {
        return Curve{ReadCurveFile(
            path, CurveOptions(voltageColumn, currentColumn, milliamperes, sign, run))};
      },
      kReadDoc, py::arg("path"), py::kw_only(), py::arg("voltage_column") = py::none(),
      py::arg("current_column") = py::none(), py::arg("mA") = false, py::arg("sign") = py::none(),
      py::arg("run") = py::none());
}

}  // namespace solar::python
