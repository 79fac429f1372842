#include "compare/listing_comparison.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <deque>
#include <map>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "compare/listing_line_reader.h"
#include "measure/measurement_listing.h"

namespace solar {
namespace {

/// Two voltages closer than this fraction of the larger (of 1 V below 1 V) are the same point:
/// far above the rounding that summing the steps leaves in the 15th digit, far below any
/// step of a sweep of at most 1,000,000 points over a range that is not itself tiny.
constexpr double kSameVoltage = 1e-9;
/// Two currents closer than this fraction of the larger are those of one cell: far above a
/// difference in the last printed digit, far below that of another cell's.
constexpr double kSameCell = 1e-9;
/// How far ahead a run that one file lacks is looked for [lines]; a longer run is paired in
/// order with the other file's.
constexpr std::size_t kLongestSkippedRun = 1 << 14;
/// And at most so many bytes of lines ahead, however long the lines.
constexpr std::size_t kMostBytesAhead = std::size_t{1} << 22;
/// FormatReal's significant digits.
constexpr int kPrintedDigits = 15;
/// Below one unit of the 14th digit; the differences of two 15-digit texts of one exponent
/// are whole units, so the half unit leaves room for the rounding of the subtraction.
constexpr double kLastDigitUnits = 9.5;

/// The lines of a file ahead of the comparison: two, so that a line that one file lacks can
/// be told from a line that differs, or up to a run's more, so that a run that one file
/// lacks can be told from a run that differs.
class LookAhead {
 public:
  explicit LookAhead(ListingLineReader& reader) : reader_(reader) {}

  /// The k-th line from here, or nullptr after the end.
  const ListingLine* Peek(std::size_t k) {
    while (lines_.size() <= k && !ended_) {
      // A line done with lends its storage to the next, so that reading allocates nothing.
      ListingLine line;
      if (!spare_.empty()) {
        line = std::move(spare_.back());
        spare_.pop_back();
      }
      if (reader_.Next(line)) {
        bytes_ += line.bytes.size();
        lines_.push_back(std::move(line));
      } else {
        ended_ = true;
      }
    }
    return k < lines_.size() ? &lines_[k] : nullptr;
  }

  void Pop() {
    bytes_ -= lines_.front().bytes.size();
    if (spare_.size() < kSpareLines) spare_.push_back(std::move(lines_.front()));
    lines_.pop_front();
  }

  std::size_t Consumed() const { return reader_.Lines() - lines_.size(); }
  std::size_t Bytes() const { return bytes_; }  ///< of the lines ahead
  ListingLineReader& Reader() { return reader_; }

 private:
  static constexpr std::size_t kSpareLines = 4;

  ListingLineReader& reader_;
  std::deque<ListingLine> lines_;
  std::vector<ListingLine> spare_;
  std::size_t bytes_ = 0;
  bool ended_ = false;
};

/// A number text's value in the x87 extended format, closer to the text than a double, for
/// the difference of two texts; `value` (the double) where the text has none of its own.
long double Extended(std::string_view text, double value) {
  char digits[64];
  std::size_t n = 0;
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.size() >= sizeof digits - 1) return static_cast<long double>(value);
  for (const char c : text) digits[n++] = c == ',' ? '.' : c;
  long double extended = 0;
  const auto [end, error] = std::from_chars(digits, digits + n, extended);
  // "." alone, "1E" and the like are numbers to ParseReal, and exactly their doubles.
  if (error != std::errc() || end != digits + n) return static_cast<long double>(value);
  return extended;
}

bool IsPoint(const ListingLine& line) {
  return line.kind == ListingLine::Kind::Point;
}

bool SameVoltage(const ListingLine& a, const ListingLine& b) {
  if (a.VText() == b.VText()) return true;
  const double larger = std::max({1.0, std::fabs(a.V), std::fabs(b.V)});
  return std::fabs(a.V - b.V) <= kSameVoltage * larger;
}

/// Whether two points are those of one cell at one voltage: the first points of two runs
/// that are alike are runs of one cell.
bool Alike(const ListingLine& a, const ListingLine& b) {
  if (!IsPoint(a) || !IsPoint(b) || !SameVoltage(a, b)) return false;
  if (a.IText() == b.IText()) return true;
  const double Ia = ListingNumberValue(a.IText());
  const double Ib = ListingNumberValue(b.IText());
  return std::fabs(Ia - Ib) <= kSameCell * std::max(std::fabs(Ia), std::fabs(Ib));
}

class Comparer {
 public:
  Comparer(ListingLineReader& oldFile, ListingLineReader& newFile) : old_(oldFile), new_(newFile) {}

  ListingComparison Compare() {
    c_.identical = true;
    CompareHeaders();
    for (;;) {
      const ListingLine* a = old_.Peek(0);
      const ListingLine* b = new_.Peek(0);
      if (a == nullptr && b == nullptr) break;
      if (a != nullptr && b != nullptr) {
        if (StartRuns(*a, *b) && !Alike(*a, *b) && SkipRun(*a, *b)) continue;
        if (Partners(*a, *b)) {
          Pair(*a, *b);
          continue;
        }
        // One line changed in place (its voltage too, or a point turned into text): the
        // lines after it are partners again.
        const bool replaceable = !IsPoint(*a) || !IsPoint(*b) || OldAt(*a) == NewAt(*b);
        const ListingLine* a1 = old_.Peek(1);
        const ListingLine* b1 = new_.Peek(1);
        if (replaceable && a1 != nullptr && b1 != nullptr && Partners(*a1, *b1)) {
          Pair(*a, *b);
          continue;
        }
        if (OldComesFirst(*a, *b)) {
          Missing(*a);
        } else {
          Extra(*b);
        }
      } else if (a != nullptr) {
        Missing(*a);
      } else {
        Extra(*b);
      }
    }
    c_.identical = c_.identical && old_.Reader().ByteOrderMark() == new_.Reader().ByteOrderMark();
    FlushRuns(kEnd);
    Finish(old_.Reader(), c_.oldForm);
    Finish(new_.Reader(), c_.newForm);
    return std::move(c_);
  }

 private:
  /// Where a line of either file stands in the sequence of paired runs: its run's number,
  /// moved on by the runs that only the other file holds before it.
  std::size_t OldAt(const ListingLine& a) const { return a.run + extraRuns_; }
  std::size_t NewAt(const ListingLine& b) const { return b.run + missingRuns_; }

  /// Whether the two lines stand for the same line of the listing: points of paired runs at
  /// the same voltage, or two lines of other text at the same place.
  bool Partners(const ListingLine& a, const ListingLine& b) const {
    if (IsPoint(a) != IsPoint(b)) return false;
    return !IsPoint(a) || (OldAt(a) == NewAt(b) && SameVoltage(a, b));
  }

  /// Which of two lines that are not partners the listing has first: the text that is no
  /// point (it stands alone), otherwise the earlier run, then the lower voltage.
  bool OldComesFirst(const ListingLine& a, const ListingLine& b) const {
    if (!IsPoint(a)) return true;
    if (!IsPoint(b)) return false;
    if (OldAt(a) != NewAt(b)) return OldAt(a) < NewAt(b);
    return a.V < b.V;
  }

  /// Whether both lines are the first points of runs that are to be paired.
  bool StartRuns(const ListingLine& a, const ListingLine& b) const {
    return IsPoint(a) && IsPoint(b) && a.run != oldRun_ && b.run != newRun_ && OldAt(a) == NewAt(b);
  }

  /// The distance to the first point of the run after `run` in `file`, within reach.
  static std::optional<std::size_t> NextRun(LookAhead& file, std::size_t run) {
    for (std::size_t k = 1; k <= kLongestSkippedRun; ++k) {
      const ListingLine* line = file.Peek(k);
      if (line == nullptr || file.Bytes() > kMostBytesAhead) return std::nullopt;
      if (IsPoint(*line) && line->run > run) return k;
    }
    return std::nullopt;
  }

  /// Whether the runs starting `i` lines ahead in the old file and `j` in the new one are of
  /// one cell: their first two points alike.
  bool RunsAlike(std::size_t i, std::size_t j) {
    const ListingLine* a = old_.Peek(i);
    const ListingLine* b = new_.Peek(j);
    if (a == nullptr || b == nullptr || !Alike(*a, *b)) return false;
    const ListingLine* a1 = old_.Peek(i + 1);
    const ListingLine* b1 = new_.Peek(j + 1);
    const bool bothGoOn = a1 != nullptr && b1 != nullptr && IsPoint(*a1) && IsPoint(*b1) &&
                          a1->run == a->run && b1->run == b->run;
    return !bothGoOn || Alike(*a1, *b1);
  }

  /// Where the runs that start at `a` and `b` are of other cells, and the run after one of
  /// them is of the other's cell, that one is a run its file alone holds: all of its lines
  /// go as missing (or extra), and the runs after it are paired one on. True when it did so.
  bool SkipRun(const ListingLine& a, const ListingLine& b) {
    const std::optional<std::size_t> oldNext = NextRun(old_, a.run);
    const std::optional<std::size_t> newNext = NextRun(new_, b.run);
    const bool oldAlone = oldNext && RunsAlike(*oldNext, 0);
    const bool newAlone = newNext && RunsAlike(0, *newNext);
    if (oldAlone == newAlone) return false;
    if (oldAlone) {
      ++missingRuns_;
      for (std::size_t k = *oldNext; k > 0; --k) Missing(*old_.Peek(0));
    } else {
      ++extraRuns_;
      for (std::size_t k = *newNext; k > 0; --k) Extra(*new_.Peek(0));
    }
    return true;
  }

  void CompareHeaders() {
    const ListingLine* a = old_.Peek(0);
    const ListingLine* b = new_.Peek(0);
    const bool oldHeader = a != nullptr && a->kind == ListingLine::Kind::Header;
    const bool newHeader = b != nullptr && b->kind == ListingLine::Kind::Header;
    if (!oldHeader) c_.oldForm.header = ListingForm::Header::Missing;
    if (!newHeader) c_.newForm.header = ListingForm::Header::Missing;
    if (oldHeader && newHeader) {
      TakeHeader(*a, c_.oldForm);
      TakeHeader(*b, c_.newForm);
      if (a->Content() != b->Content()) {
        c_.headerDiffers = true;
        NoteFirst({1, 1, 0}, a->bytes, b->bytes);
      }
      Consume(*a, *b);
    } else if (oldHeader || newHeader) {
      // One file lost its header: the other's header has no partner; the points do.
      const ListingLine& h = oldHeader ? *a : *b;
      TakeHeader(h, oldHeader ? c_.oldForm : c_.newForm);
      if (oldHeader) {
        NoteFirst({1, 0, 0}, h.bytes, std::nullopt);
      } else {
        NoteFirst({0, 1, 0}, std::nullopt, h.bytes);
      }
      c_.headerDiffers = true;
      Form(h, oldHeader ? c_.oldForm : c_.newForm);
      (oldHeader ? old_ : new_).Pop();
    }
  }

  static void TakeHeader(const ListingLine& line, ListingForm& form) {
    const std::string_view content = line.Content();
    if (content == kListingHeader) {
      form.header = ListingForm::Header::Listing;
    } else {
      form.header =
          content == kListingHeaderUtf8 ? ListingForm::Header::Utf8 : ListingForm::Header::Other;
      form.headerBytes = line.bytes;
    }
  }

  /// The paired runs at `at` (OldAt, NewAt); `line`, a point, names its file's run.
  RunDifference& Run(std::size_t at, const ListingLine& line, bool old) {
    at = std::max<std::size_t>(at, 1);
    RunDifference& r = open_[at];
    r.run = at;
    if (IsPoint(line)) (old ? r.oldRun : r.newRun) = line.run;
    return r;
  }

  /// Puts the runs below `below`, which neither file can reach again, into the result.
  void FlushRuns(std::size_t below) {
    while (!open_.empty() && open_.begin()->first < below) {
      const RunDifference& r = open_.begin()->second;
      if (r.Any()) {
        ++c_.runsWithDifferences;
        if (c_.runs.size() < ListingComparison::kMostListedRuns) c_.runs.push_back(r);
      }
      open_.erase(open_.begin());
    }
  }

  void NoteFirst(const LinePlace& at, std::optional<std::string> oldText,
                 std::optional<std::string> newText) {
    c_.identical = false;
    if (c_.first) return;
    c_.first = FirstDifference{at, std::move(oldText), std::move(newText)};
  }

  static void Form(const ListingLine& line, ListingForm& form) {
    if (line.end == LineEnd::Lf) form.lf.Add(line.number);
    if (line.end == LineEnd::Cr) form.cr.Add(line.number);
    if (line.end == LineEnd::None) form.unended = true;
    if (line.trailingBlanks) form.trailingBlanks.Add(line.number);
    if (line.otherSpacing) form.otherSpacing.Add(line.number);
    if (line.kind == ListingLine::Kind::Text) form.textLines.Add(line.number);
    if (line.kind == ListingLine::Kind::Blank) form.blankLines.Add(line.number);
  }

  /// Both lines are done with: their forms counted, both files one line on.
  void Consume(const ListingLine& a, const ListingLine& b) {
    if (a.bytes != b.bytes || a.end != b.end) c_.identical = false;
    Form(a, c_.oldForm);
    Form(b, c_.newForm);
    if (IsPoint(a)) oldRun_ = a.run;
    if (IsPoint(b)) newRun_ = b.run;
    old_.Pop();
    new_.Pop();
    Advanced();
  }

  void Advanced() {
    const ListingLine* a = old_.Peek(0);
    const ListingLine* b = new_.Peek(0);
    const std::size_t reached =
        std::min(a != nullptr ? OldAt(*a) : kEnd, b != nullptr ? NewAt(*b) : kEnd);
    FlushRuns(reached);
  }

  /// One quantity's texts `a` and `b` that differ in value (`va`, `vb` as ParseReal reads
  /// them), on the line at `at` whose old voltage is `V`.
  void Quantity(QuantityDifferences& q, std::string_view a, std::string_view b, double va,
                double vb, const LinePlace& at, double V) {
    ++q.differing;
    if (!std::isfinite(va - vb)) {
      ++q.unsized;
      c_.lastDigitOnly = false;
      return;
    }
    // The difference of the texts, not of the doubles nearest them: those lie up to half a
    // double's spacing from their texts, which near 0.005 A is a tenth of a unit in the 15th
    // digit, so that two texts one unit apart would differ by 9.54e-18 A instead of 1e-17 A.
    const long double pa = Extended(a, va);
    const long double pb = Extended(b, vb);
    const long double larger = std::max(std::fabs(pa), std::fabs(pb));
    const double difference = static_cast<double>(std::fabs(pa - pb));
    const auto largest = [&](LargestDifference& d, double value) {
      if (d.found && !(value > d.value)) return;
      d = LargestDifference{true, value, at, V};
    };
    largest(q.absolute, difference);
    largest(q.relative, static_cast<double>(std::fabs(pa - pb) / larger));
    const long double unit = std::pow(10.0L, std::floor(std::log10(larger)) - (kPrintedDigits - 1));
    const double units = static_cast<double>(std::fabs(pa - pb) / unit);
    c_.mostLastDigitUnits = std::max(c_.mostLastDigitUnits, units);
    c_.lastDigitOnly = c_.lastDigitOnly.value_or(true) && units < kLastDigitUnits;
  }

  void Pair(const ListingLine& a, const ListingLine& b) {
    RunDifference& r = Run(OldAt(a), a, true);
    if (IsPoint(a)) ++r.oldLines;
    RunDifference& rNew = Run(NewAt(b), b, false);
    if (IsPoint(b)) ++rNew.newLines;
    if (a.Content() != b.Content()) {
      const LinePlace at{a.number, b.number, 0};
      NoteFirst(at, a.bytes, b.bytes);
      const bool points = IsPoint(a) && IsPoint(b);
      const bool sameV = points && (a.VText() == b.VText() || a.V == b.V);
      const double Ia = points ? ListingNumberValue(a.IText()) : 0;
      const double Ib = points ? ListingNumberValue(b.IText()) : 0;
      const bool sameI = points && (a.IText() == b.IText() || Ia == Ib);
      if (sameV && sameI) {
        ++r.written;
        ++c_.writtenDifferently;
      } else {
        ++r.differing;
        ++c_.differingLines;
        if (points && !sameV) Quantity(c_.V, a.VText(), b.VText(), a.V, b.V, at, a.V);
        if (points && !sameI) Quantity(c_.I, a.IText(), b.IText(), Ia, Ib, at, a.V);
        if (!points) c_.lastDigitOnly = false;
      }
    }
    Consume(a, b);
  }

  void Missing(const ListingLine& a) {
    RunDifference& r = Run(OldAt(a), a, true);
    if (IsPoint(a)) ++r.oldLines;
    ++r.missing;
    ++c_.missingLines;
    NoteFirst({a.number, 0, new_.Consumed()}, a.bytes, std::nullopt);
    Form(a, c_.oldForm);
    if (IsPoint(a)) oldRun_ = a.run;
    old_.Pop();
    Advanced();
  }

  void Extra(const ListingLine& b) {
    RunDifference& r = Run(NewAt(b), b, false);
    if (IsPoint(b)) ++r.newLines;
    ++r.extra;
    ++c_.extraLines;
    NoteFirst({0, b.number, old_.Consumed()}, std::nullopt, b.bytes);
    Form(b, c_.newForm);
    if (IsPoint(b)) newRun_ = b.run;
    new_.Pop();
    Advanced();
  }

  static void Finish(const ListingLineReader& reader, ListingForm& form) {
    form.byteOrderMark = reader.ByteOrderMark();
    form.lines = reader.Lines();
    form.points = reader.Points();
    form.runs = reader.Runs();
  }

  static constexpr std::size_t kEnd = static_cast<std::size_t>(-1);

  LookAhead old_;
  LookAhead new_;
  ListingComparison c_;
  /// The runs that a file may still add lines to, by their place (OldAt, NewAt).
  std::map<std::size_t, RunDifference> open_;
  std::size_t missingRuns_ = 0;  ///< runs only the old file holds, so far
  std::size_t extraRuns_ = 0;    ///< runs only the new file holds, so far
  std::size_t oldRun_ = 0;       ///< the run of the old file's last point done with
  std::size_t newRun_ = 0;
};

}  // namespace

bool ListingForm::AsWritten() const {
  return header == Header::Listing && !byteOrderMark && lf.count == 0 && cr.count == 0 &&
         !unended && trailingBlanks.count == 0 && otherSpacing.count == 0 && textLines.count == 0 &&
         blankLines.count == 0;
}

ListingComparison CompareListings(ListingLineReader& oldFile, ListingLineReader& newFile) {
  return Comparer(oldFile, newFile).Compare();
}

}  // namespace solar
