#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/cell_model.h"
#include "core/error.h"
#include "core/exact_point.h"
#include "core/model_constants.h"
#include "core/model_root.h"
#include "core/run_settings.h"
#include "core/second_diode.h"
#include "core/setting_error.h"
#include "python/kept_math_report.h"
#include "python/module_parts.h"

namespace py = pybind11;

namespace solar::python {
namespace {

// The arguments in the order of one point's values: V, then S, Jo, Jph, Rs, Rsh, n, T and
// the second diode's Jo2 and n2.
constexpr std::array<const char*, 10> kNames{"V",   "S", "Jo", "Jph", "Rs",
                                             "Rsh", "n", "T",  "Jo2", "n2"};
constexpr std::size_t kArguments = kNames.size();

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

// Points are solved in blocks of this many, each from its own first point: the blocks are
// the same whatever the number of threads, so the bits are too.
constexpr std::size_t kBlock = 4096;

/// The first point of a block without a finite current, and how many there are.
struct Failures {
  std::size_t count = 0;
  std::size_t first = 0;  // flat index
  double V = 0;           // [V]
  std::string message;    // the model's own, in Japanese
  void Add(std::size_t i, double v, const char* what) {
    if (count++ == 0) {
      first = i;
      V = v;
      message = what;
    }
  }
};

struct BlockOutcome {
  Failures failures;
  std::string report;        // the first math-error report
  std::exception_ptr error;  // a setting outside its rule
};

// A block out of order is solved bin by bin in voltage order, as many bins of equal width
// as points, so that each root starts from a near neighbour: a counting sort into bins costs
// a few nanoseconds a point where a full sort would cost as much as a root.

/// The points of [begin, end) bin by bin, ascending; in each bin and after the last (the
/// voltages that are no number) in their own order.
void BinnedOrder(const Operand& V, std::size_t begin, std::size_t end,
                 std::vector<std::size_t>& order, std::vector<std::size_t>& counts) {
  double low = std::numeric_limits<double>::infinity(), high = -low;
  for (std::size_t i = begin; i < end; ++i) {
    if (std::isfinite(V.At(i))) {
      low = std::min(low, V.At(i));
      high = std::max(high, V.At(i));
    }
  }
  const std::size_t bins = high > low ? end - begin : 1;
  const double perBin = high > low ? static_cast<double>(bins) / (high - low) : 0;
  const auto bin = [&](double v) {
    if (!std::isfinite(v)) return bins;  // the no-numbers' own, last
    return std::min(bins - 1, static_cast<std::size_t>((v - low) * perBin));
  };
  counts.assign(bins + 2, 0);
  for (std::size_t i = begin; i < end; ++i) ++counts[bin(V.At(i)) + 1];
  for (std::size_t b = 1; b < counts.size(); ++b) counts[b] += counts[b - 1];
  for (std::size_t i = begin; i < end; ++i) order[counts[bin(V.At(i))]++] = i;
}

/// Solves points [begin, end) into out; with scalar parameters a block not in order is
/// solved bin by bin, so that each root starts from its neighbour's.
void SolveBlock(const std::array<Operand, kArguments>& operands, bool siConstants,
                bool scalarParameters, std::size_t begin, std::size_t end, double* out,
                std::vector<std::size_t>& order, std::vector<std::size_t>& counts,
                BlockOutcome& outcome) {
  KeptMathReport kept;
  const auto voltage = [&](std::size_t i) { return operands[0].At(i); };
  order.resize(end - begin);
  for (std::size_t i = begin; i < end; ++i) order[i - begin] = i;
  if (scalarParameters) {
    const auto up = [&](std::size_t a, std::size_t b) { return voltage(a) < voltage(b); };
    const auto down = [&](std::size_t a, std::size_t b) { return voltage(a) > voltage(b); };
    if (!std::is_sorted(order.begin(), order.end(), up) &&
        !std::is_sorted(order.begin(), order.end(), down)) {
      BinnedOrder(operands[0], begin, end, order, counts);
    }
  }
  std::array<double, kArguments - 1> previous{};
  std::optional<CellModel> model;
  std::optional<ModelRoot> equation;
  std::optional<ModelRoot::Root> last;
  double lastV = 0;
  std::uint64_t evaluations = 0;
  try {
    for (const std::size_t i : order) {
      std::array<double, kArguments - 1> values;
      for (std::size_t k = 0; k < values.size(); ++k) values[k] = operands[k + 1].At(i);
      const double v = voltage(i);
      try {
        // NaN parameters never compare equal: each such point builds its own model.
        if (!equation || values != previous) {
          equation.reset();
          last.reset();
          RunSettings settings;
          settings.constants.n = values[5];
          settings.constants.T = values[6];
          if (siConstants) settings.constants = WithExactSiValues(settings.constants);
          // The second diode's rules are the double-diode model's (which the exact solver
          // solves); Jo2 = 0 leaves the single-diode model, bit for bit.
          settings.model = DiodeModel::Double;
          settings.solver = Solver::Exact;
          settings.secondDiode = SecondDiode{values[7], values[8]};
          CheckRunSettings(settings);
          model.emplace(CellParameters{values[0], values[1], values[2], values[3], values[4]},
                        settings.constants, settings.secondDiode);
          CheckExactModel(*model, v, evaluations);
          equation.emplace(*model);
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
      } catch (const ESettingError&) {
        throw;
      } catch (const Error& e) {
        out[i] = std::numeric_limits<double>::quiet_NaN();
        outcome.failures.Add(i, v, e.what());
        last.reset();
      }
    }
  } catch (...) {
    outcome.error = std::current_exception();
  }
  outcome.report = kept.kept;
}

}  // namespace

void AddExactCurrent(py::module_& m) {
  m.def(
      "exact_current",
      [](py::handle V, py::handle S, py::handle Jo, py::handle Jph, py::handle Rs, py::handle Rsh,
         py::handle n, py::handle T, py::handle Jo2, py::handle n2, bool siConstants,
         unsigned jobs) {
        const std::array<py::handle, kArguments> given{V, S, Jo, Jph, Rs, Rsh, n, T, Jo2, n2};
        std::array<py::array_t<double>, kArguments> arrays;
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
          std::string given_shapes;
          for (std::size_t k = 0; k < arrays.size(); ++k) {
            if (arrays[k].ndim() == 0) continue;
            if (!given_shapes.empty()) given_shapes += ", ";
            given_shapes +=
                std::string(kNames[k]) + " " + py::str(arrays[k].attr("shape")).cast<std::string>();
          }
          throw py::value_error("the shapes do not broadcast together: " + given_shapes);
        }
        std::array<Operand, kArguments> operands;
        bool scalarParameters = true;
        for (std::size_t k = 0; k < arrays.size(); ++k) {
          if (arrays[k].size() == 1 && k != 0) {
            operands[k].single = *arrays[k].data();
          } else {
            operands[k].held = py::array_t<double, py::array::c_style>::ensure(
                numpy.attr("broadcast_to")(arrays[k], shape));
            operands[k].values = operands[k].held.data();
            if (k != 0) scalarParameters = false;
          }
        }
        py::array_t<double> current(shape.cast<std::vector<py::ssize_t>>());
        double* out = current.mutable_data();
        const std::size_t points = static_cast<std::size_t>(current.size());
        const std::size_t blocks = (points + kBlock - 1) / kBlock;
        std::vector<BlockOutcome> outcomes(blocks);
        {
          py::gil_scoped_release release;
          const std::size_t threads = std::min<std::size_t>(std::max(1u, jobs), blocks);
          std::atomic<std::size_t> next{0};
          const auto work = [&] {
            std::vector<std::size_t> order, counts;
            for (std::size_t b = next++; b < blocks; b = next++) {
              SolveBlock(operands, siConstants, scalarParameters, b * kBlock,
                         std::min(points, (b + 1) * kBlock), out, order, counts, outcomes[b]);
            }
          };
          if (threads <= 1) {
            work();
          } else {
            std::vector<std::thread> pool;
            for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);
            for (std::thread& thread : pool) thread.join();
          }
        }
        Failures failures;
        std::string report;
        for (const BlockOutcome& o : outcomes) {
          if (report.empty()) report = o.report;
          if (o.error) {
            WarnOfReport(report);
            std::rethrow_exception(o.error);
          }
          if (o.failures.count > 0 && failures.count == 0)
            failures = o.failures;
          else
            failures.count += o.failures.count;
        }
        WarnOfReport(report);
        py::object result = current;
        if (current.ndim() == 0) result = py::float_(out[0]);
        py::object first = py::none();
        if (failures.count > 0) {
          const py::tuple index = numpy.attr("unravel_index")(failures.first, shape);
          first = py::make_tuple(index, failures.V, failures.message);
        }
        return py::make_tuple(result, failures.count, first);
      },
      "The exact current and its failures (count, (index, V, message) of the first or None), "
      "which solar_iv.exact_current warns of or raises.",
      py::arg("V"), py::arg("S"), py::arg("Jo"), py::arg("Jph"), py::arg("Rs"), py::arg("Rsh"),
      py::arg("n"), py::arg("T"), py::arg("Jo2"), py::arg("n2"), py::arg("si_constants"),
      py::arg("jobs"));
}

}  // namespace solar::python
