#include "batch/listing_line_reader.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "measure/measurement_listing.h"
#include "measure/number_text.h"

namespace solar {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
/// How much of a line a message or a report shows [characters].
constexpr std::size_t kShownCharacters = 200;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

/// A number text as a listing holds it; nothing where the field is no number. ParseReal
/// raises for a text that is not one, and a raise costs far more than a line, so a field
/// that cannot start a number is turned away before it.
bool ReadNumber(std::string_view text, double& value) {
  if (text == "NAN") {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (text == "INF" || text == "-INF") {
    value = text == "INF" ? std::numeric_limits<double>::infinity()
                          : -std::numeric_limits<double>::infinity();
    return true;
  }
  std::size_t at = text.starts_with('-') || text.starts_with('+') ? 1 : 0;
  if (at >= text.size()) return false;
  const char first = text[at];
  if (!IsDigit(first) && first != '.' && first != ',') return false;
  for (const char c : text) {
    if (!IsDigit(c) && c != '.' && c != ',' && c != '-' && c != '+' && c != 'E' && c != 'e') {
      return false;
    }
  }
  // A listing's numbers have the decimal separator of the locale they were written in; a
  // text holds at most one, and "," cannot be the thousands separator (there is none).
  const char separator = text.find(',') != std::string_view::npos ? ',' : '.';
  try {
    value = ParseReal(text, separator);
  } catch (const EOverflow&) {
    // A number text all the same, beyond the doubles: it has no size to compare.
    value = std::numeric_limits<double>::quiet_NaN();
  } catch (const Error&) {
    return false;
  }
  return true;
}

}  // namespace

std::string_view ListingLine::Content() const {
  std::string_view content = bytes;
  while (!content.empty() && IsBlank(content.back())) content.remove_suffix(1);
  return content;
}

void ListingLineReader::Fail(const std::string& problem) const {
  throw ListingReadError(name_ + ": " + problem);
}

bool ListingLineReader::ReadRaw(ListingLine& line) {
  using Traits = std::streambuf::traits_type;
  line.bytes.clear();
  int c = in_.sbumpc();
  if (c == Traits::eof()) return false;
  ++lines_;
  for (; c != Traits::eof() && c != '\n' && c != '\r'; c = in_.sbumpc()) {
    if (c == 0) Fail("line " + std::to_string(lines_) + ": a NUL byte; not a listing");
    if (line.bytes.size() >= kLongestLine) {
      Fail("line " + std::to_string(lines_) + ": longer than " + std::to_string(kLongestLine) +
           " bytes; not a listing");
    }
    line.bytes += static_cast<char>(c);
  }
  if (c == '\r') {
    line.end = LineEnd::Cr;
    if (in_.sgetc() == '\n') {
      in_.sbumpc();
      line.end = LineEnd::CrLf;
    }
  } else {
    line.end = c == '\n' ? LineEnd::Lf : LineEnd::None;
  }
  line.number = lines_;
  if (lines_ == 1 && line.bytes.starts_with(kByteOrderMark)) {
    byteOrderMark_ = true;
    line.bytes.erase(0, kByteOrderMark.size());
  }
  return true;
}

bool ListingLineReader::ReadPoint(ListingLine& line) const {
  const std::string_view bytes = line.bytes;
  std::size_t at = 0;
  while (at < bytes.size() && IsBlank(bytes[at])) ++at;
  const std::size_t vAt = at;
  while (at < bytes.size() && !IsBlank(bytes[at])) ++at;
  const std::size_t vEnd = at;
  while (at < bytes.size() && IsBlank(bytes[at])) ++at;
  const std::size_t iAt = at;
  while (at < bytes.size() && !IsBlank(bytes[at])) ++at;
  const std::size_t iEnd = at;
  while (at < bytes.size() && IsBlank(bytes[at])) ++at;
  if (vEnd == vAt || iEnd == iAt || at != bytes.size()) return false;
  if (!ReadNumber(bytes.substr(vAt, vEnd - vAt), line.V) ||
      !ReadNumber(bytes.substr(iAt, iEnd - iAt), line.I)) {
    return false;
  }
  line.vAt = vAt;
  line.vSize = vEnd - vAt;
  line.iAt = iAt;
  line.iSize = iEnd - iAt;
  line.otherSpacing = vAt != 0 || bytes.substr(vEnd, iAt - vEnd) != "     ";
  return true;
}

bool ListingLineReader::ReadClassified(ListingLine& line) {
  if (!ReadRaw(line)) {
    if (lines_ == 0) {
      Fail(byteOrderMark_ ? "holds nothing but a byte order mark; not a listing"
                          : "empty; not a listing");
    }
    if (headerOnly_) {
      Fail("line 1: '" + ShownLine(firstLine_) +
           "' is neither the listing's header nor a point, and no point follows; not a listing");
    }
    return false;
  }
  const std::string_view content = line.Content();
  line.trailingBlanks = content.size() != line.bytes.size();
  line.otherSpacing = false;
  line.vAt = line.vSize = line.iAt = line.iSize = 0;
  line.V = line.I = 0;
  if (ReadPoint(line)) {
    line.kind = ListingLine::Kind::Point;
    ++points_;
    headerOnly_ = false;
  } else if (line.number == 1) {
    line.kind = ListingLine::Kind::Header;
    headerOnly_ = line.bytes != kListingHeader;
    if (headerOnly_) firstLine_ = line.bytes.substr(0, kShownCharacters);
  } else if (content.empty()) {
    line.kind = ListingLine::Kind::Blank;
  } else if (points_ == 0) {
    Fail("line " + std::to_string(line.number) + ": '" + ShownLine(line.bytes) +
         "' is not a point of a listing (a voltage, blanks and a current)");
  } else {
    line.kind = ListingLine::Kind::Text;
  }
  return true;
}

void ListingLineReader::TakeRun(ListingLine& line, const ListingLine* next) {
  if (line.kind != ListingLine::Kind::Point) {
    line.run = runs_;
    return;
  }
  // Each run sweeps upward, so a voltage that is not above the one before starts the next
  // run; unless one voltage alone is out of its place, edited by hand: the point before
  // stood above the run (this one goes on from the one before that), or this one alone fell
  // (the next goes on from the point before).
  bool starts = runPoints_ == 0 || !(line.V > previousV_);
  if (starts && runPoints_ >= 2 && line.V > beforePrevious_) starts = false;
  if (starts && runPoints_ >= 1 && next != nullptr && next->kind == ListingLine::Kind::Point &&
      next->V > previousV_) {
    starts = false;
  }
  if (starts) {
    ++runs_;
    runPoints_ = 0;
  }
  beforePrevious_ = previousV_;
  previousV_ = line.V;
  ++runPoints_;
  line.run = runs_;
}

bool ListingLineReader::Next(ListingLine& line) {
  if (!started_) {
    started_ = true;
    haveNext_ = ReadClassified(next_);
  }
  if (!haveNext_) return false;
  std::swap(line, next_);
  haveNext_ = ReadClassified(next_);
  TakeRun(line, haveNext_ ? &next_ : nullptr);
  return true;
}

std::string ShownLine(std::string_view bytes) {
  if (bytes == kListingHeader || bytes == kListingHeaderUtf8) {
    return std::string(kListingHeaderUtf8);
  }
  std::string shown;
  for (const char c : bytes) {
    if (shown.size() >= kShownCharacters) {
      shown += "...";
      break;
    }
    if (c >= ' ' && c < '\x7f' && c != '\\') {
      shown += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
      shown += escaped;
    }
  }
  return shown;
}

}  // namespace solar
