#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "batch/study_source.h"
#include "curve/line_limit_buffer.h"
#include "measure/csv_text.h"

namespace solar {

class FileReadBuffer;

/// The sets of a `--table`: a CSV header naming the parameters in any order, an optional
/// `name` column and other columns that are carried through unchanged, then one set per
/// record. Numbers are read with "." whatever the locale, as CSV has them.
class ParameterTable final : public StudySource {
 public:
  /// Reads the header. Raises UsageError, naming the line and column, for a table without
  /// a header, a malformed header, a column without a name, a name given twice, a name
  /// that differs from a parameter's only in case, or a missing parameter.
  /// `size` [bytes], where known, lets Fraction() tell how far the table is read. Where `in`
  /// reads through `source`, a failed read of it raises std::system_error with the system's
  /// code, here or from Next, before any record that it cut short is used.
  /// A line beyond kLongestLine is refused at the limit, and nothing after it is read: in
  /// the header (or a comment before it) as a UsageError, in a row as that set's problem and
  /// the table's end, so that an endless line on a pipe ends the study.
  /// Jo2 and n2 are parameter columns only for the double-diode model; otherwise they are
  /// carried as any other column.
  explicit ParameterTable(std::istream& in, std::optional<std::size_t> size = std::nullopt,
                          const FileReadBuffer* source = nullptr,
                          DiodeModel model = DiodeModel::Single);

  /// The other columns' names, in table order.
  const std::vector<std::string>& CarriedNames() const { return carriedNames_; }
  /// Whether a column sets one of the model's settings (n, T, the solver) per set.
  bool SetsSettings() const;
  /// Whether the table has a solver column.
  bool SetsSolver() const { return solverColumn_.has_value(); }

  bool Next(StudySet& set) override;
  std::optional<double> Fraction() const override;

 private:
  void CheckSource() const;
  /// Whether the line limit cut the text where the reader now stands.
  bool CutHere();
  std::string LineTooLong() const;

  LineLimitBuffer limit_;
  std::istream limited_;
  CsvReader reader_;
  const FileReadBuffer* source_;
  std::optional<std::size_t> size_;
  std::size_t columns_ = 0;
  DiodeModel model_;
  std::vector<std::optional<std::size_t>> parameterColumns_;  ///< per StudyParameters(model_)
  std::optional<std::size_t> nameColumn_;
  std::optional<std::size_t> solverColumn_;
  std::vector<std::size_t> carriedColumns_;
  std::vector<std::string> carriedNames_;
  std::size_t index_ = 0;
  CsvRecord record_;
  bool cut_ = false;  ///< the line limit ended the table
};

}  // namespace solar
