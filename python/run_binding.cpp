#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <utility>

#include "core/delivered_power.h"
#include "measure/measurement_listing.h"
#include "measure/measurement_run.h"
#include "measure/result_sink.h"
#include "measure/solver_name.h"
#include "python/kept_math_report.h"
#include "python/module_parts.h"
#include "python/parameter_text.h"
#include "python/run_result.h"

namespace py = pybind11;

namespace solar::python {
namespace {

class KeptTexts final : public ResultSink {
 public:
  void ShowResults(const ResultTexts& texts) override { shown = texts; }
  ResultTexts shown;
};

py::array_t<double> Column(const std::vector<IvPoint>& points, double (*of)(const IvPoint&)) {
  py::array_t<double> column(static_cast<py::ssize_t>(points.size()));
  double* out = column.mutable_data();
  for (std::size_t i = 0; i < points.size(); ++i) out[i] = of(points[i]);
  return column;
}

py::dict FiguresDict(const CellFigures& f) {
  py::dict d;
  d["Isc"] = f.Isc;
  d["Voc"] = f.Voc;
  d["Pmax"] = f.Pmax;
  d["FF"] = f.FF;
  d["Eta"] = f.Eta;
  d["Roc"] = f.Roc;
  d["Rsc"] = f.Rsc;
  return d;
}

py::dict TextsDict(const ResultTexts& t) {
  py::dict d;
  d["Isc"] = t.Isc;
  d["Voc"] = t.Voc;
  d["Pmax"] = t.Pmax;
  d["FF"] = t.FF;
  d["Eta"] = t.Eta;
  d["Roc"] = t.Roc;
  d["Rsc"] = t.Rsc;
  return d;
}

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
  return d;
}

/// What Python sees of a run: arrays and dicts made once.
struct Run {
  py::array_t<double> V, I, P;
  py::dict figures, texts, settings;
  py::tuple parameters;
  std::string listing;
};

const char* const kRunDoc =
    R"(One run of the measure command: the listing, the points and the seven figures.

V, I, P: float64 arrays of the listed points as the points file holds them:
  V [V], I [A] (negative where the cell delivers power) and P = -V*I [W].
figures: dict of Isc [A] (this program's sign), Voc [V], Pmax [W], FF, Eta [%],
  Roc [ohm] and Rsc [ohm], as floats.
texts: dict of the seven result texts as the window shows them (Isc in mA).
settings: dict of n, T, k, q, Pin, sweep (FROM, TO, STEP), si_constants and solver.
parameters: the five parameter texts as the run read them.
listing(): the listing's lines as str; listing_bytes(): the bytes Memo.txt holds,
  code page 932 and CR LF.)";

const char* const kRunFunctionDoc =
    R"(Runs the measure command once, as a fresh window's measure button does.

S [cm2], Jo [A/cm2], Jph [A/cm2], Rs [ohm] and Rsh [ohm] are each a text, as the window's
fields take it ("1E-12", with "." as the decimal separator), or a number. A number is taken as
its shortest round-trip text (repr), so run(0.5, 1e-12, 0.01, 10, 50000) gives the same
listing as run("0.5", "1E-12", "0.01", "10", "50000").

The keywords are the batch command's options: n, T [K], Pin [W/cm2], sweep (FROM, TO, STEP)
[V], si_constants (exact SI k and q) and solver ("stepping", the listing's search, or
"exact", the equation's root). The defaults give the listing the window gives.

Raises ParameterError for a text that is not a number, ModelError for the model's faults
(the window's message), ValueError for a setting outside its rule. A math-error report
("exp: OVERFLOW error") is a RuntimeWarning. The interpreter's lock is released while it
runs.)";

}  // namespace

RunResult RunCell(const std::array<std::string, 5>& texts, const RunSettings& settings) {
  RunResult result;
  result.inputs = texts;
  result.settings = settings;
  std::string report;
  {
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
      report = kept.kept;
      py::gil_scoped_acquire acquire;
      WarnOfReport(report);
      throw;
    }
    result.figures = run.Figures();
    result.texts = sink.shown;
    result.listing = listing.Text();
    report = kept.kept;
  }
  WarnOfReport(report);
  return result;
}

py::object RunObject(RunResult result) {
  Run run;
  run.V = Column(result.points, [](const IvPoint& p) { return p.V; });
  run.I = Column(result.points, [](const IvPoint& p) { return p.I; });
  run.P = Column(result.points, [](const IvPoint& p) { return DeliveredPower(p); });
  run.figures = FiguresDict(result.figures);
  run.texts = TextsDict(result.texts);
  run.settings = SettingsDict(result.settings);
  run.parameters = py::cast(result.inputs);
  run.listing = std::move(result.listing);
  return py::cast(std::move(run));
}

void AddRun(py::module_& m) {
  py::class_<Run>(m, "Run", kRunDoc)
      .def_readonly("V", &Run::V, "Voltages of the listed points [V].")
      .def_readonly("I", &Run::I,
                    "Currents of the listed points [A], negative where the cell delivers power.")
      .def_readonly("P", &Run::P, "Delivered power -V*I of the listed points [W].")
      .def_readonly("figures", &Run::figures,
                    "Isc [A], Voc [V], Pmax [W], FF, Eta [%], Roc and Rsc [ohm].")
      .def_readonly("texts", &Run::texts, "The seven result texts as the window shows them.")
      .def_readonly("settings", &Run::settings, "The model's settings the run used.")
      .def_readonly("parameters", &Run::parameters, "The five parameter texts as read.")
      .def(
          "listing",
          [](const Run& r) {
            const py::object text = py::bytes(r.listing).attr("decode")("cp932");
            py::list lines = text.attr("split")("\r\n");
            if (py::len(lines) > 0 &&
                py::str(lines[py::len(lines) - 1]).cast<std::string>().empty()) {
              lines.attr("pop")();
            }
            return lines;
          },
          "The listing's lines as str, without their line ends.")
      .def(
          "listing_bytes", [](const Run& r) { return py::bytes(r.listing); },
          "The bytes Memo.txt holds after the run: code page 932, CR LF.")
      .def("__repr__", [](const Run& r) {
        return "<solar_iv.Run of " + std::to_string(py::len(r.V)) + " points>";
      });

  m.def(
      "run",
      [](py::handle S, py::handle Jo, py::handle Jph, py::handle Rs, py::handle Rsh, py::handle n,
         py::handle T, py::handle Pin, py::handle sweep, bool siConstants,
         const std::string& solver) {
        const std::array<std::string, 5> texts{ParameterText(S, "S"), ParameterText(Jo, "Jo"),
                                               ParameterText(Jph, "Jph"), ParameterText(Rs, "Rs"),
                                               ParameterText(Rsh, "Rsh")};
        const RunSettings settings = SettingsArguments(n, T, Pin, sweep, siConstants, solver);
        return RunObject(RunCell(texts, settings));
      },
      kRunFunctionDoc, py::arg("S"), py::arg("Jo"), py::arg("Jph"), py::arg("Rs"), py::arg("Rsh"),
      py::kw_only(), py::arg("n") = 1.5, py::arg("T") = 300, py::arg("Pin") = 0.1,
      py::arg("sweep") = py::make_tuple(-0.2, 1.0, 0.001), py::arg("si_constants") = false,
      py::arg("solver") = "stepping");
}

}  // namespace solar::python
