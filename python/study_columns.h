#pragma once
// A study's sets from the columns of a Python table (a mapping of name to array, or a
// pandas DataFrame), read as --table reads a CSV table's fields.

#include <pybind11/pybind11.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "batch/study_source.h"
#include "core/second_diode.h"

namespace solar::python {

/// The texts of a table's columns, taken while the interpreter's lock is held; handed out
/// as sets without it. Numbers become their shortest round-trip texts, as a table written by
/// pandas holds them; a missing value (None, NaN) an empty field. A set's line is its row
/// plus 2, the line it has in the table's CSV (the header is line 1), so that its errors
/// read as --table's.
class StudyColumns final : public StudySource {
 public:
  /// Raises ValueError for a column named like a parameter but for its case, a missing
  /// parameter's column, or columns of different lengths; TypeError for a table that is no
  /// mapping of names to columns.
  /// `firstRow` is the table's first row's index in a larger table it is a part of (a
  /// partition of a dask DataFrame), so that the lines in errors are the whole table's.
  /// The columns are the parameters of `model` (the double-diode model's add Jo2 and n2).
  explicit StudyColumns(pybind11::handle table, std::size_t firstRow = 0,
                        DiodeModel model = DiodeModel::Single);

  std::size_t Rows() const { return rows_; }
  bool Next(StudySet& set) override;
  std::optional<double> Fraction() const override;

 private:
  using Column = std::vector<std::string>;
  std::size_t rows_ = 0;
  std::size_t next_ = 0;
  std::size_t firstRow_ = 0;
  std::vector<std::optional<Column>> parameters_;  ///< per StudyParameters()
  std::optional<Column> names_;
  std::optional<Column> solvers_;
};

}  // namespace solar::python
