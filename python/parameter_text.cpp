/*
 * Turns Python arguments into the texts and numbers the run's settings take. ParameterText keeps a
 * str as given, an int as its decimal text and any other number as the repr of its float.
 * NumberArgument converts number-like objects to double. SettingsArguments builds a checked
 * RunSettings from keywords, naming the bad argument in each TypeError or ValueError. IsNumber
 * decides what counts as a number for all of them.
 */
#include "python/parameter_text.h"

#include <string>

#include "core/model_constants.h"
#include "measure/model_name.h"
#include "measure/solver_name.h"

namespace py = pybind11;

namespace solar::python {
namespace {

// bool is refused although it subclasses int; any object with __float__ counts, such as a numpy
// scalar.
bool IsNumber(py::handle value) {
  return !py::isinstance<py::bool_>(value) &&
         (py::isinstance<py::float_>(value) || py::isinstance<py::int_>(value) ||
          py::hasattr(value, "__float__"));
}

}  // namespace

std::string ParameterText(py::handle value, const char* name) {
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  // An int keeps its exact decimal text and is not rounded through a double, so 10**20 stays
  // "100000000000000000000".
  if (py::isinstance<py::int_>(value) && !py::isinstance<py::bool_>(value)) {
    return py::str(value).cast<std::string>();
  }
  if (IsNumber(value) && !py::isinstance<py::bytes>(value)) {
    // repr of a float is its shortest round-trip text, as FormatRoundTrip writes it
    // (digits and exponent aside from their spelling), so the two read as the same double.
    return py::repr(py::float_(py::reinterpret_borrow<py::object>(value))).cast<std::string>();
  }
  throw py::type_error(std::string(name) + " must be a number or its text, not " +
                       py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
}

// Converts with float(); str and bytes are refused even where they pass IsNumber.
double NumberArgument(py::handle value, const char* name) {
  if (IsNumber(value) && !py::isinstance<py::str>(value) && !py::isinstance<py::bytes>(value)) {
    return py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
  }
  throw py::type_error(std::string(name) + " must be a number, not " +
                       py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
}

RunSettings SettingsArguments(py::handle n, py::handle T, py::handle Pin, py::handle sweep,
                              bool siConstants, const std::string& solver, const std::string& model,
                              py::handle Jo2, py::handle n2) {
  RunSettings settings;
  settings.constants.n = NumberArgument(n, "n");
  settings.constants.T = NumberArgument(T, "T");
  settings.constants.Pin = NumberArgument(Pin, "Pin");
  // Applied before the sweep and the model are read, so CheckRunSettings at the end sees the
  // constants the run will use.
  if (siConstants) settings.constants = WithExactSiValues(settings.constants);
  // A str is refused although it is a sequence; the sequence must hold exactly three items.
  if (!py::isinstance<py::sequence>(sweep) || py::isinstance<py::str>(sweep) ||
      py::len(sweep) != 3) {
    throw py::type_error("sweep must be a sequence (FROM, TO, STEP) of three numbers [V]");
  }
  const py::sequence range = py::reinterpret_borrow<py::sequence>(sweep);
  settings.sweep.start = NumberArgument(range[0], "sweep FROM");
  settings.sweep.end = NumberArgument(range[1], "sweep TO");
  settings.sweep.step = NumberArgument(range[2], "sweep STEP");
  const std::optional<Solver> named = SolverNamed(solver);
  if (!named) throw py::value_error("solver: '" + solver + "' is neither exact nor stepping");
  settings.solver = *named;
  const std::optional<DiodeModel> diodes = ModelNamed(model);
  if (!diodes) throw py::value_error("model: '" + model + "' is neither single nor double");
  settings.model = *diodes;
  settings.secondDiode.Jo2 = NumberArgument(Jo2, "Jo2");
  settings.secondDiode.n2 = NumberArgument(n2, "n2");
  // The single-diode model accepts only a SecondDiode equal to the default one, so any other Jo2
  // or n2 needs model="double".
  if (settings.model == DiodeModel::Single && settings.secondDiode != SecondDiode{}) {
    throw py::value_error("Jo2 and n2 are the double-diode model's: give model=\"double\"");
  }
  // Checked only once every field is set, so the rules that tie fields together see the final
  // values.
  CheckRunSettings(settings);
  return settings;
}

}  // namespace solar::python
