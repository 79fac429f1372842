/*
 * Binds the module's "study" function. The keywords become StudyOptions, the table becomes a
 * StudyColumns source read with the lock held, and RunStudy runs the sets with the lock released.
 * ArrayRows packs each row into a string on its measuring thread, then unpacks it into seven
 * double columns and an error list. Every kRowsPerSignalCheck rows it briefly takes the lock to
 * look for Ctrl+C. Once the lock is back, an interrupt is raised first, then a source error;
 * otherwise the result is one numpy array per figure plus an object array "error".
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "batch/result_columns.h"
#include "batch/study_runner.h"
#include "python/module_parts.h"
#include "python/parameter_text.h"
#include "python/study_columns.h"

namespace py = pybind11;

namespace solar::python {
namespace {

// Follows the column table, so the packed row's size and the result's keys change with it.
constexpr std::size_t kFigures = kResultColumns.size();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// How many rows between two looks for a Ctrl+C in the interpreter.
constexpr std::size_t kRowsPerSignalCheck = 64;

/// The seven values and the error of each row, kept in input order. A row is packed on
/// its measuring thread as a flag, the seven doubles and the error's text.
class ArrayRows final : public StudyRows {
 public:
  ArrayRows(std::size_t rows, std::atomic<bool>& stop) : stop_(stop) {
    for (auto& figure : figures) figure.reserve(rows);
    errors.reserve(rows);
  }

  // Layout: byte 0 is the flag, then kFigures doubles copied byte-wise with no alignment need,
  // then the error text. With 7 figures the error starts at byte 1 + 7×8 = 57. A row without
  // values carries NaN in each of the seven places.
  std::string Row(const RunRecord& record) const override {
    std::string row(1 + kFigures * sizeof(double), '\0');
    row[0] = record.values ? 1 : 0;
    for (std::size_t k = 0; k < kFigures; ++k) {
      const double value = record.values ? (*record.values).*kResultColumns[k].value : kNaN;
      std::memcpy(row.data() + 1 + k * sizeof(double), &value, sizeof value);
    }
    return row.append(record.error);
  }

  // Reads the doubles back at the offsets Row wrote them; the flag byte is not read here, since a
  // NaN already marks a missing figure.
  bool Take(std::string&& row) override {
    for (std::size_t k = 0; k < kFigures; ++k) {
      double value = 0;
      std::memcpy(&value, row.data() + 1 + k * sizeof(double), sizeof value);
      figures[k].push_back(value);
    }
    errors.push_back(row.substr(1 + kFigures * sizeof(double)));
    // At the 64th, 128th, … row the lock is taken. PyErr_CheckSignals runs Python's signal
    // handlers, and a nonzero result means one of them raised, for example KeyboardInterrupt. The
    // error is fetched and kept, and `stop` is set; RunStudy was handed `stop`.
    if (errors.size() % kRowsPerSignalCheck == 0) {
      py::gil_scoped_acquire acquire;
      if (PyErr_CheckSignals() != 0) {
        interrupt = py::error_already_set();
        stop_.store(true);
      }
    }
    return true;
  }

  std::array<std::vector<double>, kFigures> figures;
  std::vector<std::string> errors;
  // Rethrown by the caller only after RunStudy has returned and the lock is held again.
  std::optional<py::error_already_set> interrupt;

 private:
  // Refers to the caller's atomic, which must outlive this object and the study's threads.
  std::atomic<bool>& stop_;
};

}  // namespace

void AddStudy(py::module_& m) {
  m.def(
      "study",
      [](py::handle table, py::handle jobs, py::handle n, py::handle T, py::handle Pin,
         py::handle sweep, bool siConstants, const std::string& solver, const std::string& model,
         py::handle Jo2, py::handle n2, std::size_t firstRow) {
        StudyOptions options;
        options.separator = '.';
        options.settings = SettingsArguments(n, T, Pin, sweep, siConstants, solver, model, Jo2, n2);
        StudyColumns source(table, firstRow, options.settings.model);
        // hardware_concurrency may return 0, hence the max with 1.
        if (jobs.is_none()) {
          options.jobs = std::max(1u, std::thread::hardware_concurrency());
        } else {
          // Python's bool is a subclass of int, so it is refused separately; otherwise jobs=True
          // would mean one job.
          if (!py::isinstance<py::int_>(jobs) || py::isinstance<py::bool_>(jobs)) {
            throw py::type_error("jobs must be an int or None");
          }
          const long long count = jobs.cast<long long>();
          // The range is checked on the long long, before narrowing to unsigned.
          if (count < 1 || count > 4096) throw py::value_error("jobs must be from 1 to 4096");
          options.jobs = static_cast<unsigned>(count);
        }
        std::atomic<bool> stop{false};
        // Sized by the row count so that Take, run once per row, does not reallocate.
        ArrayRows rows(source.Rows(), stop);
        StudyOutcome outcome;
        {
          py::gil_scoped_release release;
          outcome = RunStudy(source, options, rows, nullptr, nullptr, &stop);
        }
        // An interrupt takes precedence over a source error.
        if (rows.interrupt) throw *rows.interrupt;
        if (outcome.sourceError) std::rethrow_exception(outcome.sourceError);
        py::dict result;
        for (std::size_t k = 0; k < kFigures; ++k) {
          py::array_t<double> column(static_cast<py::ssize_t>(rows.figures[k].size()));
          std::copy(rows.figures[k].begin(), rows.figures[k].end(), column.mutable_data());
          result[py::str(std::string(kResultColumns[k].name))] = column;
        }
        py::list errors;
        for (const std::string& error : rows.errors) {
          // An empty error text marks a row without an error and becomes None.
          if (error.empty()) {
            errors.append(py::none());
          } else {
            // Invalid UTF-8 bytes become U+FFFD instead of raising; reinterpret_steal takes over
            // the new reference.
            errors.append(py::reinterpret_steal<py::str>(PyUnicode_DecodeUTF8(
                error.data(), static_cast<py::ssize_t>(error.size()), "replace")));
          }
        }
        // dtype object keeps each entry as None or str.
        result["error"] = py::module_::import("numpy").attr("array")(errors, "object");
        return result;
      },
      "A study's rows, in the batch command's units; solar_iv.study gives them in SI units.",
      py::arg("table"), py::arg("jobs"), py::arg("n"), py::arg("T"), py::arg("Pin"),
      py::arg("sweep"), py::arg("si_constants"), py::arg("solver"), py::arg("model"),
      py::arg("Jo2"), py::arg("n2"), py::arg("first_row"));
}

}  // namespace solar::python
