#include "curve/measured_curve_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <istream>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "curve/column_name.h"
#include "curve/curve_number.h"
#include "curve/file_read_buffer.h"
#include "curve/replay_buffer.h"
#include "curve/text_lines.h"
#include "measure/csv_text.h"
#include "measure/measurement_listing.h"
#include "measure/round_trip_number.h"

namespace solar {
namespace {

/// A fit has five parameters; fewer points than that cannot determine them.
constexpr std::size_t kFewestPoints = 5;
/// How far the readers look for the first line that tells the format [bytes].
constexpr std::size_t kSniffBytes = 1 << 20;
/// A guess of a large file's bytes per point line, low rather than high, for reserving the
/// points once instead of growing through every doubling (which holds twice the points for
/// a moment); pages the points never reach are never touched, so a guess too low for the
/// file costs address space, not memory. And a ceiling on the guess [points].
constexpr std::size_t kBytesPerPointGuess = 20;
constexpr std::size_t kMostReservedPoints = std::size_t{1} << 25;

enum class Format { Listing, Csv, Text };

std::string AtLine(std::size_t line) {
  return "line " + std::to_string(line);
}

std::string AtCell(std::size_t line, std::size_t column) {
  return AtLine(line) + ", column " + std::to_string(column);
}

std::string Short(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", x);
  return text;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

/// Reads up to and including the first line that holds something (not blank, not a "#"
/// comment) and tells the format by it: a listing starts with its header, CSV has a comma,
/// anything else is text in columns separated by blanks.
Format Sniff(std::streambuf& in, std::string& taken) {
  using Traits = std::streambuf::traits_type;
  std::size_t lineStart = 0;
  bool firstLine = true;
  for (;;) {
    int c = in.sbumpc();
    while (c != Traits::eof() && c != '\n' && c != '\r' && taken.size() < kSniffBytes) {
      taken += static_cast<char>(c);
      c = in.sbumpc();
    }
    std::string_view line = std::string_view(taken).substr(lineStart);
    if (firstLine && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    if (firstLine && line.starts_with(kListingHeader)) {
      if (c != Traits::eof()) taken += static_cast<char>(c);
      return Format::Listing;
    }
    firstLine = false;
    const std::string_view trimmed = Trim(line);
    if (!trimmed.empty() && !trimmed.starts_with('#')) {
      // Decided before the byte is kept: keeping it may move the text the views look at.
      const Format format =
          trimmed.find(',') != std::string_view::npos ? Format::Csv : Format::Text;
      if (c != Traits::eof()) taken += static_cast<char>(c);
      return format;
    }
    if (c == Traits::eof() || taken.size() >= kSniffBytes) {
      if (c != Traits::eof()) taken += static_cast<char>(c);
      return Format::Text;
    }
    taken += static_cast<char>(c);
    lineStart = taken.size();
  }
}

/// The points of the run a reader keeps: the wanted one, or (by default) the last, holding
/// one run at a time.
class Runs {
 public:
  explicit Runs(std::optional<std::size_t> wanted) : wanted_(wanted) {}

  /// A new run starts. False once the wanted run is complete: the rest need not be read.
  bool Begin() {
    if (wanted_ && count_ == *wanted_) {
      more_ = true;
      return false;
    }
    ++count_;
    if (!wanted_ || count_ == *wanted_) points_.clear();
    return true;
  }

  void Add(const IvPoint& point) {
    if (!wanted_ || count_ == *wanted_) points_.push_back(point);
  }

  void Reserve(std::size_t n) { points_.reserve(n); }
  std::size_t Count() const { return count_; }
  /// Whether the file holds other runs than the one kept.
  bool Several() const { return count_ > 1 || more_; }
  std::vector<IvPoint>& Points() { return points_; }

 private:
  std::optional<std::size_t> wanted_;
  std::size_t count_ = 0;
  bool more_ = false;
  std::vector<IvPoint> points_;
};

/// Which columns of a table hold what.
struct Layout {
  std::size_t voltage = 0;
  std::size_t current = 1;
  std::optional<std::size_t> run;
  bool milliamperes = false;
  bool header = false;
};

class Reader {
 public:
  Reader(const std::string& name, const CurveReadOptions& options, std::size_t sizeHint)
      : name_(name), options_(options), runs_(options.run), sizeHint_(sizeHint) {}

  MeasuredCurve Read(std::streambuf& source, const FileReadBuffer* file) {
    if (options_.run == 0u) Fail("no run 0; runs count from 1");
    std::string taken;
    const Format format = Sniff(source, taken);
    ReplayBuffer replay(std::move(taken), source);
    switch (format) {
      case Format::Listing:
        ReadListing(replay);
        break;
      case Format::Csv:
        ReadCsv(replay);
        break;
      case Format::Text:
        ReadText(replay);
        break;
    }
    if (file != nullptr && !file->Error().empty()) Fail("cannot read: " + file->Error());
    return Finish();
  }

 private:
  [[noreturn]] void Fail(const std::string& problem) const {
    throw CurveReadError(name_ + ": " + problem);
  }

  double Number(std::string_view text, std::size_t line, std::size_t column) const {
    std::string problem;
    const std::optional<double> value = ReadCurveNumber(text, problem);
    if (!value) Fail(AtCell(line, column) + ": " + problem);
    return *value;
  }

  void ReadListing(std::streambuf& in) {
    TextLines lines(in);
    std::string line;
    std::vector<std::string_view> fields;
    lines.Next(line);  // the header
    double previous = 0;
    char separator = options_.listingSeparator;
    while (lines.Next(line)) {
      SplitBlanks(line, fields);
      std::string problem;
      const bool pointShape = fields.size() == 2 && !lines.TooLong();
      std::optional<double> V =
          pointShape ? ReadListingNumber(fields[0], separator, problem) : std::nullopt;
      // A listing written under another locale (a window in German, read by a command in
      // the C locale) has the other separator of the two that number texts take: the
      // first point line tells which.
      const char other = separator == '.' ? ',' : '.';
      if (!V && pointShape && runs_.Count() == 0 && ReadListingNumber(fields[0], other, problem) &&
          ReadListingNumber(fields[1], other, problem)) {
        separator = other;
        V = ReadListingNumber(fields[0], separator, problem);
      }
      if (!V) {
        // The header once more, or what the user typed into the memo.
        if (!fields.empty()) {
          if (skipped_ == 0) firstSkipped_ = lines.Number();
          ++skipped_;
        }
        continue;
      }
      const std::optional<double> I = ReadListingNumber(fields[1], separator, problem);
      if (!I) Fail(AtCell(lines.Number(), 2) + ": " + problem);
      // Each run sweeps upward; a voltage that is not above the one before starts the next.
      if ((runs_.Count() == 0 || *V <= previous) && !runs_.Begin()) return;
      previous = *V;
      runs_.Add({*V, *I});
    }
  }

  /// The columns a header names.
  Layout Resolve(std::span<const std::string_view> names, std::size_t line) const {
    Layout layout;
    layout.header = true;
    std::optional<std::size_t> voltage, current, run;
    std::string voltageUnit, currentUnit;
    const auto take = [&](std::optional<std::size_t>& found, std::size_t c, const char* what) {
      if (found) {
        Fail(AtCell(line, c + 1) + ": a second " + what + " column '" + std::string(names[c]) +
             "' (the first is column " + std::to_string(*found + 1) + ")");
      }
      found = c;
    };
    for (std::size_t c = 0; c < names.size(); ++c) {
      const ColumnName column = ReadColumnName(names[c]);
      const bool isVoltage = options_.voltageColumn
                                 ? SameColumnName(names[c], *options_.voltageColumn)
                                 : column.quantity == ColumnName::Quantity::Voltage;
      const bool isCurrent =
          !isVoltage && (options_.currentColumn ? SameColumnName(names[c], *options_.currentColumn)
                                                : column.quantity == ColumnName::Quantity::Current);
      if (isVoltage) {
        take(voltage, c, "voltage");
        voltageUnit = options_.voltageColumn ? UnitOfColumnName(names[c]) : column.unit;
      } else if (isCurrent) {
        take(current, c, "current");
        currentUnit = options_.currentColumn ? UnitOfColumnName(names[c]) : column.unit;
      } else if (column.quantity == ColumnName::Quantity::Run) {
        take(run, c, "run");
      }
    }
    if (!voltage) {
      Fail(AtLine(line) + (options_.voltageColumn
                               ? ": no column named '" + *options_.voltageColumn + "'"
                               : std::string(": no voltage column (V, U, Voltage, Volt or Bias)")));
    }
    if (!current) {
      Fail(AtLine(line) + (options_.currentColumn
                               ? ": no column named '" + *options_.currentColumn + "'"
                               : std::string(": no current column (I, Current or Curr)")));
    }
    // A column named by option may carry any text after a slash or in brackets; only the
    // units of these quantities mean something there.
    const bool namedVoltage = options_.voltageColumn.has_value();
    const bool namedCurrent = options_.currentColumn.has_value();
    if (!voltageUnit.empty() && voltageUnit != "v" &&
        (!namedVoltage || voltageUnit == "mv" || voltageUnit == "kv")) {
      Fail(AtCell(line, *voltage + 1) + ": the voltage '" + std::string(names[*voltage]) +
           "' must be in V");
    }
    const bool knownCurrentUnit = currentUnit.empty() || currentUnit == "a" || currentUnit == "ma";
    if (!knownCurrentUnit && (!namedCurrent || currentUnit == "ua" || currentUnit == "na" ||
                              currentUnit == "\xC2\xB5"
                                             "a" ||
                              currentUnit == "\xCE\xBC"
                                             "a")) {
      Fail(AtCell(line, *current + 1) + ": the current '" + std::string(names[*current]) +
           "' must be in A or mA");
    }
    layout.voltage = *voltage;
    layout.current = *current;
    layout.run = run;
    layout.milliamperes = options_.milliamperes.value_or(currentUnit == "ma");
    return layout;
  }

  Layout Headerless() const {
    Layout layout;
    layout.milliamperes = options_.milliamperes.value_or(false);
    return layout;
  }

  void PrepareRuns(const Layout& layout) {
    if (layout.run) return;
    runs_.Begin();
    if (sizeHint_ > 0) {
      runs_.Reserve(std::min(sizeHint_ / kBytesPerPointGuess + 1, kMostReservedPoints));
    }
  }

  /// One row of a table; false once the wanted run is complete.
  bool Row(std::span<const std::string_view> fields, const Layout& layout, std::size_t line) {
    // The window's runs CSV may close with the curve it had loaded, under a header of its
    // own: that is the file it was read from, not a run.
    if (layout.run && ReadColumnName(fields[0]).quantity != ColumnName::Quantity::Other) {
      return false;
    }
    if (!layout.header && fields.size() != 2) {
      Fail(AtLine(line) + ": " + std::to_string(fields.size()) +
           " columns; without a header there are two, V and I");
    }
    for (const auto& [column, what] :
         {std::pair{std::optional<std::size_t>(layout.voltage), "the voltage"},
          std::pair{std::optional<std::size_t>(layout.current), "the current"},
          std::pair{layout.run, "the run"}}) {
      if (column && *column >= fields.size()) {
        Fail(AtLine(line) + ": column " + std::to_string(*column + 1) + " (" + what +
             ") is missing");
      }
    }
    if (layout.run) {
      const std::string_view label = Trim(fields[*layout.run]);
      if (runs_.Count() == 0 || label != runLabel_) {
        if (!runs_.Begin()) return false;
        runLabel_.assign(label);
      }
    }
    const double V = Number(fields[layout.voltage], line, layout.voltage + 1);
    double I = Number(fields[layout.current], line, layout.current + 1);
    // Division by 1000 is correctly rounded; multiplication by 0.001 (itself rounded) not.
    if (layout.milliamperes) I /= 1000;
    runs_.Add({V, I});
    return true;
  }

  void ReadCsv(std::streambuf& in) {
    std::istream stream(&in);
    CsvReader reader(stream);
    CsvRecord record;
    std::vector<std::string_view> fields;
    const auto viewsOf = [&fields](const CsvRecord& r) {
      fields.assign(r.fields.begin(), r.fields.end());
      return std::span<const std::string_view>(fields);
    };
    if (!reader.Next(record)) return;
    if (!record.problem.empty()) Fail(record.problem);
    std::string problem;
    const bool header = record.fields.empty() || !ReadCurveNumber(record.fields[0], problem);
    const Layout layout = header ? Resolve(viewsOf(record), record.line) : Headerless();
    PrepareRuns(layout);
    if (!header && !Row(viewsOf(record), layout, record.line)) return;
    while (reader.Next(record)) {
      if (!record.problem.empty()) Fail(record.problem);
      if (!Row(viewsOf(record), layout, record.line)) return;
    }
  }

  /// A header of a text in blank-separated columns: split at tabs where it has them (names
  /// may then hold blanks), otherwise at blanks, a unit in brackets joining the name before.
  static std::vector<std::string_view> HeaderNames(std::string_view line) {
    std::vector<std::string_view> names;
    if (line.find('\t') != std::string_view::npos) {
      std::size_t at = 0;
      for (;;) {
        const std::size_t tab = line.find('\t', at);
        const std::string_view name = Trim(line.substr(at, tab - at));
        if (!name.empty()) names.push_back(name);
        if (tab == std::string_view::npos) return names;
        at = tab + 1;
      }
    }
    std::vector<std::string_view> words;
    SplitBlanks(line, words);
    for (const std::string_view word : words) {
      const bool unit = (word.starts_with('(') && word.ends_with(')')) ||
                        (word.starts_with('[') && word.ends_with(']'));
      if (unit && !names.empty()) {
        // Both views point into `line`: the joined name runs from the first to the last.
        const char* begin = names.back().data();
        names.back() =
            std::string_view(begin, static_cast<std::size_t>(word.data() + word.size() - begin));
      } else {
        names.push_back(word);
      }
    }
    return names;
  }

  void ReadText(std::streambuf& in) {
    TextLines lines(in);
    std::string line;
    std::vector<std::string_view> fields;
    std::optional<Layout> layout;
    while (lines.Next(line)) {
      if (lines.TooLong()) {
        Fail(AtLine(lines.Number()) + ": a line longer than " +
             std::to_string(TextLines::kLongestLine) + " bytes");
      }
      const std::string_view trimmed = Trim(line);
      if (trimmed.empty() || trimmed.starts_with('#')) continue;
      SplitBlanks(line, fields);
      if (!layout) {
        std::string problem;
        if (!ReadCurveNumber(fields[0], problem)) {
          layout = Resolve(HeaderNames(line), lines.Number());
          PrepareRuns(*layout);
          continue;
        }
        layout = Headerless();
        PrepareRuns(*layout);
      }
      if (!Row(fields, *layout, lines.Number())) return;
    }
  }

  /// Puts the points in order, sorted by voltage with equal voltages in file order, without
  /// a second copy where the file is already ordered (upward or downward, as rigs sweep).
  static void Order(std::vector<IvPoint>& points) {
    const auto byVoltage = [](const IvPoint& a, const IvPoint& b) { return a.V < b.V; };
    if (std::is_sorted(points.begin(), points.end(), byVoltage)) return;
    const auto downward = [](const IvPoint& a, const IvPoint& b) { return a.V > b.V; };
    if (std::is_sorted(points.begin(), points.end(), downward)) {
      std::reverse(points.begin(), points.end());
      // Reversing turned each group of equal voltages around; turn it back.
      for (auto first = points.begin(); first != points.end();) {
        const auto last = std::upper_bound(first, points.end(), *first, byVoltage);
        std::reverse(first, last);
        first = last;
      }
      return;
    }
    std::stable_sort(points.begin(), points.end(), byVoltage);
  }

  MeasuredCurve Finish() {
    MeasuredCurve curve;
    curve.file = name_;
    if (options_.run && *options_.run > runs_.Count()) {
      Fail("no run " + std::to_string(*options_.run) + "; the file holds " +
           std::to_string(runs_.Count()) + (runs_.Count() == 1 ? " run" : " runs"));
    }
    std::vector<IvPoint>& points = runs_.Points();
    if (points.size() < kFewestPoints) {
      Fail((runs_.Several()
                ? "run " + std::to_string(options_.run.value_or(runs_.Count())) + " holds "
                : std::string()) +
           std::to_string(points.size()) + (points.size() == 1 ? " point" : " points") +
           "; a fit needs at least " + std::to_string(kFewestPoints));
    }
    Order(points);
    if (points.front().V == points.back().V) {
      Fail("every point is at " + FormatRoundTrip(points.front().V) + " V");
    }
    curve.sign = TakeSign(points, curve.signDetected);
    if (curve.sign == CurrentSign::Generator) {
      for (IvPoint& p : points) p.I = -p.I;
    }
    Warn(points, curve.warnings);
    curve.points = std::move(points);
    return curve;
  }

  /// The file's sign convention: in the load's, the current near 0 V is negative (or 0) and
  /// the current at the highest voltage positive; in the generator's the other way round.
  CurrentSign TakeSign(const std::vector<IvPoint>& points, bool& detected) const {
    const auto nearest = std::min_element(
        points.begin(), points.end(),
        [](const IvPoint& a, const IvPoint& b) { return std::fabs(a.V) < std::fabs(b.V); });
    const double a = nearest->I;
    const double b = points.back().I;
    const bool load = a <= 0 && b > 0;
    const bool generator = a >= 0 && b < 0;
    const std::string crossing = "the current never crosses 0 A between " + Short(nearest->V) +
                                 " V and " + Short(points.back().V) +
                                 " V, so the curve has no open-circuit region";
    detected = !options_.sign.has_value();
    if (!options_.sign) {
      if (load) return CurrentSign::Load;
      if (generator) return CurrentSign::Generator;
      Fail(crossing);
    }
    const bool asked = *options_.sign == CurrentSign::Load ? load : generator;
    if (asked) return *options_.sign;
    if (load || generator) {
      Fail(std::string("the current crosses 0 A the wrong way for the ") +
           (*options_.sign == CurrentSign::Load ? "load" : "generator") +
           " sign: the file counts it the " + (load ? "load" : "generator") + "'s way");
    }
    Fail(crossing);
  }

  void Warn(const std::vector<IvPoint>& points, std::vector<std::string>& warnings) const {
    const std::string file = name_ + ": ";
    if (skipped_ > 0) {
      warnings.push_back(file + "skipped " + std::to_string(skipped_) +
                         (skipped_ == 1 ? " line" : " lines") + " that " +
                         (skipped_ == 1 ? "is" : "are") + " not a point, from " +
                         AtLine(firstSkipped_));
    }
    if (points.front().V > 0) {
      warnings.push_back(file + "no point at or below 0 V; the short-circuit current is " +
                         "extrapolated");
    }
    // Few points around the knee are the fit's to tell: it knows where its knee lies.
  }

  const std::string& name_;
  const CurveReadOptions& options_;
  Runs runs_;
  std::size_t sizeHint_;
  std::string runLabel_;
  std::size_t skipped_ = 0;
  std::size_t firstSkipped_ = 0;
};

}  // namespace

MeasuredCurve ReadMeasuredCurve(const std::string& path, const CurveReadOptions& options) {
  FileReadBuffer file(path);
  if (!file.Open()) throw CurveReadError(path + ": cannot read: " + file.Error());
  return Reader(path, options, file.SizeHint()).Read(file, &file);
}

MeasuredCurve ReadMeasuredCurve(std::istream& in, const std::string& name,
                                const CurveReadOptions& options) {
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr) throw CurveReadError(name + ": cannot read");
  return Reader(name, options, 0).Read(*buffer, nullptr);
}

}  // namespace solar
