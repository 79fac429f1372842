#include "compare/listing_line_reader.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "measure/csv_text.h"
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

/// Whether a field is a number text as ParseReal takes one (a sign, digits with at most one
/// separator, "." or ",", an exponent of up to three digits), or one of the texts FormatReal
/// writes for the values that have no number. Told apart without reading the value: most
/// values are never needed, and ParseReal sets and restores the x87 state on every call.
bool IsNumberText(std::string_view text) {
  if (text == "NAN" || text == "INF" || text == "-INF") return true;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  while (i < text.size() && IsDigit(text[i])) ++i, digits = true;
  bool separator = false;
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    separator = true;
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, digits = true;
  }
  if (!digits && !separator) return false;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // ParseReal takes no further digit once the exponent has reached 500.
    int exponent = 0;
    while (i < text.size() && IsDigit(text[i]) && exponent < 500) {
      exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
  }
  return i == text.size();
}

}  // namespace

double ListingNumberValue(std::string_view text) {
  if (text == "NAN") return std::numeric_limits<double>::quiet_NaN();
  if (text == "INF") return std::numeric_limits<double>::infinity();
  if (text == "-INF") return -std::numeric_limits<double>::infinity();
  // A listing's numbers have the decimal separator of the locale they were written in; a
  // text holds at most one, and "," cannot be the thousands separator (there is none).
  const char separator = text.find(',') != std::string_view::npos ? ',' : '.';
  try {
    return ParseReal(text, separator);
  } catch (const Error&) {
    // A number text all the same, beyond the doubles: it has no size to compare.
    return std::numeric_limits<double>::quiet_NaN();
  }
}

std::string_view ListingLine::Content() const {
  std::string_view content = bytes;
  while (!content.empty() && IsBlank(content.back())) content.remove_suffix(1);
  return content;
}

void ListingLineReader::Fail(const std::string& problem) const {
  throw ListingReadError(name_ + ": " + problem);
}

bool ListingLineReader::Fill() {
  if (ended_) return false;
  chunk_.resize(kChunkBytes);
  const std::streamsize got = in_.sgetn(chunk_.data(), static_cast<std::streamsize>(kChunkBytes));
  at_ = 0;
  end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
  ended_ = end_ == 0;
  // A text in UTF-16 or UTF-32 has zero bytes in its first line, which would be named
  // without the encoding that put them there.
  if (!filled_ && !ended_) {
    filled_ = true;
    const std::string encoding = UnsupportedEncoding(std::string_view(chunk_.data(), end_));
    if (!encoding.empty()) Fail("line 1: " + encoding + "; not a listing");
  }
  return !ended_;
}

bool ListingLineReader::ReadRaw(ListingLine& line) {
  line.bytes.clear();
  if (at_ == end_ && !Fill()) return false;
  ++lines_;
  // The bytes up to the line end, taken a stretch at a time.
  int c = -1;
  for (;;) {
    const char* begin = chunk_.data() + at_;
    std::size_t n = 0;
    while (at_ + n < end_ && begin[n] != '\n' && begin[n] != '\r' && begin[n] != '\0') ++n;
    if (line.bytes.size() + n > kLongestLine) {
      Fail("line " + std::to_string(lines_) + ": longer than " + std::to_string(kLongestLine) +
           " bytes; not a listing");
    }
    line.bytes.append(begin, n);
    at_ += n;
    if (at_ == end_) {
      if (!Fill()) break;
      continue;
    }
    c = static_cast<unsigned char>(chunk_[at_++]);
    if (c == 0) Fail("line " + std::to_string(lines_) + ": a NUL byte; not a listing");
    break;
  }
  if (c == '\r') {
    line.end = LineEnd::Cr;
    if ((at_ < end_ || Fill()) && chunk_[at_] == '\n') {
      ++at_;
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

bool ListingLineReader::ReadPoint(ListingLine& line) {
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
  const std::string_view V = bytes.substr(vAt, vEnd - vAt);
  if (!IsNumberText(V) || !IsNumberText(bytes.substr(iAt, iEnd - iAt))) return false;
  // A sweep's voltages come again in every run: their values are kept, not read again.
  const auto known = voltages_.find(V);
  if (known != voltages_.end()) {
    line.V = known->second;
  } else {
    line.V = ListingNumberValue(V);
    if (voltages_.size() >= kKeptVoltages) voltages_.clear();
    voltages_.emplace(V, line.V);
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
    if (headerOnly_ && firstLine_.empty()) {
      Fail(byteOrderMark_ ? "holds nothing but a byte order mark; not a listing"
                          : "holds nothing but blank lines; not a listing");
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
  line.V = 0;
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
