// The table reader on arbitrary bytes, two ways. As a table: every input is read to its end
// without a crash or a hang, and a record's fields never exceed the record limit. As fields:
// the bytes, cut into fields at 0xFF and into records at 0xFE, are written as the study
// writes its rows (AppendCsvField, ",", LF) and must read back field for field.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "curve/line_limit_buffer.h"
#include "measure/csv_text.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

void ReadAsTable(std::string_view bytes) {
  // Through the line limit, as the study reads its table.
  std::istringstream text{std::string(bytes)};
  solar::LineLimitBuffer limit(*text.rdbuf());
  std::istream in(&limit);
  solar::CsvReader reader(in);
  solar::CsvRecord record;
  std::size_t records = 0;
  std::size_t lastLine = 0;
  while (reader.Next(record)) {
    std::size_t kept = 0;
    for (const std::string& f : record.fields) kept += f.size();
    if (kept > solar::CsvReader::kLongestRecord) __builtin_trap();
    // Records come in order, each from a line of its own.
    if (record.line <= lastLine) __builtin_trap();
    lastLine = record.line;
    // Every record takes at least one byte: no endless run of empty records.
    if (++records > bytes.size() + 1) __builtin_trap();
  }
  if (reader.Consumed() > bytes.size()) __builtin_trap();
  if (!reader.AtEnd()) __builtin_trap();
}

void RoundTrip(std::string_view bytes) {
  // A header line first, as the study writes one: a byte order mark or a blank first field
  // of the data then stays data. A fixed last field keeps a row from being blank.
  Records written{{"name", "end"}};
  std::vector<std::string> fields(1);
  for (const char c : bytes) {
    if (c == '\xFF') {
      fields.emplace_back();
    } else if (c == '\xFE') {
      fields.push_back("end");
      written.push_back(std::move(fields));
      fields.assign(1, {});
    } else {
      fields.back() += c;
    }
  }
  fields.push_back("end");
  written.push_back(std::move(fields));

  std::string text;
  for (const auto& record : written) {
    for (std::size_t i = 0; i < record.size(); ++i) {
      if (i > 0) text += ',';
      solar::AppendCsvField(text, record[i]);
    }
    text += '\n';
  }
  std::istringstream in(text);
  solar::CsvReader reader(in);
  solar::CsvRecord record;
  Records read;
  while (reader.Next(record)) {
    if (!record.problem.empty()) __builtin_trap();
    read.push_back(record.fields);
  }
  if (read != written) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ReadAsTable(bytes);
  RoundTrip(bytes);
  return 0;
}
