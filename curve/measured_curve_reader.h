#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "curve/measured_curve.h"

namespace solar {

/// A file that holds no usable curve. The message names the file and, where there is one,
/// the line and column: "cell.csv: line 7, column 2: 'abc' is not a number". Where the file
/// has a header, the error also holds its column names, so that a user can name the columns
/// the reader did not find.
class CurveReadError : public Error {
 public:
  explicit CurveReadError(const std::string& message, std::vector<std::string> columns = {})
      : Error(message), columns_(std::move(columns)) {}

  /// The header's column names in order, as far as the reader had read them; empty without.
  const std::vector<std::string>& Columns() const { return columns_; }

 private:
  std::vector<std::string> columns_;
};

/// Reads a measured curve from the file `path`: CSV with a header naming a voltage and a
/// current column, two columns of numbers separated by blanks or tabs (with or without a
/// header), or one of this program's own outputs (a listing file, a points file, the
/// window's runs CSV), told apart by their content. One pass; holds no more than the
/// points. Raises CurveReadError.
MeasuredCurve ReadMeasuredCurve(const std::string& path, const CurveReadOptions& options = {});

class FileReadBuffer;

/// The same from an open buffer (standard input's descriptor): a failed read of it is a
/// CurveReadError with the system's reason, never the end of the curve. `name` is what
/// messages call it.
MeasuredCurve ReadMeasuredCurve(FileReadBuffer& source, const std::string& name,
                                const CurveReadOptions& options = {});

/// The same from a stream; `name` is what messages call it.
MeasuredCurve ReadMeasuredCurve(std::istream& in, const std::string& name,
                                const CurveReadOptions& options = {});

}  // namespace solar
