/*
 * Reads a Python table's columns into texts while the interpreter's lock is held. Each column goes
 * through numpy.asarray: float arrays are formatted element by element, with NaN as empty text,
 * and other kinds go through tolist and FieldText. The constructor matches names exactly to the
 * model's StudyParameters and to "name" and "solver". It refuses names that differ from these only
 * in ASCII case, and requires all columns to be one length. Next hands out one row per call
 * through next_, and Fraction reports progress from it.
 */
#include "python/study_columns.h"

#include <pybind11/numpy.h>

#include <cmath>
#include <string_view>

#include "batch/study_parameter.h"
#include "measure/round_trip_number.h"

namespace py = pybind11;

namespace solar::python {
namespace {

constexpr std::string_view kNameColumn = "name";
constexpr std::string_view kSolverColumn = "solver";

// ASCII-only folding: bytes outside A–Z compare as they are, so non-ASCII letters never match by
// case.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

/// A field's text: a str as it is; a number as its shortest round-trip text; nothing for a
/// missing value, as pandas writes it into a CSV table.
std::string FieldText(py::handle value) {
  if (value.is_none()) return {};
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  // A bool is written as Python's str of it, "True" or "False", not as 1 or 0.
  if (py::isinstance<py::bool_>(value)) return py::str(value).cast<std::string>();
  if (py::isinstance<py::int_>(value)) return py::str(value).cast<std::string>();
  // Any object with __float__ (such as a numpy scalar) is taken as a double; NaN, pandas' missing
  // value, becomes an empty field.
  if (py::hasattr(value, "__float__")) {
    const double x = py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
    return std::isnan(x) ? std::string() : FormatRoundTrip(x);
  }
  return py::str(value).cast<std::string>();
}

std::vector<std::string> ColumnTexts(py::handle column, const std::string& name) {
  const py::module_ numpy = py::module_::import("numpy");
  py::array values;
  try {
    // Either a ValueError or a TypeError from asarray is reported as a ragged column; any other
    // Python error passes through unchanged.
    values = numpy.attr("asarray")(column);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_TypeError)) throw;
    throw py::value_error("the column '" + name + "' is ragged: its rows are of different lengths");
  }
  // A scalar (0-d) or a 2-D array is refused, with its shape in the message, e.g. "(3, 2)".
  if (values.ndim() != 1) {
    throw py::value_error("the column '" + name + "' must be one-dimensional, not of shape " +
                          py::str(values.attr("shape")).cast<std::string>());
  }
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(values.size()));
  const char kind = values.dtype().kind();
  if (kind == 'f') {
    // forcecast widens float32 or float16 elements to double, so a float32 element's text is that
    // of its widened value.
    const auto doubles = py::array_t<double, py::array::forcecast>::ensure(values);
    const auto view = doubles.unchecked<1>();
    for (py::ssize_t i = 0; i < view.shape(0); ++i) {
      texts.push_back(std::isnan(view(i)) ? std::string() : FormatRoundTrip(view(i)));
    }
    return texts;
  }
  // Integer, bool, str and object arrays come back as Python objects through tolist.
  for (const py::handle value : values.attr("tolist")()) texts.push_back(FieldText(value));
  return texts;
}

py::object ColumnsOf(py::handle table) {
  // A pandas DataFrame is a mapping too: its keys are the column names.
  if (!py::hasattr(table, "keys") || !py::hasattr(table, "__getitem__")) {
    throw py::type_error("table must be a mapping of column name to array, or a DataFrame");
  }
  return table.attr("keys")();
}

}  // namespace

StudyColumns::StudyColumns(py::handle table, std::size_t firstRow, DiodeModel model)
    : firstRow_(firstRow) {
  const auto parameters = StudyParameters(model);
  parameters_.resize(parameters.size());
  bool first = true;
  // The first column read sets rows_, and each later one must match it. For example, columns of 3
  // and 4 rows raise "the column 'Rs' has 4 rows where the others have 3". A table without columns
  // leaves rows_ at 0.
  const auto take = [&](const std::string& name, py::handle column) {
    Column texts = ColumnTexts(column, name);
    if (first) {
      rows_ = texts.size();
      first = false;
    } else if (texts.size() != rows_) {
      throw py::value_error("the column '" + name + "' has " + std::to_string(texts.size()) +
                            " rows where the others have " + std::to_string(rows_));
    }
    return texts;
  };
  for (const py::handle key : ColumnsOf(table)) {
    // Non-str keys are refused, such as a DataFrame's default integer labels.
    if (!py::isinstance<py::str>(key)) throw py::type_error("a table's column names must be str");
    const std::string name = key.cast<std::string>();
    const py::object column = table.attr("__getitem__")(key);
    if (name == kNameColumn) {
      names_ = take(name, column);
      continue;
    }
    if (name == kSolverColumn) {
      solvers_ = take(name, column);
      continue;
    }
    bool known = false;
    // No break after a match: a name equal to one parameter still throws if it equals another one
    // but for case. Column "rs" beside parameter "Rs" raises "did you mean 'Rs'?".
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      if (name == parameters[i].name) {
        parameters_[i] = take(name, column);
        known = true;
      } else if (EqualIgnoringCase(name, parameters[i].name)) {
        // Passed over, it would leave the parameter unset without a word.
        throw py::value_error("unknown column '" + name + "'; did you mean '" +
                              std::string(parameters[i].name) + "'?");
      }
    }
    for (const std::string_view own : {kNameColumn, kSolverColumn}) {
      if (!known && EqualIgnoringCase(name, own)) {
        throw py::value_error("unknown column '" + name + "'; did you mean '" + std::string(own) +
                              "'?");
      }
    }
    // Other columns are the caller's own; a study row carries nothing of them.
  }
  // An optional parameter without a column stays unset, and each set then gets an empty text for
  // it.
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i].required && !parameters_[i]) {
      throw py::value_error("the table has no column '" + std::string(parameters[i].name) + "'");
    }
  }
}

bool StudyColumns::Next(StudySet& set) {
  if (next_ >= rows_) return false;
  // Reset so that no name or solver from the previous set carries over.
  set = StudySet{};
  set.index = next_;
  set.line = firstRow_ + next_ + 2;
  set.texts.resize(parameters_.size());
  for (std::size_t i = 0; i < parameters_.size(); ++i) {
    if (parameters_[i]) set.texts[i] = (*parameters_[i])[next_];
  }
  if (names_) set.name = (*names_)[next_];
  if (solvers_) set.solver = (*solvers_)[next_];
  ++next_;
  return true;
}

std::optional<double> StudyColumns::Fraction() const {
  // An empty table yields no fraction, avoiding 0/0; otherwise it is sets handed out over rows,
  // e.g. 1 of 4 gives 0.25.
  if (rows_ == 0) return std::nullopt;
  return static_cast<double>(next_) / static_cast<double>(rows_);
}

}  // namespace solar::python
