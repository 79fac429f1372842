#include "measure/csv_text.h"

#include <algorithm>
#include <istream>
#include <streambuf>

#include "measure/measure_errors.h"

namespace solar {
namespace {

constexpr int kEnd = std::char_traits<char>::eof();

bool IsBlank(int c) {
  return c == ' ' || c == '\t';
}

bool IsLineEnd(int c) {
  return c == '\n' || c == '\r';
}

bool NeedsQuotes(std::string_view field) {
  if (field.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  // The reader skips blanks before it looks for a comment's "#".
  const std::size_t first = field.find_first_not_of(" \t");
  return first != std::string_view::npos && field[first] == '#';
}

std::string Where(std::size_t line, std::size_t column) {
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

/// The encoding a byte order mark in front names, where it is one this reader does not
/// take; empty otherwise. UTF-32 LE begins like UTF-16 LE, so it is tried first.
std::string_view EncodingByMark(std::string_view front) {
  if (front.starts_with(std::string_view("\xFF\xFE\0\0", 4))) return "UTF-32 (little-endian)";
  if (front.starts_with(std::string_view("\0\0\xFE\xFF", 4))) return "UTF-32 (big-endian)";
  if (front.starts_with("\xFF\xFE")) return "UTF-16 (little-endian)";
  if (front.starts_with("\xFE\xFF")) return "UTF-16 (big-endian)";
  return {};
}

/// The encoding that the zero bytes of a text without a mark show: ASCII characters in
/// UTF-16 have one zero byte beside each, in UTF-32 three; two characters tell, so that a
/// NUL in a text's second byte alone is data. Empty otherwise.
std::string_view EncodingByZeroBytes(std::string_view front) {
  const auto zero = [&front](std::size_t i) { return i < front.size() && front[i] == '\0'; };
  const auto other = [&front](std::size_t i) { return i < front.size() && front[i] != '\0'; };
  if (other(0) && zero(1) && zero(2) && zero(3)) return "UTF-32 (little-endian)";
  if (zero(0) && zero(1) && zero(2) && other(3)) return "UTF-32 (big-endian)";
  if (other(0) && zero(1) && other(2) && zero(3)) return "UTF-16 (little-endian)";
  if (zero(0) && other(1) && zero(2) && other(3)) return "UTF-16 (big-endian)";
  return {};
}

}  // namespace

std::string UnsupportedEncoding(std::string_view front) {
  if (const std::string_view mark = EncodingByMark(front); !mark.empty()) {
    return "the text is " + std::string(mark) + ", by its byte order mark";
  }
  if (const std::string_view zeros = EncodingByZeroBytes(front); !zeros.empty()) {
    return "the text is " + std::string(zeros) + ", by its zero bytes";
  }
  return {};
}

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

CsvReader::CsvReader(std::istream& in, char separator)
    : buffer_(in.rdbuf()), separator_(separator) {}

// Byte by byte from the buffer rather than std::getline, which would first take in a line
// of any length whole.
int CsvReader::Peek() {
  if (pendingAt_ < pending_.size()) return static_cast<unsigned char>(pending_[pendingAt_]);
  return buffer_ != nullptr ? buffer_->sgetc() : kEnd;
}

int CsvReader::Take() {
  int c = kEnd;
  if (pendingAt_ < pending_.size()) {
    c = static_cast<unsigned char>(pending_[pendingAt_++]);
  } else if (buffer_ != nullptr) {
    c = buffer_->sbumpc();
  }
  if (c != kEnd) {
    ++consumed_;
    ++recordSize_;
  }
  return c;
}

/// After a CR or LF has been taken: a CR LF pair is one line end.
void CsvReader::TakeLineEnd(int c) {
  if (c == '\r' && Peek() == '\n') Take();
  ++lineNumber_;
}

void CsvReader::Keep(std::string& field, char c) {
  // Beyond the limit the record is only scanned for its end; nothing more is kept.
  if (recordSize_ <= kLongestRecord) field += c;
}

/// Looks at the first bytes for a byte order mark: a UTF-8 one is dropped, another ends the
/// text with a problem record.
bool CsvReader::StartOfText(CsvRecord& record) {
  started_ = true;
  while (pending_.size() < 4) {
    const int c = buffer_ != nullptr ? buffer_->sbumpc() : kEnd;
    if (c == kEnd) break;
    pending_ += static_cast<char>(c);
  }
  if (pending_.starts_with("\xEF\xBB\xBF")) {
    pendingAt_ = 3;
    consumed_ = 3;
  }
  const std::string encoding = UnsupportedEncoding(pending_);
  if (encoding.empty()) return false;
  ended_ = true;
  record.line = 1;
  record.problem = "line 1: " + encoding + "; a table must be UTF-8";
  return true;
}

/// Passes over blank lines and comment lines; false at the end of the text.
bool CsvReader::SkipLinesWithoutRecord() {
  for (;;) {
    // Blanks in front are looked at, not taken: they belong to the first field's text.
    std::string blanks;
    int c = Peek();
    if (c == kEnd) return false;
    if (!IsBlank(c) && c != '#' && !IsLineEnd(c)) return true;
    // A line of blanks may be long; it is read through once, and its blanks put back in
    // front when they turn out to start a record.
    while (IsBlank(c = Take())) {
      if (blanks.size() <= kLongestRecord) blanks += static_cast<char>(c);
    }
    if (c == '#') {
      while (c != kEnd && !IsLineEnd(c)) c = Take();
    }
    if (IsLineEnd(c)) {
      TakeLineEnd(c);
      continue;
    }
    if (c == kEnd) return false;
    // A record after blanks: the blanks and this byte go back in front of the rest.
    const std::size_t putBack = blanks.size() + 1;
    pending_ =
        blanks + static_cast<char>(c) + pending_.substr(std::min(pendingAt_, pending_.size()));
    pendingAt_ = 0;
    consumed_ -= putBack;
    return true;
  }
}

bool CsvReader::Next(CsvRecord& record) {
  record.fields.clear();
  record.problem.clear();
  if (!started_ && StartOfText(record)) return true;
  if (ended_ || !SkipLinesWithoutRecord()) return false;
  record.line = lineNumber_;
  recordSize_ = 0;

  enum class State { FieldStart, Unquoted, Quoted, AfterQuote, BrokenTail };
  State state = State::FieldStart;
  bool tailQuoted = false;  ///< in BrokenTail: inside a pair of quotes
  std::string field;
  std::string blanks;  ///< in front of a field; dropped when a quote follows them
  bool tooLong = false;
  const auto endField = [&] {
    if (recordSize_ > kLongestRecord) tooLong = true;
    if (!tooLong && record.problem.empty()) record.fields.push_back(field);
    field.clear();
    blanks.clear();
    state = State::FieldStart;
  };
  const auto problem = [&](std::string text) {
    if (record.problem.empty()) record.problem = std::move(text);
  };

  int c = kEnd;
  for (;;) {
    c = Take();
    if (endAtLongRecord_ && recordSize_ > kLongestRecord) {
      ended_ = true;
      record.fields.clear();
      record.problem = "line " + std::to_string(record.line) + ": a record longer than " +
                       std::to_string(kLongestRecord) + " bytes";
      return true;
    }
    const char byte = static_cast<char>(c);
    if (state == State::FieldStart) {
      if (IsBlank(c)) {
        Keep(blanks, byte);
        continue;
      }
      if (c == '"') {
        blanks.clear();
        state = State::Quoted;
        continue;
      }
      field = blanks;
      state = State::Unquoted;
    }
    if (state == State::Quoted) {
      if (c == kEnd) {
        // Every byte up to the end was the field's: the record can end nowhere sooner.
        record.problem = Where(record.line, record.fields.size() + 1) + "a quote is left open";
        return true;
      }
      if (c == '"' && Peek() == '"') {
        Take();
        Keep(field, '"');
      } else if (c == '"') {
        state = State::AfterQuote;
      } else {
        Keep(field, byte);
        // A quoted line break is the field's, but the lines still count.
        if (c == '\n' || (c == '\r' && Peek() != '\n')) ++lineNumber_;
      }
      continue;
    }
    if (state == State::BrokenTail) {
      // The record's fields are lost already, but its end is found as for any record: a
      // quote in what follows still encloses commas and line breaks.
      if (c == '"') {
        tailQuoted = !tailQuoted;
      } else if (tailQuoted && c != kEnd) {
        if (c == '\n' || (c == '\r' && Peek() != '\n')) ++lineNumber_;
      } else if (c == kEnd || IsLineEnd(c)) {
        break;
      }
      continue;
    }
    // Unquoted, or after a closing quote.
    if (c == separator_) {
      endField();
      continue;
    }
    if (c == kEnd || IsLineEnd(c)) break;
    if (state == State::Unquoted) {
      Keep(field, byte);
    } else if (!IsBlank(c)) {
      problem(Where(lineNumber_, record.fields.size() + 1) + "text after the closing quote");
      state = State::BrokenTail;
    }
  }
  endField();
  if (IsLineEnd(c)) TakeLineEnd(c);
  if (tooLong || recordSize_ > kLongestRecord) {
    record.problem = "line " + std::to_string(record.line) + ": a record longer than " +
                     std::to_string(kLongestRecord) + " bytes";
  }
  return true;
}

}  // namespace solar
