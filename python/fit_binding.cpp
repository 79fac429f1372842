#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "batch/double_diode_report.h"
#include "batch/fit_one_file.h"
#include "batch/fit_record.h"
#include "batch/result_columns.h"
#include "fit/double_diode_fit.h"
#include "fit/model_comparison.h"
#include "measure/round_trip_number.h"
#include "python/measured_curve_object.h"
#include "python/module_parts.h"
#include "python/parameter_text.h"
#include "python/run_result.h"

namespace py = pybind11;

namespace solar::python {
namespace {

// A parameter at its infinite bound reports infinity, whatever q.value holds. The bound becomes
// "zero", "infinity" or None, and the std error becomes None where the fit gave none.
py::tuple ParameterOf(const FittedParameter& q, const std::string& text) {
  const double value =
      q.bound == FitBound::Infinity ? std::numeric_limits<double>::infinity() : q.value;
  py::object stdError = py::none();
  if (q.stdError) stdError = py::float_(*q.stdError);
  py::object bound = py::none();
  if (q.bound == FitBound::Zero) bound = py::str("zero");
  if (q.bound == FitBound::Infinity) bound = py::str("infinity");
  return py::make_tuple(value, stdError, bound, q.fixed, text);
}

// Dereferences r.fit and r.texts unchecked, so the record must come from a successful fit; each
// value is paired with its text under the same key.
py::dict Parameters(const FitRecord& r) {
  const CellFit& c = *r.fit;
  const FittedCellTexts& t = *r.texts;
  py::dict d;
  d["S"] = ParameterOf(c.S, t.S);
  d["Jo"] = ParameterOf(c.Jo, t.Jo);
  d["Jph"] = ParameterOf(c.Jph, t.Jph);
  d["Rs"] = ParameterOf(c.Rs, t.Rs);
  d["Rsh"] = ParameterOf(c.Rsh, t.Rsh);
  d["n"] = ParameterOf(c.n, t.n);
  return d;
}

// Each entry of kResultColumns picks one field through a member pointer, so the dict's keys follow
// that table; a record without values gives None.
py::object Values(const FitRecord& r) {
  if (!r.values) return py::none();
  py::dict d;
  for (const ResultColumn& column : kResultColumns) {
    d[py::str(std::string(column.name))] = (*r.values).*column.value;
  }
  return d;
}

// Uses the same table as Values, but through each column's text member; a record without results
// gives None.
py::object Texts(const FitRecord& r) {
  if (!r.results) return py::none();
  py::dict d;
  for (const ResultColumn& column : kResultColumns) {
    d[py::str(std::string(column.name))] = (*r.results).*column.text;
  }
  return d;
}

// An empty text, meaning no error was recorded, reaches Python as None rather than "".
py::object TextOrNone(const std::string& text) {
  if (text.empty()) return py::none();
  return py::str(text);
}

// Copies into a new one-dimensional numpy array of the same length; an empty vector gives an empty
// array.
py::array_t<double> Doubles(const std::vector<double>& values) {
  py::array_t<double> a(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), a.mutable_data());
  return a;
}

/// The double-diode fit beside the single one: its parameters (texts as round-trip
/// numbers), its residuals and the two models' comparison.
py::dict DoubleState(const DoubleDiodeFit& f) {
  py::dict parameters;
  const std::pair<const char*, const FittedParameter*> all[] = {
      {"S", &f.S},     {"Jo", &f.Jo}, {"Jph", &f.Jph}, {"Rs", &f.Rs},
      {"Rsh", &f.Rsh}, {"n", &f.n},   {"Jo2", &f.Jo2}, {"n2", &f.n2}};
  // These texts come from FormatRoundTrip of the value, not from the file. The infinity
  // substitution comes first, so a parameter at its infinite bound gets the text of infinity.
  for (const auto& [name, q] : all) {
    const double value =
        q->bound == FitBound::Infinity ? std::numeric_limits<double>::infinity() : q->value;
    parameters[name] = ParameterOf(*q, FormatRoundTrip(value));
  }
  py::dict d;
  d["parameters"] = parameters;
  d["rmse"] = f.rmse;
  d["max_residual"] = f.maxResidual.I;
  d["max_residual_V"] = f.maxResidual.V;
  d["residuals"] = Doubles(f.residuals);
  d["Jo2_undetermined"] = f.Jo2Undetermined;
  d["iterations"] = f.iterations;
  d["warnings"] = f.warnings;
  const ModelComparison& c = f.comparison;
  py::dict comparison;
  comparison["points"] = c.points;
  comparison["single_parameters"] = c.singleParameters;
  comparison["double_parameters"] = c.doubleParameters;
  comparison["rmse_single"] = c.rmseSingle;
  comparison["rmse_double"] = c.rmseDouble;
  comparison["aic_single"] = c.aicSingle;
  comparison["aic_double"] = c.aicDouble;
  comparison["bic_single"] = c.bicSingle;
  comparison["bic_double"] = c.bicDouble;
  comparison["F"] = c.F;
  comparison["p"] = c.p;
  comparison["justified"] = c.justified;
  comparison["sentence"] = c.sentence;
  d["model_comparison"] = comparison;
  return d;
}

/// What solar_iv.Fit holds of a fit: plain values, so that it pickles and compares.
py::dict FitState(const FitRecord& r, const MeasuredCurve& curve,
                  const std::vector<double>& residuals) {
  const CellFit& c = *r.fit;
  py::dict d;
  d["file"] = r.file;
  d["rmse"] = c.rmse;
  d["max_residual"] = c.maxResidual.I;
  d["max_residual_V"] = c.maxResidual.V;
  d["parameters"] = Parameters(r);
  std::vector<double> V, I;
  for (const IvPoint& p : curve.points) {
    V.push_back(p.V);
    I.push_back(p.I);
  }
  d["V"] = Doubles(V);
  d["I"] = Doubles(I);
  d["residuals"] = Doubles(residuals);
  // The reader's voltage order back to the file's, where it knows the file's.
  if (curve.fileOrder.size() == curve.points.size()) {
    // Each fileOrder index is copied into an ssize_t array that numpy can index with; when the
    // sizes differ, file_order is None.
    py::array_t<py::ssize_t> order(static_cast<py::ssize_t>(curve.fileOrder.size()));
    auto out = order.mutable_unchecked<1>();
    for (std::size_t i = 0; i < curve.fileOrder.size(); ++i)
      out[static_cast<py::ssize_t>(i)] = static_cast<py::ssize_t>(curve.fileOrder[i]);
    d["file_order"] = order;
  } else {
    d["file_order"] = py::none();
  }
  d["values"] = Values(r);
  d["figure_texts"] = Texts(r);
  d["figures_error"] = TextOrNone(r.figuresError);
  d["dark"] = c.dark;
  d["loss"] = std::string(LossName(c.loss));
  d["robust_sigma"] = c.robustSigma;
  py::list outliers;
  for (const IvPoint& o : c.outliers) outliers.append(py::make_tuple(o.V, o.I));
  d["outliers"] = outliers;
  // A dark fit has no command; otherwise the command is rebuilt from the fitted texts and the
  // run's settings.
  d["command"] = c.dark ? py::object(py::none())
                        : py::object(py::str(FittedCellCommand(*r.texts, r.settings)));
  d["warnings"] = r.warnings;
  d["iterations"] = c.iterations;
  d["evaluations"] = c.evaluations;
  d["error"] = TextOrNone(r.error);
  // The JSON line of the fit, extended with the double-diode part when a double fit was made.
  d["record"] =
      r.doubleFit ? WithDoubleDiodeJson(FitJsonLine(r), *r.doubleFit, false) : FitJsonLine(r);
  const FittedCellTexts& t = *r.texts;
  d["cell"] = py::make_tuple(t.S, t.Jo, t.Jph, t.Rs, t.Rsh);
  d["settings"] = SettingsDict(r.settings);
  d["constants"] =
      py::make_tuple(r.settings.constants.T, r.settings.constants.k, r.settings.constants.q);
  // An unset cell count is reported as 1.
  d["cells"] = c.cells.value_or(1);
  d["double"] = r.doubleFit ? py::object(DoubleState(*r.doubleFit)) : py::object(py::none());
  return d;
}

/// The loss the fit's keyword names, as --loss takes it.
FitLoss LossArgument(const std::string& name) {
  // Compares the name against LossName of each of the four losses, so only those spellings are
  // accepted.
  for (const FitLoss loss : {FitLoss::Linear, FitLoss::SoftL1, FitLoss::Cauchy, FitLoss::Huber}) {
    if (name == LossName(loss)) return loss;
  }
  throw py::value_error("loss: '" + name + "' is none of linear, soft-l1, cauchy and huber");
}

}  // namespace

void AddFit(py::module_& m) {
  m.def(
      "fit",
      [](py::handle curve, py::handle I, py::handle S, py::handle T, py::handle n, bool siConstants,
         py::handle voltageColumn, py::handle currentColumn, bool milliamperes, py::handle sign,
         py::handle run, py::handle unit, py::handle separator, py::handle decimalSeparator,
         py::handle dark, const std::string& loss, const std::string& model, py::handle n2,
         py::handle cells) {
        const CurveKeywords keywords{
            voltageColumn, currentColumn, milliamperes,    sign, run, S, dark,
            unit,          separator,     decimalSeparator};
        const CurveReadOptions options = CurveOptions(keywords);
        FitJob job;
        job.read = options;
        job.keepResiduals = true;
        // !(S > 0) also rejects NaN, which fails every comparison; isfinite rejects infinity.
        job.fit.S = NumberArgument(S, "S");
        if (!(job.fit.S > 0) || !std::isfinite(job.fit.S)) {
          throw py::value_error("S: the area must be above 0 cm²");
        }
        job.base.constants.T = NumberArgument(T, "T");
        // A given n is both the run's constant and the fit's fixed value; None leaves n to be
        // fitted.
        if (!n.is_none()) {
          job.base.constants.n = NumberArgument(n, "n");
          job.fit.fixedN = job.base.constants.n;
        }
        // The SI values are applied after T and n are set and before CheckRunSettings, so the
        // check sees the constants the fit will use.
        if (siConstants) job.base.constants = WithExactSiValues(job.base.constants);
        CheckRunSettings(job.base);
        job.fit.constants = job.base.constants;
        job.fit.loss = LossArgument(loss);
        if (!cells.is_none()) {
          // bool is refused explicitly because Python's bool is a subclass of int, and True would
          // otherwise pass as 1 cell.
          if (!py::isinstance<py::int_>(cells) || py::isinstance<py::bool_>(cells)) {
            throw py::type_error("cells must be an int or None");
          }
          const long long count = cells.cast<long long>();
          // Rejects zero and negative counts before the cast to size_t, where they would wrap to
          // huge values.
          if (count < 1) throw py::value_error("cells must be 1 or more");
          job.fit.cells = static_cast<std::size_t>(count);
        }
        if (model == "double") {
          // The loss was parsed above, so an unknown loss name fails before this combination
          // check.
          if (job.fit.loss != FitLoss::Linear) {
            throw py::value_error("the double-diode fit takes the linear loss only");
          }
          DoubleDiodeOptions second;
          second.n2 = std::nullopt;  // None: fitted
          if (!n2.is_none()) {
            second.n2 = NumberArgument(n2, "n2");
            // NaN fails !(n2 > 0) as it does for S; a given n2 is held fixed, while None leaves it
            // to the fit.
            if (!(*second.n2 > 0) || !std::isfinite(*second.n2)) {
              throw py::value_error("n2 must be a finite number above 0, or None to fit it");
            }
          }
          job.secondDiode = second;
        } else if (model != "single") {
          throw py::value_error("model: '" + model + "' is neither single nor double");
        }

        MeasuredCurve measured;
        if (py::isinstance<Curve>(curve)) {
          if (!I.is_none()) throw py::type_error("I goes with V arrays, not with a Curve");
          measured = curve.cast<const Curve&>().curve;
          // A curve read already: dark is the fit's to decide, as --dark decides it for a file.
          if (options.dark) {
            measured.dark = *options.dark;
            measured.darkDetected = false;
          }
        } else if (!I.is_none()) {
          measured = CurveOfArrays(curve, I, options);
        } else if (py::isinstance<py::str>(curve) || py::hasattr(curve, "__fspath__")) {
          measured = ReadCurveFile(curve, options);
        } else {
          throw py::type_error("fit takes a Curve, a path, or V and I arrays");
        }
        FitRecord record;
        {
          // Only the fit itself runs without the lock; measured and job are plain C++ values by
          // now.
          py::gil_scoped_release release;
          FileOutcome outcome = FitCurve(measured, job);
          record = std::move(outcome.record);
        }
        // A failed fit has no fit in its record; its error text becomes the FitError's message.
        if (!record.fit) throw FitError(record.error);
        // The residuals are moved out and passed to FitState separately, leaving the record's
        // vector empty.
        std::vector<double> residuals = std::move(record.fit->residuals);
        record.fit->residuals.clear();
        return FitState(record, measured, residuals);
      },
      "The fit of a curve, as a dict that solar_iv.Fit wraps.", py::arg("curve"), py::arg("I"),
      py::arg("S"), py::arg("T"), py::arg("n"), py::arg("si_constants"), py::arg("voltage_column"),
      py::arg("current_column"), py::arg("mA"), py::arg("sign"), py::arg("run"), py::arg("unit"),
      py::arg("separator"), py::arg("decimal_separator"), py::arg("dark"), py::arg("loss"),
      py::arg("model"), py::arg("n2"), py::arg("cells"));
}

}  // namespace solar::python
