#include "curve/measured_curve_reader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <istream>
#include <numeric>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "curve/column_name.h"
#include "curve/curve_detection.h"
#include "curve/curve_number.h"
#include "curve/curve_sweeps.h"
#include "curve/file_read_buffer.h"
#include "curve/line_limit_buffer.h"
#include "curve/replay_buffer.h"
#include "curve/text_lines.h"
#include "measure/csv_text.h"
#include "measure/line_limit.h"
#include "measure/measurement_listing.h"
#include "measure/round_trip_number.h"

namespace solar {
namespace {

/// A fit has five parameters; fewer points than that cannot determine them.
constexpr std::size_t kFewestPoints = 5;
/// Where the readers look for the header: among the first kPreambleLines lines of the file,
/// and within the first kPreambleBytes of its lines that are not comments. A potentiostat
/// writes a few hundred lines of its settings before the header; comments (a "#" in front)
/// may be of any length up to the line limit without costing the header its place.
constexpr std::size_t kPreambleLines = 10000;
constexpr std::size_t kPreambleBytes = std::size_t{1} << 20;
/// A guess of a large file's bytes per point line, low rather than high, for reserving the
/// points once instead of growing through every doubling (which holds twice the points for
/// a moment); pages the points never reach are never touched, so a guess too low for the
/// file costs address space, not memory. And a ceiling on the guess [points].
constexpr std::size_t kBytesPerPointGuess = 20;
constexpr std::size_t kMostReservedPoints = std::size_t{1} << 25;
/// Readings at or beyond this magnitude are no measurement: source meters write 9.9E37 or
/// 9.91E+37 at compliance or overflow, far above any cell's current or voltage.
constexpr double kInvalidReading = 1e30;

enum class Format { Listing, Table };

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

/// Whether a field holds an invalid reading: an instrument's code for no measurement, as
/// "9.91E+37", "+INF", "-inf", "NaN" or "1.#INF", or a number beyond the doubles.
bool IsInvalidReading(std::string_view text, char decimal) {
  std::string_view t = Trim(text);
  if (t.starts_with('+') || t.starts_with('-')) t.remove_prefix(1);
  std::string lower;
  for (const char c : t) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  if (lower == "inf" || lower == "infinity" || lower == "nan" || lower == "1.#inf" ||
      lower == "1.#ind" || lower == "1.#qnan" ||
      (lower.starts_with("nan(") && lower.ends_with(')'))) {
    return true;
  }
  std::string problem;
  if (const std::optional<double> value = ReadCurveNumber(text, decimal, problem)) {
    return std::fabs(*value) >= kInvalidReading;
  }
  // A number too large for a double is no reading either; one too small reads as 0.
  return problem.ends_with("is not a finite number") && !lower.empty() &&
         (std::isdigit(static_cast<unsigned char>(lower.front())) != 0 || lower.front() == '.');
}

/// Whether a field is a reading, valid or not, with `decimal` as the decimal separator.
bool IsReading(std::string_view text, char decimal) {
  std::string problem;
  return ReadCurveNumber(text, decimal, problem).has_value() || IsInvalidReading(text, decimal);
}

/// What the first lines say about a file: a listing, or a table whose separator two lines
/// that hold something (not blank, not a "#" comment) tell: the first two, or, where lines
/// of an instrument's own stand before the header, the line before the first point and
/// that point.
struct Sniffed {
  Format format = Format::Table;
  std::string first;   ///< the first line that holds something, or the header after such lines
  std::string second;  ///< the next one, empty for none
};

bool PointLine(std::string_view line, FieldSeparator separator, char decimal);

/// Whether a line is a point line in any form a table may take.
bool AnyPointLine(std::string_view line) {
  const bool tabs = line.find('\t') != std::string_view::npos;
  const FieldSeparator blanks = tabs ? FieldSeparator::Tab : FieldSeparator::Blanks;
  return PointLine(line, FieldSeparator::Comma, '.') ||
         PointLine(line, FieldSeparator::Semicolon, '.') ||
         PointLine(line, FieldSeparator::Semicolon, ',') || PointLine(line, blanks, '.') ||
         PointLine(line, blanks, ',');
}

/// Reads up to and including the second line that holds something, or on to the first
/// point line where neither of those is one, and tells the format by the first: a listing
/// starts with its header, anything else is a table. Comment and blank lines are passed
/// over, whatever their length: `taken` keeps each as an empty line (a comment with a NUL
/// byte as it is, for the reader to refuse), so that the readers count the same lines
/// without this holding their bytes.
Sniffed Sniff(std::streambuf& in, std::string& taken) {
  using Traits = std::streambuf::traits_type;
  Sniffed sniffed;
  bool firstLine = true;
  int found = 0;
  bool firstPoint = false;  // the first line that holds something is a point
  Sniffed opening;          // the first two lines that hold something
  std::size_t lines = 0;
  std::size_t bytes = 0;  // of the lines that hold something
  std::string line;
  for (;;) {
    line.clear();
    int c = in.sbumpc();
    while (c != Traits::eof() && c != '\n' && c != '\r') {
      line += static_cast<char>(c);
      c = in.sbumpc();
    }
    std::string lineEnd;
    if (c != Traits::eof()) lineEnd += static_cast<char>(c);
    // CR LF is one line break.
    if (c == '\r' && in.sgetc() == '\n') lineEnd += static_cast<char>(in.sbumpc());
    const bool end = c == Traits::eof();
    ++lines;
    std::string_view text = line;
    if (firstLine && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (firstLine && text.starts_with(kListingHeader)) {
      taken += line + lineEnd;
      sniffed.format = Format::Listing;
      return sniffed;
    }
    firstLine = false;
    const std::string_view trimmed = Trim(text);
    const bool passed = trimmed.empty() || trimmed.starts_with('#');
    taken += passed && line.find('\0') == std::string::npos ? std::string_view() : line;
    taken += lineEnd;
    bool point = false;
    if (!passed) {
      bytes += line.size();
      point = AnyPointLine(text);
      if (found == 0) {
        sniffed.first.assign(text);
        firstPoint = point;
      } else if (found == 1) {
        sniffed.second.assign(text);
        opening = sniffed;
      } else {
        sniffed.first = std::move(sniffed.second);
        sniffed.second.assign(text);
      }
      ++found;
    }
    const bool told = (found == 2 && (firstPoint || point)) || (found > 2 && point);
    if (told) return sniffed;
    const bool budget = lines >= kPreambleLines || bytes >= kPreambleBytes;
    // No point among the lines read: the first two tell, as in a file with no point at all.
    if (found >= 2 && (end || budget)) return opening;
    if (end || budget) return sniffed;
  }
}

/// The fields of `line` parted by `separator`, untrimmed.
std::vector<std::string_view> FieldsOf(std::string_view line, FieldSeparator separator) {
  std::vector<std::string_view> fields;
  if (separator == FieldSeparator::Blanks || separator == FieldSeparator::Tab) {
    SplitBlanks(line, fields);
    return fields;
  }
  const char at = separator == FieldSeparator::Comma ? ',' : ';';
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find(at, start);
    fields.push_back(line.substr(start, end - start));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

/// Whether every field of `line` is a number with `decimal` as the decimal separator, and
/// there are two fields or more: a point line in that form.
bool PointLine(std::string_view line, FieldSeparator separator, char decimal) {
  const std::vector<std::string_view> fields = FieldsOf(line, separator);
  std::string problem;
  return fields.size() >= 2 && std::all_of(fields.begin(), fields.end(), [&](std::string_view f) {
           return ReadCurveNumber(f, decimal, problem).has_value() || IsInvalidReading(f, decimal);
         });
}

struct TableForm {
  FieldSeparator separator = FieldSeparator::Comma;
  char decimal = 0;  ///< 0: told by the first number that has a decimal separator
};

/// The separator of a table by its first lines: ";" wherever the first line has one;
/// otherwise the first form in which the first point line reads (",", tab, blanks with "."
/// decimals, then tab and blanks with ","), the first line being a header where it is no
/// point line; failing all, "," where the first line has one and blanks otherwise.
TableForm TellTableForm(const Sniffed& sniffed) {
  TableForm form;
  if (sniffed.first.find(';') != std::string::npos) {
    form.separator = FieldSeparator::Semicolon;
    return form;
  }
  struct Candidate {
    FieldSeparator separator;
    char decimal;
  };
  const bool tabs = sniffed.first.find('\t') != std::string::npos;
  const Candidate candidates[] = {{FieldSeparator::Comma, '.'},
                                  {tabs ? FieldSeparator::Tab : FieldSeparator::Blanks, '.'},
                                  {tabs ? FieldSeparator::Tab : FieldSeparator::Blanks, ','}};
  for (const std::string* line : {&sniffed.first, &sniffed.second}) {
    for (const Candidate& c : candidates) {
      if (PointLine(*line, c.separator, c.decimal)) {
        form.separator = c.separator;
        form.decimal = c.separator == FieldSeparator::Comma ? '.' : 0;
        return form;
      }
    }
  }
  form.separator = sniffed.first.find(',') != std::string::npos ? FieldSeparator::Comma
                   : tabs                                       ? FieldSeparator::Tab
                                                                : FieldSeparator::Blanks;
  if (form.separator == FieldSeparator::Comma) form.decimal = '.';
  return form;
}

/// The points of the run a reader keeps: the wanted one, or (by default) the last, holding
/// one run at a time; the others are counted.
class Runs {
 public:
  explicit Runs(std::optional<std::size_t> wanted) : wanted_(wanted) {}

  /// A new run starts.
  void Begin() {
    ++count_;
    if (!wanted_ || count_ == *wanted_) points_.clear();
  }

  void Add(const IvPoint& point) {
    if (!wanted_ || count_ == *wanted_) points_.push_back(point);
  }

  void Reserve(std::size_t n) { points_.reserve(n); }
  std::size_t Count() const { return count_; }
  std::vector<IvPoint>& Points() { return points_; }

 private:
  std::optional<std::size_t> wanted_;
  std::size_t count_ = 0;
  std::vector<IvPoint> points_;
};

/// Which columns of a table hold what.
struct Layout {
  std::size_t voltage = 0;
  std::size_t current = 1;
  std::optional<std::size_t> run;
  CurrentUnit unit = CurrentUnit::Ampere;
  bool unitGiven = false;         ///< by the header or an option, not taken for want of one
  bool millivolts = false;        ///< the voltage column is in mV
  bool voltageUnitGiven = false;  ///< by the header or a units line
  bool header = false;
};

std::string Quoted(std::span<const std::string_view> names) {
  std::string list;
  for (const std::string_view name : names) {
    if (!list.empty()) list += ", ";
    list += "'" + std::string(Trim(name)) + "'";
  }
  return list;
}

const char* UnitText(CurrentUnit unit) {
  switch (unit) {
    case CurrentUnit::Ampere:
      return "A";
    case CurrentUnit::Milliampere:
      return "mA";
    case CurrentUnit::AmperePerCm2:
      return "A/cm\xC2\xB2";
    case CurrentUnit::MilliamperePerCm2:
      return "mA/cm\xC2\xB2";
    case CurrentUnit::Microampere:
      return "\xC2\xB5"
             "A";
    case CurrentUnit::MicroamperePerCm2:
      return "\xC2\xB5"
             "A/cm\xC2\xB2";
  }
  return "A";
}

class Reader {
 public:
  Reader(const std::string& name, const CurveReadOptions& options, std::size_t sizeHint)
      : name_(name), options_(options), runs_(options.run), sizeHint_(sizeHint) {}

  MeasuredCurve Read(std::streambuf& source, const FileReadBuffer* file) {
    file_ = file;
    if (options_.run == 0u) Fail("no run 0; runs count from 1");
    if (options_.decimalSeparator && *options_.decimalSeparator != '.' &&
        *options_.decimalSeparator != ',') {
      Fail("the decimal separator is '.' or ','");
    }
    if (options_.decimalSeparator == ',' && options_.separator == FieldSeparator::Comma) {
      Fail("',' cannot be both the field and the decimal separator");
    }
    if (options_.area && !(*options_.area > 0 && std::isfinite(*options_.area))) {
      Fail("the area S must be above 0 cm\xC2\xB2");
    }
    if (options_.voltageColumn && options_.currentColumn &&
        SameColumnName(*options_.voltageColumn, *options_.currentColumn)) {
      Fail("'" + std::string(Trim(*options_.voltageColumn)) +
           "' cannot be both the voltage and the current column");
    }
    // Every reader below reads through this one limit of a line's length.
    LineLimitBuffer limited(source);
    limit_ = &limited;
    std::string taken;
    const Sniffed sniffed = Sniff(limited, taken);
    if (const std::string encoding = UnsupportedEncoding(taken); !encoding.empty()) {
      Fail(AtLine(1) + ": " + encoding + "; a curve must be UTF-8");
    }
    ReplayBuffer replay(std::move(taken), limited);
    if (sniffed.format == Format::Listing) {
      listing_ = true;
      ReadListing(replay);
    } else {
      form_ = TellTableForm(sniffed);
      const TableForm told = form_;
      if (options_.separator) form_.separator = *options_.separator;
      if (options_.decimalSeparator) form_.decimal = *options_.decimalSeparator;
      if (form_.separator == FieldSeparator::Comma) form_.decimal = '.';
      // A ',' asked for as the decimal separator of a file whose fields the ',' parts
      // cannot be: the file's own '.' counts, and a word says so.
      if (options_.decimalSeparator == ',' && !options_.separator &&
          told.separator == FieldSeparator::Comma) {
        separatorWarning_ =
            "the decimal separator ',' was asked for, but the fields are separated by ',', so "
            "the decimal separator is '.'";
      }
      if (form_.separator == FieldSeparator::Comma ||
          form_.separator == FieldSeparator::Semicolon) {
        ReadCsv(replay, form_.separator == FieldSeparator::Comma ? ',' : ';');
      } else {
        ReadText(replay);
      }
    }
    if (file != nullptr && file->Failed()) Fail("cannot read: " + file->Error());
    if (limited.TooLong()) Fail("");
    limit_ = nullptr;
    return Finish();
  }

 private:
  [[noreturn]] void Fail(const std::string& problem) const {
    // A read that failed cut the text short: what looks wrong in it is the failure's doing.
    if (file_ != nullptr && file_->Failed()) {
      throw CurveReadError(name_ + ": cannot read: " + file_->Error());
    }
    // So does a line beyond the limit, which ended the text there.
    if (limit_ != nullptr && limit_->TooLong()) {
      throw CurveReadError(name_ + ": " + AtLine(limit_->TooLongLine()) + ": a line longer than " +
                               std::to_string(kLongestLine) + " bytes",
                           columns_);
    }
    throw CurveReadError(name_ + ": " + problem, columns_);
  }

  /// Refuses a byte the text holds, found before any cut: a NUL byte (a binary file) is
  /// named where it is, even on a line beyond the limit.
  [[noreturn]] void FailAtNul(std::size_t line, std::size_t column) const {
    if (file_ != nullptr && file_->Failed()) Fail("");
    throw CurveReadError(name_ + ": " + AtCell(line, column) + ": a NUL byte; a curve is text",
                         columns_);
  }

  /// Ends the read at a line that no curve holds: one with a NUL byte (a binary file).
  void CheckLine(const std::string& line, const TextLines& lines) const {
    if (const std::size_t nul = line.find('\0'); nul != std::string::npos) {
      FailAtNul(lines.Number(), nul + 1);
    }
  }

  double Number(std::string_view text, std::size_t line, std::size_t column) {
    if (form_.decimal == 0) {
      // The first number with a decimal separator tells the table's.
      if (text.find(',') != std::string_view::npos) {
        form_.decimal = ',';
      } else if (text.find('.') != std::string_view::npos) {
        form_.decimal = '.';
      }
    }
    std::string problem;
    const std::optional<double> value =
        ReadCurveNumber(text, form_.decimal == ',' ? ',' : '.', problem);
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
      CheckLine(line, lines);
      SplitBlanks(line, fields);
      std::string problem;
      const bool pointShape = fields.size() == 2;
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
      if (runs_.Count() == 0 || *V <= previous) runs_.Begin();
      previous = *V;
      runs_.Add({*V, *I});
    }
    form_.decimal = separator;
  }

  /// The one column of `names` not yet taken whose unit alone says it holds `quantity`,
  /// when there is exactly one.
  static std::optional<std::size_t> ByUnit(
      std::span<const std::string_view> names, ColumnName::Quantity quantity,
      std::initializer_list<std::optional<std::size_t>> taken) {
    std::optional<std::size_t> found;
    for (std::size_t c = 0; c < names.size(); ++c) {
      if (std::find(taken.begin(), taken.end(), std::optional<std::size_t>(c)) != taken.end()) {
        continue;
      }
      if (ReadColumnName(names[c]).unitQuantity != quantity) continue;
      if (found) return std::nullopt;
      found = c;
    }
    return found;
  }

  /// Whether a line names a voltage and a current column, by name or unit or as the
  /// options name them.
  bool NamesCurve(std::span<const std::string_view> names) const {
    bool voltage = false, current = false;
    for (const std::string_view name : names) {
      const ColumnName column = ReadColumnName(name);
      const auto is = [&](ColumnName::Quantity q) {
        return column.quantity == q || column.unitQuantity == q;
      };
      if (options_.voltageColumn ? SameColumnName(name, *options_.voltageColumn)
                                 : is(ColumnName::Quantity::Voltage)) {
        voltage = true;
      } else if (options_.currentColumn
                     ? SameColumnName(name, *options_.currentColumn)
                     : is(ColumnName::Quantity::Current) || is(ColumnName::Quantity::Density)) {
        current = true;
      }
    }
    return voltage && current;
  }

  /// The columns a header's names choose: by name (or as the options name them), or else
  /// by unit alone; with the first column that named a quantity a second time, if any.
  struct Choice {
    std::optional<std::size_t> voltage, current, density, run;
    /// A column that names a quantity another column named before it, what it names, and
    /// the first column; none where there is no such column.
    std::optional<std::size_t> second;
    const char* secondWhat = "";
    std::size_t secondFirst = 0;
    /// The column the current comes from, a current's or a density's.
    std::optional<std::size_t> Current() const { return current ? current : density; }
  };

  Choice Choose(std::span<const std::string_view> names) const {
    Choice choice;
    const auto take = [&](std::optional<std::size_t>& found, std::size_t c, const char* what) {
      if (found) {
        if (!choice.second) {
          choice.second = c;
          choice.secondWhat = what;
          choice.secondFirst = *found;
        }
        return;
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
      const bool isDensity =
          !isVoltage && !options_.currentColumn && column.quantity == ColumnName::Quantity::Density;
      if (isVoltage) {
        take(choice.voltage, c, "voltage");
      } else if (isCurrent) {
        take(choice.current, c, "current");
      } else if (isDensity) {
        take(choice.density, c, "current density");
      } else if (column.quantity == ColumnName::Quantity::Run) {
        take(choice.run, c, "run");
      }
    }
    // Names in another language still carry their units: "Spannung [V]", "Strom [mA]".
    if (!choice.voltage && !options_.voltageColumn) {
      choice.voltage = ByUnit(names, ColumnName::Quantity::Voltage,
                              {choice.current, choice.density, choice.run});
    }
    if (!choice.current && !choice.density && !options_.currentColumn) {
      choice.current = ByUnit(names, ColumnName::Quantity::Current, {choice.voltage, choice.run});
      if (!choice.current) {
        choice.density = ByUnit(names, ColumnName::Quantity::Density, {choice.voltage, choice.run});
      }
    }
    return choice;
  }

  /// The columns a header names, and the units of a units line under it, where `units`
  /// holds one (its fields under the voltage and the current are units: "V", "[mA]").
  Layout Resolve(std::span<const std::string_view> names, std::size_t line,
                 std::span<const std::string_view> units = {}, std::size_t unitsLine = 0) {
    Layout layout;
    layout.header = true;
    // All of them before any is judged: a refused header still offers every name.
    for (const std::string_view name : names) columns_.emplace_back(Trim(name));
    const Choice choice = Choose(names);
    if (choice.second) {
      Fail(AtCell(line, *choice.second + 1) + ": a second " + choice.secondWhat + " column '" +
           std::string(names[*choice.second]) + "' (the first is column " +
           std::to_string(choice.secondFirst + 1) + ")");
    }
    const std::optional<std::size_t> voltage = choice.voltage;
    const std::optional<std::size_t> current = choice.current;
    const std::optional<std::size_t> density = choice.density;
    const std::string found = " among the columns " + Quoted(names);
    if (!voltage) {
      Fail(AtLine(line) +
           (options_.voltageColumn
                ? ": no column named '" + *options_.voltageColumn + "'"
                : std::string(": no voltage column (V, U, Voltage, Volt or Bias)")) +
           found);
    }
    if (!current && !density) {
      Fail(AtLine(line) +
           (options_.currentColumn
                ? ": no column named '" + *options_.currentColumn + "'"
                : std::string(
                      ": no current column (I, Current or Curr, or the current density J)")) +
           found);
    }
    const std::size_t at = current ? *current : *density;
    // A column named by option may carry any text after a slash or in brackets; only the
    // units of these quantities mean something there.
    const bool namedVoltage = options_.voltageColumn.has_value();
    const bool namedCurrent = options_.currentColumn.has_value();
    std::string voltageUnit = UnitOfColumnName(names[*voltage]);
    std::string unit = UnitOfColumnName(names[at]);
    if (namedVoltage && voltageUnit != "v" && voltageUnit != "mv" && voltageUnit != "kv") {
      voltageUnit.clear();
    }
    // The units line's, where the header gives none; where it gives one, the same one.
    if (!units.empty()) {
      const std::string lineVoltage = UnitOfUnitText(units[*voltage]);
      const std::string lineCurrent = UnitOfUnitText(units[at]);
      for (const auto& [given, told, column] :
           {std::tuple{&voltageUnit, lineVoltage, *voltage}, std::tuple{&unit, lineCurrent, at}}) {
        if (given->empty()) {
          *given = told;
        } else if (*given != told) {
          Fail(AtCell(unitsLine, column + 1) + ": the units line's '" +
               std::string(Trim(units[column])) + "' contradicts the header's '" +
               std::string(Trim(names[column])) + "'");
        }
      }
    }
    if (!voltageUnit.empty() && voltageUnit != "v" && voltageUnit != "mv") {
      Fail(AtCell(line, *voltage + 1) + ": the voltage '" + std::string(names[*voltage]) +
           "' must be in V or mV");
    }
    const bool currentUnit = unit == "a" || unit == "ma" || unit == "ua";
    if (current) {
      const bool known = unit.empty() || currentUnit || IsDensityUnit(unit);
      if (!known && (!namedCurrent || unit == "na")) {
        Fail(AtCell(line, at + 1) + ": the current '" + std::string(names[at]) +
             "' must be in A, mA or \xC2\xB5"
             "A");
      }
      if (!known) unit.clear();
    } else if (!unit.empty() && !IsDensityUnit(unit)) {
      Fail(AtCell(line, at + 1) + ": the current density '" + std::string(names[at]) +
           "' must be in A/cm\xC2\xB2, mA/cm\xC2\xB2 or \xC2\xB5"
           "A/cm\xC2\xB2");
    }
    CurrentUnit named = density ? CurrentUnit::AmperePerCm2 : CurrentUnit::Ampere;
    if (unit == "ma") named = CurrentUnit::Milliampere;
    if (unit == "ua") named = CurrentUnit::Microampere;
    if (unit == "a/cm2") named = CurrentUnit::AmperePerCm2;
    if (unit == "ma/cm2") named = CurrentUnit::MilliamperePerCm2;
    if (unit == "ua/cm2") named = CurrentUnit::MicroamperePerCm2;
    layout.voltage = *voltage;
    layout.current = at;
    layout.run = choice.run;
    layout.millivolts = voltageUnit == "mv";
    layout.voltageUnitGiven = !voltageUnit.empty();
    layout.unit = options_.unit.value_or(named);
    layout.unitGiven = options_.unit.has_value() || currentUnit || IsDensityUnit(unit);
    CheckArea(layout, "'" + std::string(Trim(names[at])) + "' is a current density");
    return layout;
  }

  /// Whether a line under a header is its units line: its fields under the voltage and the
  /// current column are units ("V", "[V]", "(mA)"), not numbers.
  bool IsUnitsLine(std::span<const std::string_view> header,
                   std::span<const std::string_view> fields) const {
    const Choice choice = Choose(header);
    const std::optional<std::size_t> current = choice.Current();
    if (!choice.voltage || !current || *choice.voltage >= fields.size() ||
        *current >= fields.size()) {
      return false;
    }
    return !UnitOfUnitText(fields[*choice.voltage]).empty() &&
           !UnitOfUnitText(fields[*current]).empty();
  }

  Layout Headerless() const {
    Layout layout;
    layout.unit = options_.unit.value_or(CurrentUnit::Ampere);
    layout.unitGiven = options_.unit.has_value();
    CheckArea(layout, "the current is a density");
    return layout;
  }

  void CheckArea(const Layout& layout, const std::string& what) const {
    if (IsDensity(layout.unit) && !options_.area) {
      Fail(what + " [" + UnitText(layout.unit) +
           "], which needs the cell's area S [cm\xC2\xB2] to give a current");
    }
  }

  void PrepareRuns(const Layout& layout) {
    layout_ = layout;
    if (layout.run) return;
    // A table without a run column keeps every point: its sweeps are found at the end.
    runs_ = Runs(std::nullopt);
    runs_.Begin();
    if (sizeHint_ > 0) {
      runs_.Reserve(std::min(sizeHint_ / kBytesPerPointGuess + 1, kMostReservedPoints));
    }
  }

  /// One row of a table; false where the table ends before the text does.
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
        runs_.Begin();
        runLabel_.assign(label);
      }
    }
    const auto invalid = [this](std::string_view text) {
      return IsInvalidReading(text, '.') ||
             (form_.separator != FieldSeparator::Comma && IsInvalidReading(text, ','));
    };
    if (invalid(fields[layout.voltage]) || invalid(fields[layout.current])) {
      DropInvalid(line);
      return true;
    }
    double V = Number(fields[layout.voltage], line, layout.voltage + 1);
    double I = Number(fields[layout.current], line, layout.current + 1);
    if (std::fabs(V) >= kInvalidReading || std::fabs(I) >= kInvalidReading) {
      DropInvalid(line);
      return true;
    }
    // Division by 1000 is correctly rounded; multiplication by 0.001 (itself rounded) not.
    if (layout.millivolts) V /= 1000;
    switch (layout.unit) {
      case CurrentUnit::Ampere:
        break;
      case CurrentUnit::Milliampere:
        I /= 1000;
        break;
      case CurrentUnit::Microampere:
        I /= 1e6;
        break;
      case CurrentUnit::AmperePerCm2:
        I *= *options_.area;
        break;
      case CurrentUnit::MilliamperePerCm2:
        I = I / 1000 * *options_.area;
        break;
      case CurrentUnit::MicroamperePerCm2:
        I = I / 1e6 * *options_.area;
        break;
    }
    if (!std::isfinite(I)) {
      Fail(AtCell(line, layout.current + 1) + ": the current is beyond the doubles' range");
    }
    runs_.Add({V, I});
    return true;
  }

  /// Drops a point whose voltage or current is an invalid reading, keeping its line for the
  /// warning.
  void DropInvalid(std::size_t line) {
    if (invalidLines_.size() < kNamedInvalidLines) invalidLines_.push_back(line);
    ++invalidCount_;
  }

  /// A field that reads as a number, or as an invalid reading, in a form this table's
  /// numbers may take.
  bool IsTableReading(std::string_view text) const {
    return IsReading(text, '.') || (form_.separator != FieldSeparator::Comma &&
                                    form_.decimal != '.' && IsReading(text, ','));
  }

  /// A line before the first point, as a header's names and as a row's fields.
  struct PreambleLine {
    std::vector<std::string> names;
    std::vector<std::string> fields;
    std::size_t line = 0;
  };

  /// The lines before the first point: the header, before it any lines an instrument
  /// writes of its own (its name, a date, its settings, which may hold numbers), and under
  /// it a units line.
  struct Preamble {
    std::vector<PreambleLine> lines;
    std::optional<std::size_t> header;            ///< the last line that names a curve's columns
    std::optional<std::size_t> voltage, current;  ///< the columns that header chooses
    std::optional<std::size_t> units;             ///< the units line under it
    std::optional<std::size_t> numbers;  ///< the first line of readings only, before a header
    std::size_t bytes = 0;
  };

  static std::vector<std::string_view> Views(const std::vector<std::string>& texts) {
    return {texts.begin(), texts.end()};
  }

  /// Judges the next line that holds something before the first point: true where it is
  /// that point, a line under a header whose fields in the header's columns are readings.
  /// Otherwise the line joins the preamble. A line of numbers with no header above it may
  /// still be an instrument's own, where a header follows; without one, it is the first
  /// point of a table whose header, if any, is the line before.
  bool IsFirstPoint(Preamble& p, std::span<const std::string_view> names,
                    std::span<const std::string_view> fields, std::size_t line,
                    std::size_t bytes) const {
    if (p.header && *p.voltage < fields.size() && *p.current < fields.size() &&
        IsTableReading(fields[*p.voltage]) && IsTableReading(fields[*p.current])) {
      return true;
    }
    const auto strings = [](std::span<const std::string_view> views) {
      return std::vector<std::string>(views.begin(), views.end());
    };
    const std::size_t at = p.lines.size();
    if (p.header && at == *p.header + 1 && IsUnitsLine(Views(p.lines[*p.header].names), names)) {
      p.units = at;
    } else {
      const bool readings =
          fields.size() >= 2 &&
          std::all_of(fields.begin(), fields.end(), [this](auto f) { return IsTableReading(f); });
      if (!p.header && !p.numbers && readings) p.numbers = at;
      if (!readings && NamesCurve(names)) {
        const Choice choice = Choose(names);
        if (choice.voltage && choice.Current()) {
          p.header = at;
          p.voltage = choice.voltage;
          p.current = choice.Current();
          p.units.reset();
        }
      }
    }
    p.lines.push_back({strings(names), strings(fields), line});
    p.bytes += bytes;
    return false;
  }

  /// Whether the lines before the first point have reached the limit of a preamble.
  static bool PreambleFull(const Preamble& p, std::size_t line) {
    return line >= kPreambleLines || p.bytes >= kPreambleBytes;
  }

  /// Takes the header and the units line the preamble holds, and reads as rows the lines
  /// after them; false where the table ends before the text does.
  bool TakePreamble(const Preamble& p) {
    if (p.lines.empty()) {
      PrepareRuns(Headerless());
      return true;
    }
    std::optional<std::size_t> header;
    std::size_t firstRow = 0;
    if (p.header) {
      header = p.header;
      firstRow = *p.header + 1 + (p.units ? 1 : 0);
    } else if (p.numbers) {
      if (*p.numbers > 0) header = *p.numbers - 1;
      firstRow = *p.numbers;
    } else {
      // No point at all within the preamble's limits: the first line is the header.
      header = 0;
      firstRow = 1;
    }
    if (!header) {
      PrepareRuns(Headerless());
    } else if (p.header && p.units) {
      PrepareRuns(Resolve(Views(p.lines[*header].names), p.lines[*header].line,
                          Views(p.lines[*p.units].names), p.lines[*p.units].line));
    } else {
      PrepareRuns(Resolve(Views(p.lines[*header].names), p.lines[*header].line));
    }
    // What follows the header is a point, as the lines after any header are.
    for (std::size_t k = firstRow; k < p.lines.size(); ++k) {
      if (!Row(Views(p.lines[k].fields), layout_, p.lines[k].line)) return false;
    }
    return true;
  }

  void ReadCsv(std::streambuf& in, char separator) {
    std::istream stream(&in);
    CsvReader reader(stream, separator);
    // A quoted field over many short lines ends at the limit too, not at the end of the text.
    reader.EndAtLongRecord(true);
    CsvRecord record;
    std::vector<std::string_view> fields;
    const auto viewsOf = [&fields](const CsvRecord& r) {
      fields.assign(r.fields.begin(), r.fields.end());
      return std::span<const std::string_view>(fields);
    };
    const auto checked = [this](const CsvRecord& r) {
      if (!r.problem.empty()) Fail(r.problem);
      for (std::size_t i = 0; i < r.fields.size(); ++i) {
        if (r.fields[i].find('\0') != std::string::npos) FailAtNul(r.line, i + 1);
      }
    };
    Preamble preamble;
    bool point = false;
    while (reader.Next(record)) {
      checked(record);
      const std::span<const std::string_view> views = viewsOf(record);
      std::size_t bytes = 0;
      for (const std::string& field : record.fields) bytes += field.size() + 1;
      if (IsFirstPoint(preamble, views, views, record.line, bytes)) {
        point = true;
        break;
      }
      if (PreambleFull(preamble, record.line)) break;
    }
    if (!TakePreamble(preamble)) return;
    if (point && !Row(viewsOf(record), layout_, record.line)) return;
    while (reader.Next(record)) {
      checked(record);
      if (!Row(viewsOf(record), layout_, record.line)) return;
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
    const auto holdsNothing = [](std::string_view text) {
      const std::string_view trimmed = Trim(text);
      return trimmed.empty() || trimmed.starts_with('#');
    };
    Preamble preamble;
    bool point = false;
    while (lines.Next(line)) {
      CheckLine(line, lines);
      if (holdsNothing(line)) continue;
      SplitBlanks(line, fields);
      if (IsFirstPoint(preamble, HeaderNames(line), fields, lines.Number(), line.size())) {
        point = true;
        break;
      }
      if (PreambleFull(preamble, lines.Number())) break;
    }
    if (!TakePreamble(preamble)) return;
    // The point's fields are views into `line`, which the preamble's taking leaves be.
    if (point && !Row(fields, layout_, lines.Number())) return;
    while (lines.Next(line)) {
      CheckLine(line, lines);
      if (holdsNothing(line)) continue;
      SplitBlanks(line, fields);
      if (!Row(fields, layout_, lines.Number())) return;
    }
  }

  /// Puts the points in order, sorted by voltage with equal voltages in file order, without
  /// a second copy where the file is already ordered (upward or downward, as rigs sweep).
  /// Returns each sorted point's place in file order.
  static std::vector<std::size_t> Order(std::vector<IvPoint>& points) {
    std::vector<std::size_t> places(points.size());
    std::iota(places.begin(), places.end(), std::size_t{0});
    const auto byVoltage = [](const IvPoint& a, const IvPoint& b) { return a.V < b.V; };
    if (std::is_sorted(points.begin(), points.end(), byVoltage)) return places;
    const auto downward = [](const IvPoint& a, const IvPoint& b) { return a.V > b.V; };
    if (std::is_sorted(points.begin(), points.end(), downward)) {
      std::reverse(points.begin(), points.end());
      std::reverse(places.begin(), places.end());
      // Reversing turned each group of equal voltages around; turn it back.
      for (auto first = points.begin(); first != points.end();) {
        const auto last = std::upper_bound(first, points.end(), *first, byVoltage);
        std::reverse(places.begin() + (first - points.begin()),
                     places.begin() + (last - points.begin()));
        std::reverse(first, last);
        first = last;
      }
      return places;
    }
    std::stable_sort(places.begin(), places.end(),
                     [&points](std::size_t a, std::size_t b) { return points[a].V < points[b].V; });
    std::vector<IvPoint> sorted;
    sorted.reserve(points.size());
    for (const std::size_t place : places) sorted.push_back(points[place]);
    points = std::move(sorted);
    return places;
  }

  /// Refuses points too few for a fit; `which` names the run or sweep where there are several.
  void CheckCount(const std::vector<IvPoint>& points, const std::string& which) const {
    if (points.size() < kFewestPoints) {
      Fail(which + std::to_string(points.size()) + (points.size() == 1 ? " point" : " points") +
           "; a fit needs at least " + std::to_string(kFewestPoints));
    }
  }

  /// The points of the run or sweep asked for, sorted, and how many the file holds.
  void TakeRunOrSweep(MeasuredCurve& curve) {
    std::vector<IvPoint>& points = runs_.Points();
    if (listing_ || layout_.run) {
      const std::size_t count = runs_.Count();
      if (options_.run && *options_.run > count) {
        Fail("no run " + std::to_string(*options_.run) + "; the file holds " +
             std::to_string(count) + (count == 1 ? " run" : " runs"));
      }
      curve.runCount = std::max<std::size_t>(count, 1);
      curve.run = options_.run.value_or(curve.runCount);
      CheckCount(points, count > 1 ? "run " + std::to_string(curve.run) + " holds " : "");
      curve.fileOrder = Order(points);
      curve.points = std::move(points);
      return;
    }
    const std::vector<SweepRange> sweeps = SplitSweeps(points);
    const bool apart = sweeps.size() > 1 &&
                       std::all_of(sweeps.begin(), sweeps.end(),
                                   [](const SweepRange& s) { return s.count >= kFewestPoints; });
    if (!apart) {
      if (options_.run) {
        Fail("the file holds one sweep, so there is no run " + std::to_string(*options_.run) +
             " to pick");
      }
      if (sweeps.size() > 1) {
        curve.warnings.push_back(
            name_ + ": the voltage turns back " + std::to_string(sweeps.size() - 1) +
            " times in file order, too often for sweeps of " + std::to_string(kFewestPoints) +
            " points or more; every point is read as one curve");
      }
      CheckCount(points, "");
      curve.fileOrder = Order(points);
      curve.points = std::move(points);
      return;
    }
    const std::size_t count = sweeps.size();
    if (options_.run && *options_.run > count) {
      Fail("no sweep " + std::to_string(*options_.run) + "; the file holds " +
           std::to_string(count) + " sweeps");
    }
    curve.runCount = count;
    curve.run = options_.run.value_or(count);
    curve.runsAreSweeps = true;
    std::string described;
    for (const SweepRange& s : sweeps) {
      const auto first = points.begin() + static_cast<std::ptrdiff_t>(s.first);
      std::vector<IvPoint> sweep(first, first + static_cast<std::ptrdiff_t>(s.count));
      described += (described.empty() ? "" : ", ") + Short(sweep.front().V) + " V to " +
                   Short(sweep.back().V) + " V";
      std::vector<std::size_t> places = Order(sweep);
      if (curve.sweeps.size() + 1 == curve.run) curve.fileOrder = std::move(places);
      curve.sweeps.push_back(std::move(sweep));
    }
    std::vector<IvPoint>().swap(points);
    curve.points = curve.sweeps[curve.run - 1];
    curve.warnings.push_back(name_ +
                             ": the voltage turns back in file order: " + std::to_string(count) +
                             " sweeps (" + described + "); sweep " + std::to_string(curve.run) +
                             " is read" + (options_.run ? std::string() : ", the last"));
  }

  MeasuredCurve Finish() {
    MeasuredCurve curve;
    curve.file = name_;
    curve.listing = listing_;
    curve.separator = form_.separator;
    curve.decimalSeparator = form_.decimal == ',' ? ',' : '.';
    curve.separatorDetected = !options_.separator.has_value();
    curve.columns = columns_;  // a copy: a later refusal still names them
    curve.voltageColumn = layout_.voltage;
    curve.currentColumn = layout_.current;
    curve.unit = layout_.unit;
    curve.unitDetected = !options_.unit.has_value();
    if (IsDensity(layout_.unit)) curve.area = options_.area;
    TakeRunOrSweep(curve);
    std::vector<IvPoint>& points = curve.points;
    if (points.front().V == points.back().V) {
      Fail("every point is at " + FormatRoundTrip(points.front().V) + " V");
    }
    curve.sign = TakeSign(points, curve.signDetected, curve.signSure);
    if (curve.sign == CurrentSign::Generator) {
      for (IvPoint& p : points) p.I = -p.I;
      for (std::vector<IvPoint>& sweep : curve.sweeps) {
        for (IvPoint& p : sweep) p.I = -p.I;
      }
    }
    const bool delivers = DeliversPower(points, CurrentNoise(points));
    curve.dark = options_.dark.value_or(!delivers);
    curve.darkDetected = !options_.dark.has_value();
    curve.millivolts = layout_.millivolts;
    JudgeVoltageUnit(curve);
    JudgeUnit(curve);
    Warn(curve);
    return curve;
  }

  /// The most a cell's voltages span [V]: a tandem's Voc and a reverse bias together.
  static constexpr double kMostVoltsPerCell = 3;
  /// The least e-fold voltage of a cell's current read in mV as V [V]: n·kT/q is 25.9 mV
  /// for an ideal diode at 300 K and at least half that for any cell (n ≥ 0.5), so 13 "V"
  /// read from mV; a module's, read in V, is at most 10 × 25.9 mV per cell plus what its
  /// series resistance adds, a few volts for a 144-cell module.
  static constexpr double kLeastMillivoltEFold = 13;

  /// Whether the voltages of a voltage column without a unit span more than a cell's per
  /// cell, on a curve whose knee is one cell's read in mV: millivolts taken for volts.
  bool VoltsLookLikeMillivolts(const MeasuredCurve& curve) const {
    if (curve.listing || layout_.voltageUnitGiven) return false;
    const double cells = std::max(1u, options_.cells);
    const double span = curve.points.back().V - curve.points.front().V;
    return span > kMostVoltsPerCell * cells &&
           TopEFoldVoltage(curve.points) / cells >= kLeastMillivoltEFold;
  }

  void JudgeVoltageUnit(MeasuredCurve& curve) const {
    if (!VoltsLookLikeMillivolts(curve)) return;
    curve.voltageUnitSure = false;
    const unsigned cells = std::max(1u, options_.cells);
    curve.warnings.push_back(
        name_ + ": the voltages span " + Short(curve.points.back().V - curve.points.front().V) +
        " V, more than 3 V per cell for " + std::to_string(cells) +
        (cells == 1 ? " cell" : " cells") +
        ", and the current rises as one cell's does in mV: the voltage may be in mV, not V");
  }

  /// The file's sign convention. In the load's the current rises with the voltage, in the
  /// generator's it falls, lit or dark, whether or not it reaches 0 A. Where the current
  /// also crosses 0 A the way the convention says (negative or 0 near 0 V, positive at the
  /// highest voltage, or the other way round), the sign is sure.
  CurrentSign TakeSign(const std::vector<IvPoint>& points, bool& detected, bool& sure) const {
    const auto nearest = std::min_element(
        points.begin(), points.end(),
        [](const IvPoint& a, const IvPoint& b) { return std::fabs(a.V) < std::fabs(b.V); });
    const double a = nearest->I;
    const double b = points.back().I;
    const bool load = a <= 0 && b > 0;
    const bool generator = a >= 0 && b < 0;
    const int trend = CurrentTrend(points);
    if (trend == 0) {
      const bool same = std::all_of(points.begin(), points.end(),
                                    [&](const IvPoint& p) { return p.I == points.front().I; });
      Fail(same ? "the current is " + FormatRoundTrip(points.front().I) +
                      " A at every point, so the curve shows no cell"
                : std::string("the current neither rises nor falls with the voltage, so its sign "
                              "cannot be told"));
    }
    const CurrentSign told = trend > 0 ? CurrentSign::Load : CurrentSign::Generator;
    // A dark curve's forward current, or a lit one's, that far exceeds the noise tells the
    // sign as surely as a crossing.
    const double noise = CurrentNoise(points);
    const double rise = points.back().I - points.front().I;
    sure = (told == CurrentSign::Load ? load : generator) ||
           (trend * rise > 20 * noise && trend * rise > 0);
    detected = !options_.sign.has_value();
    if (!options_.sign) return told;
    if (*options_.sign != told && sure) {
      const char* asked = *options_.sign == CurrentSign::Load ? "load" : "generator";
      const char* file = told == CurrentSign::Load ? "load" : "generator";
      if (load || generator) {
        Fail(std::string("the current crosses 0 A the wrong way for the ") + asked +
             " sign: the file counts it the " + file + "'s way");
      }
      Fail(std::string("the current ") + (trend > 0 ? "rises" : "falls") +
           " with the voltage, the wrong way for the " + asked + " sign: the file counts it the " +
           file + "'s way");
    }
    return *options_.sign;
  }

  /// A current in A that no header or option gave: doubtful where |Isc| / S is above
  /// 1 A/cm², as a current in mA read as A would be.
  void JudgeUnit(MeasuredCurve& curve) const {
    if (curve.listing || layout_.unitGiven || curve.dark) return;
    // A module's current is one cell's, but without the area no current says which cell;
    // voltages beyond one cell's (not millivolts) say it is a module.
    const double span = curve.points.back().V - curve.points.front().V;
    if (!options_.area &&
        (options_.cells > 1 || (span > kMostVoltsPerCell && curve.voltageUnitSure))) {
      return;
    }
    const auto nearest = std::min_element(
        curve.points.begin(), curve.points.end(),
        [](const IvPoint& a, const IvPoint& b) { return std::fabs(a.V) < std::fabs(b.V); });
    const double S = options_.area.value_or(1);
    const double perArea = std::fabs(nearest->I) / S;
    if (!(perArea > 1)) return;
    curve.unitSure = false;
    curve.likelyUnit =
        IsDensity(curve.unit) ? CurrentUnit::MilliamperePerCm2 : CurrentUnit::Milliampere;
    curve.warnings.push_back(name_ + ": the current at " + Short(nearest->V) + " V is " +
                             Short(perArea) + " A/cm\xC2\xB2 for S = " + Short(S) +
                             " cm\xC2\xB2, beyond any cell's: the " +
                             (IsDensity(curve.unit) ? "density" : "current") + " may be in " +
                             UnitText(*curve.likelyUnit) + ", not " + UnitText(curve.unit));
  }

  void Warn(MeasuredCurve& curve) const {
    const std::string file = name_ + ": ";
    const std::vector<IvPoint>& points = curve.points;
    std::vector<std::string>& warnings = curve.warnings;
    if (invalidCount_ > 0) {
      std::string lines;
      for (std::size_t k = 0; k < invalidLines_.size(); ++k) {
        lines += (k == 0 ? "" : ", ") + std::to_string(invalidLines_[k]);
      }
      if (invalidCount_ > invalidLines_.size()) {
        lines += " and " + std::to_string(invalidCount_ - invalidLines_.size()) + " more";
      }
      warnings.push_back(file + "dropped " + std::to_string(invalidCount_) +
                         (invalidCount_ == 1 ? " point" : " points") +
                         " with an invalid reading (an overflow or compliance code of 1e30 or "
                         "more, an infinity or a NaN), on " +
                         (invalidCount_ == 1 ? "line " : "lines ") + lines);
    }
    if (!separatorWarning_.empty()) warnings.push_back(file + separatorWarning_);
    if (skipped_ > 0) {
      warnings.push_back(file + "skipped " + std::to_string(skipped_) +
                         (skipped_ == 1 ? " line" : " lines") + " that " +
                         (skipped_ == 1 ? "is" : "are") + " not a point, from " +
                         AtLine(firstSkipped_));
    }
    if (!curve.signSure && curve.signDetected) {
      warnings.push_back(file + "the current barely changes with the voltage: the " +
                         (curve.sign == CurrentSign::Load ? "load" : "generator") +
                         "'s sign is a guess");
    }
    if (curve.dark && curve.darkDetected) {
      warnings.push_back(file + "no point delivers power: a dark curve");
    }
    if (!curve.dark && points.front().V > 0) {
      warnings.push_back(file + "no point at or below 0 V; the short-circuit current is " +
                         "extrapolated");
    }
    // Few points around the knee are the fit's to tell: it knows where its knee lies.
  }

  const std::string& name_;
  const CurveReadOptions& options_;
  const FileReadBuffer* file_ = nullptr;
  const LineLimitBuffer* limit_ = nullptr;  ///< while the text is read
  std::string separatorWarning_;            ///< a separator asked for that the file contradicts
  Runs runs_;
  std::size_t sizeHint_;
  bool listing_ = false;
  TableForm form_;
  Layout layout_;
  std::vector<std::string> columns_;
  std::string runLabel_;
  std::size_t skipped_ = 0;
  std::size_t firstSkipped_ = 0;
  /// Points dropped for an invalid reading, and the first of their lines.
  static constexpr std::size_t kNamedInvalidLines = 10;
  std::size_t invalidCount_ = 0;
  std::vector<std::size_t> invalidLines_;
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

MeasuredCurve ReadMeasuredCurve(FileReadBuffer& source, const std::string& name,
                                const CurveReadOptions& options) {
  return Reader(name, options, source.SizeHint()).Read(source, &source);
}

}  // namespace solar
