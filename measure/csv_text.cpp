#include "measure/csv_text.h"

#include <istream>

namespace solar {
namespace {

bool NeedsQuotes(std::string_view field) {
  return field.find_first_of(",\"\r\n") != std::string_view::npos || field.starts_with('#');
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

void AppendCsvField(std::string& line, std::string_view field) {
  if (!NeedsQuotes(field)) {
    line.append(field);
    return;
  }
  line += '"';
  for (const char c : field) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

bool CsvReader::ReadLine(std::string& line) {
  line.clear();
  // Byte by byte from the buffer rather than std::getline, which would first take in a
  // line of any length whole.
  std::streambuf* buffer = in_.rdbuf();
  int c = buffer != nullptr ? buffer->sbumpc() : std::char_traits<char>::eof();
  if (c == std::char_traits<char>::eof()) return false;
  for (; c != std::char_traits<char>::eof() && c != '\n'; c = buffer->sbumpc()) {
    ++consumed_;
    if (line.size() <= kLongestRecord) {
      line += static_cast<char>(c);
    } else {
      tooLong_ = true;
    }
  }
  ++consumed_;
  ++lineNumber_;
  if (lineNumber_ == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool CsvReader::Next(CsvRecord& record) {
  record.fields.clear();
  record.problem.clear();
  // Skip what holds no record.
  for (;;) {
    tooLong_ = false;
    if (!ReadLine(line_)) return false;
    const std::size_t first = line_.find_first_not_of(" \t");
    if (first != std::string::npos && line_[first] != '#') break;
  }
  record.line = lineNumber_;

  std::string field;
  std::size_t at = 0;
  std::size_t recordSize = line_.size();
  for (;;) {
    const std::size_t column = record.fields.size() + 1;
    field.clear();
    // Blanks before an opening quote belong to no field's text.
    std::size_t start = at;
    while (start < line_.size() && IsBlank(line_[start])) ++start;
    if (start < line_.size() && line_[start] == '"') {
      at = start + 1;
      for (;;) {
        const std::size_t quote = line_.find('"', at);
        if (quote == std::string::npos) {
          // The field goes on over the line break.
          field.append(line_, at);
          field += '\n';
          if (!ReadLine(line_) || (recordSize += line_.size()) > kLongestRecord || tooLong_) {
            record.problem = "line " + std::to_string(record.line) + ", column " +
                             std::to_string(column) + ": a quote is left open";
            return true;
          }
          at = 0;
          continue;
        }
        field.append(line_, at, quote - at);
        if (quote + 1 < line_.size() && line_[quote + 1] == '"') {
          field += '"';
          at = quote + 2;
          continue;
        }
        at = quote + 1;
        break;
      }
      while (at < line_.size() && IsBlank(line_[at])) ++at;
      if (at < line_.size() && line_[at] != ',') {
        record.problem = "line " + std::to_string(lineNumber_) + ", column " +
                         std::to_string(column) + ": text after the closing quote";
        return true;
      }
    } else {
      const std::size_t comma = line_.find(',', at);
      const std::size_t end = comma == std::string::npos ? line_.size() : comma;
      field.assign(line_, at, end - at);
      at = end;
    }
    record.fields.push_back(field);
    if (at >= line_.size()) break;
    ++at;  // past the comma
  }
  if (recordSize > kLongestRecord || tooLong_) {
    record.problem = "line " + std::to_string(record.line) + ": a record longer than " +
                     std::to_string(kLongestRecord) + " bytes";
  }
  return true;
}

}  // namespace solar
