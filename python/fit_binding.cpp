#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "batch/fit_one_file.h"
#include "batch/fit_record.h"
#include "batch/result_columns.h"
#include "python/measured_curve_object.h"
#include "python/module_parts.h"
#include "python/parameter_text.h"
#include "python/run_result.h"

namespace py = pybind11;

namespace solar::python {
namespace {

/// One fitted parameter, as Python sees it.
struct Parameter {
  double value = 0;
  py::object stdError = py::none();
  std::string bound;  ///< "", "zero" or "infinity"
  bool fixed = false;
  std::string text;  ///< as the window's field and the command take it
};

struct Fit {
  FitRecord record;
  std::vector<double> residuals;
};

Parameter ParameterOf(const FittedParameter& q, const std::string& text) {
  Parameter p;
  p.value = q.bound == FitBound::Infinity ? std::numeric_limits<double>::infinity() : q.value;
  if (q.stdError) p.stdError = py::float_(*q.stdError);
  p.bound = q.bound == FitBound::Zero ? "zero" : q.bound == FitBound::Infinity ? "infinity" : "";
  p.fixed = q.fixed;
  p.text = text;
  return p;
}

py::dict Parameters(const Fit& f) {
  const CellFit& c = *f.record.fit;
  const FittedCellTexts& t = *f.record.texts;
  py::dict d;
  d["S"] = ParameterOf(c.S, t.S);
  d["Jo"] = ParameterOf(c.Jo, t.Jo);
  d["Jph"] = ParameterOf(c.Jph, t.Jph);
  d["Rs"] = ParameterOf(c.Rs, t.Rs);
  d["Rsh"] = ParameterOf(c.Rsh, t.Rsh);
  d["n"] = ParameterOf(c.n, t.n);
  return d;
}

py::object Figures(const FitRecord& r) {
  if (!r.values) return py::none();
  py::dict d;
  for (const ResultColumn& column : kResultColumns) {
    d[py::str(std::string(column.name))] = (*r.values).*column.value;
  }
  return d;
}

/// The loss the fit's keyword names, as --loss takes it.
FitLoss LossArgument(const std::string& name) {
  for (const FitLoss loss : {FitLoss::Linear, FitLoss::SoftL1, FitLoss::Cauchy, FitLoss::Huber}) {
    if (name == LossName(loss)) return loss;
  }
  throw py::value_error("loss: '" + name + "' is none of linear, soft-l1, cauchy and huber");
}

py::list Outliers(const Fit& f) {
  py::list points;
  for (const IvPoint& o : f.record.fit->outliers) points.append(py::make_tuple(o.V, o.I));
  return points;
}

const char* const kFitDoc =
    R"(Fits the single-diode parameters to a measured curve, as solar-iv-measure --fit does.

The curve is a Curve (read_curve), a path, or V [V] and I [A] arrays (I given): arrays are
read as a file of two columns would be, with sign ("load", "generator", or told by the data
when None), mA and dark (a dark curve, whose photocurrent is 0: True, False, or told by the
data when None) as for files. S [cm2] is the cell's area, T [K] its temperature, n the
ideality factor to keep (fitted when None); si_constants takes the exact SI k and q. loss
is "linear" (least squares), or "soft-l1", "cauchy" or "huber" to let a few wild points
count less, as --loss.

Returns a Fit: rmse and max_residual [A] (max_residual_V where it lies), parameters (a dict
of S, Jo, Jph, Rs, Rsh and n to Parameter(value, std_error, bound, fixed, text), the value
inf at an infinite bound), residuals (measured - fitted current [A], in the curve's order),
figures (the fitted cell's seven values as --fit's record has them, Isc in mA, or None with
the reason in figures_error: a dark curve, or a fitted cell no run could form them for),
dark (fitted as a dark curve: Jph held at 0), loss, robust_sigma [A], outliers ((V [V],
residual [A]) of each point beyond 5 robust sigma), command (the command line that runs the
fitted cell; None for a dark curve), warnings, iterations, evaluations, error (what ended
the work after the fit, or None), to_dict() (the record of --fit --format json) and run()
(the fitted cell's Run; a dark curve's raises FitError).

Raises CurveError for a curve that cannot be read, FitError for one that cannot be fitted,
with the command's messages. The interpreter's lock is released while it fits.)";

}  // namespace

void AddFit(py::module_& m) {
  py::class_<Parameter>(m, "Parameter",
                        "A fitted parameter: value, std_error, bound, fixed and text.")
      .def_readonly("value", &Parameter::value, "The value; inf at an infinite bound.")
      .def_readonly("std_error", &Parameter::stdError,
                    "One standard error, or None where the data cannot tell it.")
      .def_property_readonly(
          "bound",
          [](const Parameter& p) -> py::object {
            if (p.bound.empty()) return py::none();
            return py::str(p.bound);
          },
          "None, or the bound it lies at: \"zero\" (Rs) or \"infinity\" (Rsh).")
      .def_readonly("fixed", &Parameter::fixed, "Whether it was given, not fitted.")
      .def_readonly("text", &Parameter::text, "Its text, as the window's field takes it.")
      .def("__iter__",
           [](const Parameter& p) {
             return py::iter(py::make_tuple(
                 p.value, p.stdError, p.bound.empty() ? py::object(py::none()) : py::str(p.bound),
                 p.fixed, p.text));
           })
      .def("__repr__", [](const Parameter& p) {
        return "Parameter(value=" + py::repr(py::float_(p.value)).cast<std::string>() +
               ", std_error=" + py::repr(p.stdError).cast<std::string>() +
               ", bound=" + (p.bound.empty() ? "None" : "'" + p.bound + "'") +
               ", fixed=" + (p.fixed ? "True" : "False") + ", text='" + p.text + "')";
      });

  py::class_<Fit>(m, "Fit", "The fit of a measured curve (solar_iv.fit).")
      .def_property_readonly(
          "rmse", [](const Fit& f) { return f.record.fit->rmse; },
          "Root mean square of measured - fitted current [A].")
      .def_property_readonly(
          "max_residual", [](const Fit& f) { return f.record.fit->maxResidual.I; },
          "The largest |measured - fitted| current's residual [A].")
      .def_property_readonly(
          "max_residual_V", [](const Fit& f) { return f.record.fit->maxResidual.V; },
          "The voltage of the largest residual [V].")
      .def_property_readonly("parameters", &Parameters, "S, Jo, Jph, Rs, Rsh and n.")
      .def_property_readonly(
          "residuals",
          [](const Fit& f) {
            py::array_t<double> r(static_cast<py::ssize_t>(f.residuals.size()));
            std::copy(f.residuals.begin(), f.residuals.end(), r.mutable_data());
            return r;
          },
          "Measured - fitted current [A] at each point, in the curve's order.")
      .def_property_readonly(
          "figures", [](const Fit& f) { return Figures(f.record); },
          "The fitted cell's seven values as --fit's record has them (Isc in mA).")
      .def_property_readonly(
          "figures_error",
          [](const Fit& f) -> py::object {
            if (f.record.figuresError.empty()) return py::none();
            return py::str(f.record.figuresError);
          },
          "Why figures is None though the fit stands, or None.")
      .def_property_readonly(
          "dark", [](const Fit& f) { return f.record.fit->dark; },
          "Whether it was fitted as a dark curve, Jph held at 0.")
      .def_property_readonly(
          "loss", [](const Fit& f) { return std::string(LossName(f.record.fit->loss)); },
          "The loss it minimised: \"linear\", \"soft-l1\", \"cauchy\" or \"huber\".")
      .def_property_readonly(
          "robust_sigma", [](const Fit& f) { return f.record.fit->robustSigma; },
          "The residuals' noise from their median absolute deviation [A].")
      .def_property_readonly("outliers", &Outliers,
                             "(V [V], residual [A]) of each point beyond 5 robust sigma.")
      .def_property_readonly(
          "command",
          [](const Fit& f) -> py::object {
            if (f.record.fit->dark) return py::none();
            return py::str(FittedCellCommand(*f.record.texts, f.record.settings));
          },
          "The batch command's line that runs the fitted cell; None for a dark curve.")
      .def_property_readonly("warnings", [](const Fit& f) { return f.record.warnings; })
      .def_property_readonly("iterations", [](const Fit& f) { return f.record.fit->iterations; })
      .def_property_readonly("evaluations", [](const Fit& f) { return f.record.fit->evaluations; })
      .def_property_readonly(
          "error",
          [](const Fit& f) -> py::object {
            if (f.record.error.empty()) return py::none();
            return py::str(f.record.error);
          },
          "What ended the work after the fit, as the record's error, or None (a curve that cannot "
          "be "
          "fitted raises FitError).")
      .def(
          "to_dict",
          [](const Fit& f) {
            return py::module_::import("json").attr("loads")(FitJsonLine(f.record));
          },
          "The record of --fit --format json.")
      .def(
          "run",
          [](const Fit& f) {
            // A dark cell delivers no power, so there is no cell to run.
            if (f.record.fit->dark) throw FitError(kDarkFigures);
            const FittedCellTexts& t = *f.record.texts;
            return RunObject(RunCell({t.S, t.Jo, t.Jph, t.Rs, t.Rsh}, f.record.settings));
          },
          "The fitted cell's Run, with the settings --fit runs it with.")
      .def("__repr__", [](const Fit& f) {
        return "<solar_iv.Fit of " + f.record.file + ": rmse " +
               py::repr(py::float_(f.record.fit->rmse)).cast<std::string>() + " A>";
      });

  m.def(
      "fit",
      [](py::handle curve, py::handle I, py::handle S, py::handle T, py::handle n, bool siConstants,
         py::handle sign, bool milliamperes, py::handle dark, const std::string& loss) {
        const CurveKeywords keywords{py::none(), py::none(), milliamperes, sign,       py::none(),
                                     S,          dark,       py::none(),   py::none(), py::none()};
        const CurveReadOptions options = CurveOptions(keywords);
        FitJob job;
        job.read = options;
        job.keepResiduals = true;
        job.fit.S = NumberArgument(S, "S");
        if (!(job.fit.S > 0) || !std::isfinite(job.fit.S)) {
          throw py::value_error("S: the area must be above 0 cm²");
        }
        job.base.constants.T = NumberArgument(T, "T");
        if (!n.is_none()) {
          job.base.constants.n = NumberArgument(n, "n");
          job.fit.fixedN = job.base.constants.n;
        }
        if (siConstants) job.base.constants = WithExactSiValues(job.base.constants);
        CheckRunSettings(job.base);
        job.fit.constants = job.base.constants;
        job.fit.loss = LossArgument(loss);

        MeasuredCurve measured;
        if (py::isinstance<Curve>(curve)) {
          if (!I.is_none()) throw py::type_error("I goes with V arrays, not with a Curve");
          measured = curve.cast<const Curve&>().curve;
        } else if (!I.is_none()) {
          measured = CurveOfArrays(curve, I, options);
        } else if (py::isinstance<py::str>(curve) || py::hasattr(curve, "__fspath__")) {
          measured = ReadCurveFile(curve, options);
        } else {
          throw py::type_error("fit takes a Curve, a path, or V and I arrays");
        }
        Fit result;
        {
          py::gil_scoped_release release;
          FileOutcome outcome = FitCurve(std::move(measured), job);
          result.record = std::move(outcome.record);
        }
        if (!result.record.fit) throw FitError(result.record.error);
        result.residuals = std::move(result.record.fit->residuals);
        result.record.fit->residuals.clear();
        return result;
      },
      kFitDoc, py::arg("curve"), py::arg("I") = py::none(), py::kw_only(), py::arg("S") = 1.0,
      py::arg("T") = 300, py::arg("n") = py::none(), py::arg("si_constants") = false,
      py::arg("sign") = py::none(), py::arg("mA") = false, py::arg("dark") = py::none(),
      py::arg("loss") = "linear");
}

}  // namespace solar::python
