#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/cell_model.h"
#include "core/exact_point.h"
#include "core/model_constants.h"
#include "core/model_root.h"
#include "core/run_settings.h"
#include "python/kept_math_report.h"
#include "python/module_parts.h"

namespace py = pybind11;

namespace solar::python {
namespace {

// The arguments in the order of one point's values: V, then S, Jo, Jph, Rs, Rsh, n, T.
constexpr std::array<const char*, 8> kNames{"V", "S", "Jo", "Jph", "Rs", "Rsh", "n", "T"};

// A voltage nearer than this to the one before (same parameters) starts Newton from that
// point's root and slope; farther off the closed form starts it. A sweep's step is far
// below it, and a start from this far still ends in a few steps.
constexpr double kNearVoltage = 0.01;  // [V]

/// One argument over the broadcast shape: a value for every point, or one for all.
struct Operand {
  py::array_t<double, py::array::c_style> held;  // what `values` points into
  const double* values = nullptr;                // nullptr for a single value
  double single = 0;
  double At(std::size_t i) const { return values != nullptr ? values[i] : single; }
};

py::array_t<double> AsDoubles(py::handle value, const char* name) {
  const std::string problem = std::string(name) + " must be a number or an array of numbers";
  if (value.is_none() || py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value)) {
    throw py::type_error(problem);
  }
  try {
    return py::array_t<double>(py::module_::import("numpy").attr("asarray")(value, "float64"));
  } catch (py::error_already_set&) {
    throw py::type_error(problem);
  }
}

const char* const kDoc = R"(The exact single-diode current [A] at the voltages V [V].

The root of I = Io*(exp((V - I*Rs)/(n*k*T/q)) - 1) + (V - I*Rs)/Rsh - Jph*S with Io = Jo*S, in
this program's sign (negative where the cell delivers power), as the exact solver
(solver="exact") finds it: in double precision, within an ulp of the root. V is any
array-like; S [cm2], Jo [A/cm2], Jph [A/cm2], Rs [ohm], Rsh [ohm], n and T [K] are numbers or
arrays that broadcast with V. si_constants takes the exact SI k and q.

Raises ModelError where the model faults or a voltage has no operating point (the window's
message), ValueError for an n or T outside its rule. The interpreter's lock is released
while it computes, so threads run in parallel.)";

}  // namespace

void AddExactCurrent(py::module_& m) {
  m.def(
      "exact_current",
      [](py::handle V, py::handle S, py::handle Jo, py::handle Jph, py::handle Rs, py::handle Rsh,
         py::handle n, py::handle T, bool siConstants) {
        const std::array<py::handle, 8> given{V, S, Jo, Jph, Rs, Rsh, n, T};
        std::array<py::array_t<double>, 8> arrays;
        py::list shapes;
        for (std::size_t k = 0; k < given.size(); ++k) {
          arrays[k] = AsDoubles(given[k], kNames[k]);
          shapes.append(arrays[k].attr("shape"));
        }
        const py::module_ numpy = py::module_::import("numpy");
        py::object shape;
        try {
          shape = numpy.attr("broadcast_shapes")(*shapes);
        } catch (py::error_already_set&) {
          throw py::value_error("the parameters' shapes do not broadcast with V's");
        }
        std::array<Operand, 8> operands;
        for (std::size_t k = 0; k < arrays.size(); ++k) {
          if (arrays[k].size() == 1 && k != 0) {
            operands[k].single = *arrays[k].data();
          } else {
            operands[k].held = py::array_t<double, py::array::c_style>::ensure(
                numpy.attr("broadcast_to")(arrays[k], shape));
            operands[k].values = operands[k].held.data();
          }
        }
        py::array_t<double> current(shape.cast<std::vector<py::ssize_t>>());
        double* out = current.mutable_data();
        const std::size_t points = static_cast<std::size_t>(current.size());
        std::string report;
        {
          py::gil_scoped_release release;
          KeptMathReport kept;
          std::array<double, 7> previous{};
          std::optional<CellModel> model;
          std::optional<ModelRoot> equation;
          std::optional<ModelRoot::Root> last;
          double lastV = 0;
          std::uint64_t evaluations = 0;
          try {
            for (std::size_t i = 0; i < points; ++i) {
              std::array<double, 7> values;
              for (std::size_t k = 0; k < values.size(); ++k) values[k] = operands[k + 1].At(i);
              const double v = operands[0].At(i);
              // NaN parameters never compare equal: each such point builds its own model.
              if (!model || values != previous) {
                RunSettings settings;
                settings.constants.n = values[5];
                settings.constants.T = values[6];
                if (siConstants) settings.constants = WithExactSiValues(settings.constants);
                CheckRunSettings(settings);
                model.emplace(CellParameters{values[0], values[1], values[2], values[3], values[4]},
                              settings.constants);
                CheckExactModel(*model, v, evaluations);
                equation.emplace(*model);
                last.reset();
                previous = values;
              }
              std::optional<double> start;
              if (last && std::fabs(v - lastV) <= kNearVoltage) {
                const double predicted = last->I + (v - lastV) * last->slope;
                if (std::isfinite(predicted)) start = predicted;
              }
              std::optional<ModelRoot::Root> root;
              if (equation->HasOneRoot(v)) root = equation->Solve(v, start, evaluations);
              out[i] = AcceptedExactRoot(*model, v, root, evaluations);
              last = root;
              lastV = v;
            }
          } catch (...) {
            report = kept.kept;
            py::gil_scoped_acquire acquire;
            WarnOfReport(report);
            throw;
          }
          report = kept.kept;
        }
        WarnOfReport(report);
        if (current.ndim() == 0) return py::object(py::float_(out[0]));
        return py::object(current);
      },
      kDoc, py::arg("V"), py::arg("S"), py::arg("Jo"), py::arg("Jph"), py::arg("Rs"),
      py::arg("Rsh"), py::kw_only(), py::arg("n") = 1.5, py::arg("T") = 300,
      py::arg("si_constants") = false);
}

}  // namespace solar::python
