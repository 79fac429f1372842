/*
 * Binds the module's "run" function. The five parameter arguments become texts and the keywords
 * become checked RunSettings, both before anything runs. RunCell then executes one MeasurementRun
 * on them with the interpreter's lock released, collecting the listed points, figures, shown texts
 * and listing into a RunResult. RunState turns that result into the dict that Python receives. Any
 * math-error report kept during the run goes to WarnOfReport with the lock held, whether the run
 * returns or throws.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <utility>

#include "batch/result_columns.h"
#include "core/delivered_power.h"
#include "measure/measurement_listing.h"
#include "measure/measurement_run.h"
#include "measure/model_name.h"
#include "measure/result_sink.h"
#include "measure/result_values.h"
#include "measure/solver_name.h"
#include "python/kept_math_report.h"
#include "python/module_parts.h"
#include "python/parameter_text.h"
#include "python/run_result.h"

namespace py = pybind11;

namespace solar::python {
namespace {

// A ResultSink that only keeps the last texts shown to it, so that RunCell can copy them into the
// result once Execute has returned.
class KeptTexts final : public ResultSink {
 public:
  void ShowResults(const ResultTexts& texts) override { shown = texts; }
  ResultTexts shown;
};

// Fills a one-dimensional float64 array with `of` applied to each point, in the points' order; no
// points give an empty array. The lambdas passed in capture nothing, which is why they convert to
// this function pointer.
py::array_t<double> Column(const std::vector<IvPoint>& points, double (*of)(const IvPoint&)) {
  py::array_t<double> column(static_cast<py::ssize_t>(points.size()));
  double* out = column.mutable_data();
  for (std::size_t i = 0; i < points.size(); ++i) out[i] = of(points[i]);
  return column;
}

/// The seven values in the units of the batch command's records (Isc in mA, positive for a
/// generating cell; Eta in %), the same doubles a study's row and a fit's record hold, which
/// the package turns into its own units.
py::dict ValuesDict(const CellFigures& f) {
  const ResultValues v = ResultValuesOf(f);
  py::dict d;
  // Each entry of kResultColumns gives a key and a member pointer into ResultValues, so the dict's
  // keys and their order follow that table.
  for (const ResultColumn& column : kResultColumns) {
    d[py::str(std::string(column.name))] = v.*column.value;
  }
  return d;
}

py::dict TextsDict(const ResultTexts& t) {
  py::dict d;
  for (const ResultColumn& column : kResultColumns) {
    d[py::str(std::string(column.name))] = t.*column.text;
  }
  return d;
}

}  // namespace

// si_constants is asked of the constants, not stored in them; Jo2 and n2 come from
// ModelSecondDiode() and are written for either model.
py::dict SettingsDict(const RunSettings& s) {
  py::dict d;
  d["n"] = s.constants.n;
  d["T"] = s.constants.T;
  d["k"] = s.constants.k;
  d["q"] = s.constants.q;
  d["Pin"] = s.constants.Pin;
  d["sweep"] = py::make_tuple(s.sweep.start, s.sweep.end, s.sweep.step);
  d["si_constants"] = s.constants.UsesExactSiValues();
  d["solver"] = std::string(SolverName(s.solver));
  d["model"] = std::string(ModelName(s.model));
  d["Jo2"] = s.ModelSecondDiode().Jo2;
  d["n2"] = s.ModelSecondDiode().n2;
  return d;
}

RunResult RunCell(const std::array<std::string, 5>& texts, const RunSettings& settings) {
  RunResult result;
  result.inputs = texts;
  result.settings = settings;
  std::string report;
  {
    // No Python call may happen while this is in scope. That is why the failure path takes the
    // lock back before warning, and the success path warns only after the block ends.
    py::gil_scoped_release release;
    KeptMathReport kept;
    MeasurementListing listing;
    KeptTexts sink;
    MeasurementRun run(listing, nullptr, &sink, std::nullopt);
    run.StoreListedPoints(&result.points);
    run.SetSettings(settings);
    try {
      run.Execute(texts[0], texts[1], texts[2], texts[3], texts[4]);
    } catch (...) {
      // The report is copied before the lock is taken back; after the warning, `throw;` rethrows
      // the run's own exception unchanged.
      report = kept.kept;
      py::gil_scoped_acquire acquire;
      WarnOfReport(report);
      throw;
    }
    // Reached only when Execute returned normally, so a failed run never yields a partial result.
    result.figures = run.Figures();
    result.texts = sink.shown;
    result.listing = listing.Text();
    report = kept.kept;
  }
  WarnOfReport(report);
  return result;
}

py::dict RunState(RunResult result) {
  py::dict run;
  run["V"] = Column(result.points, [](const IvPoint& p) { return p.V; });
  run["I"] = Column(result.points, [](const IvPoint& p) { return p.I; });
  run["P"] = Column(result.points, [](const IvPoint& p) { return DeliveredPower(p); });
  run["values"] = ValuesDict(result.figures);
  run["texts"] = TextsDict(result.texts);
  run["settings"] = SettingsDict(result.settings);
  run["parameters"] = py::tuple(py::cast(result.inputs));
  // Passed as bytes, so Python gets the listing's encoded bytes as they are instead of a decoded
  // str.
  run["listing"] = py::bytes(result.listing);
  return run;
}

void AddRun(py::module_& m) {
  m.def(
      "run",
      [](py::handle S, py::handle Jo, py::handle Jph, py::handle Rs, py::handle Rsh, py::handle n,
         py::handle T, py::handle Pin, py::handle sweep, bool siConstants,
         const std::string& solver, const std::string& model, py::handle Jo2, py::handle n2) {
        // Built in the order Execute takes them (S, Jo, Jph, Rs, Rsh); a TypeError from any of
        // them comes before settings are checked or a run starts.
        const std::array<std::string, 5> texts{ParameterText(S, "S"), ParameterText(Jo, "Jo"),
                                               ParameterText(Jph, "Jph"), ParameterText(Rs, "Rs"),
                                               ParameterText(Rsh, "Rsh")};
        const RunSettings settings =
            SettingsArguments(n, T, Pin, sweep, siConstants, solver, model, Jo2, n2);
        return RunState(RunCell(texts, settings));
      },
      "One run of the measure command, as a dict that solar_iv.Run wraps.", py::arg("S"),
      py::arg("Jo"), py::arg("Jph"), py::arg("Rs"), py::arg("Rsh"), py::arg("n"), py::arg("T"),
      py::arg("Pin"), py::arg("sweep"), py::arg("si_constants"), py::arg("solver"),
      py::arg("model"), py::arg("Jo2"), py::arg("n2"));
}

}  // namespace solar::python
