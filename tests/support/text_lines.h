#pragma once
// A command's or a file's text cut up as the tests read it.

#include <sstream>
#include <string>
#include <vector>

namespace solar::test {

/// The lines of a text, split at '\n' (a final line without one counts; a '\r' stays).
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// The fields of an unquoted CSV row, empty ones included ("a,," is three).
inline std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (const char c : line) {
    if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace solar::test
