#include "batch/parameter_table.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "batch/study_parameter.h"
#include "batch/usage_error.h"
#include "curve/file_read_buffer.h"
#include "measure/measure_errors.h"

namespace solar {
namespace {

constexpr std::string_view kNameColumn = "name";
constexpr std::string_view kSolverColumn = "solver";

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Where(std::size_t line, std::size_t column) {
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

}  // namespace

void ParameterTable::CheckSource() const {
  if (source_ != nullptr && source_->Failed()) {
    throw std::system_error(source_->ErrorCode(), std::generic_category());
  }
}

bool ParameterTable::CutHere() {
  return limit_.TooLong() && reader_.AtEnd();
}

std::string ParameterTable::LineTooLong() const {
  return "line " + std::to_string(limit_.TooLongLine()) + ": a line longer than " +
         std::to_string(kLongestLine) + " bytes";
}

ParameterTable::ParameterTable(std::istream& in, std::optional<std::size_t> size,
                               const FileReadBuffer* source, DiodeModel model)
    : limit_(*in.rdbuf()),
      limited_(&limit_),
      reader_(limited_),
      source_(source),
      size_(size),
      model_(model) {
  CsvRecord header;
  reader_.EndAtLongRecord(true);
  const bool any = reader_.Next(header);
  reader_.EndAtLongRecord(false);
  CheckSource();
  // The text ends at the cut: what the header looks like there is the cut's doing.
  if (CutHere()) throw UsageError(LineTooLong());
  if (!any) throw UsageError("the table has no header line");
  if (!header.problem.empty()) throw UsageError(header.problem);

  const auto parameters = StudyParameters(model_);
  parameterColumns_.resize(parameters.size());
  columns_ = header.fields.size();
  std::vector<std::string> names;
  for (std::size_t c = 0; c < columns_; ++c) {
    const std::string name = Trimmed(header.fields[c]);
    const std::string shown = WithNulShown(name);
    const std::string where = Where(header.line, c + 1);
    if (name.empty()) throw UsageError(where + "a column without a name");
    // A binary file, or text in an encoding with zero bytes: no column could be found.
    if (header.fields[c].find('\0') != std::string::npos) {
      throw UsageError(where + "a NUL byte in the column's name '" + shown + "'");
    }
    const auto earlier = std::find(names.begin(), names.end(), name);
    if (earlier != names.end()) {
      throw UsageError(where + "the column '" + shown + "' is named twice (also column " +
                       std::to_string(earlier - names.begin() + 1) + ")");
    }
    names.push_back(name);

    if (name == kNameColumn) {
      nameColumn_ = c;
      continue;
    }
    if (name == kSolverColumn) {
      solverColumn_ = c;
      continue;
    }
    bool known = false;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      if (name == parameters[i].name) {
        parameterColumns_[i] = c;
        known = true;
      } else if (EqualIgnoringCase(name, parameters[i].name)) {
        // Carried through, it would leave the parameter unset without a word.
        throw UsageError(where + "unknown column '" + shown + "'; did you mean '" +
                         std::string(parameters[i].name) + "'?");
      }
    }
    for (const std::string_view own : {kNameColumn, kSolverColumn}) {
      if (!known && EqualIgnoringCase(name, own)) {
        throw UsageError(where + "unknown column '" + shown + "'; did you mean '" +
                         std::string(own) + "'?");
      }
    }
    if (!known) {
      carriedColumns_.push_back(c);
      carriedNames_.push_back(header.fields[c]);
    }
  }
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i].required && !parameterColumns_[i]) {
      throw UsageError("line " + std::to_string(header.line) + ": the header has no column '" +
                       std::string(parameters[i].name) + "'");
    }
  }
}

bool ParameterTable::Next(StudySet& set) {
  if (cut_) return false;
  const bool any = reader_.Next(record_);
  CheckSource();
  if (CutHere()) {
    // The row (or a comment) the limit cut: one error row, and the table ends there.
    cut_ = true;
    if (!any) record_ = CsvRecord{{}, limit_.TooLongLine(), {}};
    record_.fields.clear();
    record_.problem = LineTooLong();
  } else if (!any) {
    return false;
  }
  set = StudySet{};
  set.index = index_++;
  set.line = record_.line;
  // A broken row keeps an empty text for each parameter of the table's columns, so that
  // its record shows the command's n and T only where the table has no such column.
  set.texts.resize(parameterColumns_.size());
  for (std::size_t i = 0; i < parameterColumns_.size(); ++i) {
    if (parameterColumns_[i]) set.texts[i].emplace();
  }
  if (solverColumn_) set.solver.emplace();
  if (!record_.problem.empty()) {
    set.problem = record_.problem;
    return true;
  }
  if (record_.fields.size() != columns_) {
    // The name still tells the user which set it was, where the row reaches that far.
    if (nameColumn_ && *nameColumn_ < record_.fields.size())
      set.name = record_.fields[*nameColumn_];
    set.problem = "line " + std::to_string(record_.line) + ": " +
                  std::to_string(record_.fields.size()) + " fields where the header has " +
                  std::to_string(columns_);
    return true;
  }
  if (nameColumn_) set.name = record_.fields[*nameColumn_];
  if (solverColumn_) set.solver = record_.fields[*solverColumn_];
  set.texts.resize(parameterColumns_.size());
  for (std::size_t i = 0; i < parameterColumns_.size(); ++i) {
    // No number holds a NUL, so showing it escaped changes only the message that quotes it.
    if (parameterColumns_[i]) set.texts[i] = WithNulShown(record_.fields[*parameterColumns_[i]]);
  }
  set.carried.reserve(carriedColumns_.size());
  for (const std::size_t c : carriedColumns_) set.carried.push_back(std::move(record_.fields[c]));
  return true;
}

std::optional<double> ParameterTable::Fraction() const {
  if (!size_ || *size_ == 0) return std::nullopt;
  return std::min(1.0, static_cast<double>(reader_.Consumed()) / static_cast<double>(*size_));
}

bool ParameterTable::SetsSettings() const {
  if (solverColumn_) return true;
  const auto parameters = StudyParameters(model_);
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i].setting && parameterColumns_[i]) return true;
  }
  return false;
}

}  // namespace solar
