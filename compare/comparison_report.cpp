/*
 * Builds the two reports of a listing comparison from a ListingComparison and the names of the
 * compared files. ComparisonText assembles a few lines for a terminal, and ComparisonJson builds
 * one ordered JSON object. The helpers in the unnamed namespace turn pieces of the comparison into
 * text or JSON: a place in both files, a file's form, the largest difference in a quantity, and
 * the counts of a run. Both entry points call the helpers in the order their output is laid out,
 * and nothing is kept between calls. In the JSON, a line number of zero means there is no such
 * line and becomes null.
 */
#include "compare/comparison_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "compare/listing_comparison.h"
#include "compare/listing_line_reader.h"

namespace solar {
namespace {

/// A difference for reading on a terminal: three significant digits are enough to judge it.
std::string Short(double x) {
  // %.3g of any double fits well within 32 bytes: 0.000123456 gives "0.000123" and 1234567 gives
  // "1.23e+06".
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", x);
  return text;
}

// Picks the singular only for exactly one, so Count(0, "line", "lines") gives "0 lines" and
// Count(1, ...) gives "1 line".
std::string Count(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

/// Whether nothing but the last printed digit of some values tells the files apart.
bool OnlyLastDigit(const ListingComparison& c) {
  // An unset lastDigitOnly counts as false here, because it means no value differed at all.
  // Differing lines are not checked, since they are what lastDigitOnly describes.
  return c.lastDigitOnly.value_or(false) && !c.headerDiffers && c.missingLines == 0 &&
         c.extraLines == 0 && c.writtenDifferently == 0;
}

std::string Where(const LinePlace& at) {
  if (at.oldLine == at.newLine) return "line " + std::to_string(at.oldLine) + " of both";
  return "old line " + std::to_string(at.oldLine) + ", new line " + std::to_string(at.newLine);
}

std::string FormText(const ListingForm& form) {
  std::vector<std::string> parts;
  const auto from = [](const Occurrences& o, std::string_view what) {
    return std::string(what) + " on " + Count(o.count, "line", "lines") + " from line " +
           std::to_string(o.first);
  };
  if (form.byteOrderMark) parts.emplace_back("a UTF-8 byte order mark");
  switch (form.header) {
    case ListingForm::Header::Listing:
      break;
    case ListingForm::Header::Utf8:
      parts.emplace_back("the header in UTF-8");
      break;
    case ListingForm::Header::Other:
      parts.push_back("another header '" + ShownLine(form.headerBytes) + "'");
      break;
    case ListingForm::Header::Missing:
      parts.emplace_back("no header");
      break;
  }
  if (form.lf.count > 0) parts.push_back(from(form.lf, "LF line ends"));
  if (form.cr.count > 0) parts.push_back(from(form.cr, "CR line ends"));
  if (form.unended) parts.emplace_back("no line end after the last line");
  if (form.trailingBlanks.count > 0) parts.push_back(from(form.trailingBlanks, "trailing blanks"));
  if (form.otherSpacing.count > 0) {
    parts.push_back(from(form.otherSpacing, "other blanks than five spaces around V"));
  }
  if (form.textLines.count > 0) parts.push_back(from(form.textLines, "text that is no point"));
  if (form.blankLines.count > 0) parts.push_back(from(form.blankLines, "nothing"));
  // The checks above are the same ones ListingForm::AsWritten makes, so this text appears exactly
  // when AsWritten is true.
  if (parts.empty()) return "as a listing is written";
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : "; ") + p;
  return text;
}

std::string LargestText(const QuantityDifferences& q, std::string_view unit) {
  if (q.differing == 0) return "none";
  std::string text;
  // Quantity records the absolute and relative largest differences together, so the single found
  // flag covers both.
  if (q.absolute.found) {
    text = Short(q.absolute.value) + " " + std::string(unit) + " (" + Where(q.absolute.at) +
           ", at " + Short(q.absolute.V) + " V); relative " + Short(q.relative.value) + " (" +
           Where(q.relative.at) + ", at " + Short(q.relative.V) + " V)";
  }
  // A NAN or infinite difference has no size to rank, so it is only counted. When every differing
  // value is of that kind, this count is the whole text.
  if (q.unsized > 0) {
    text += std::string(text.empty() ? "" : "; ") +
            Count(q.unsized, "value is NAN or infinite and has no size",
                  "values are NAN or infinite and have no size");
  }
  return text;
}

std::string RunText(const RunDifference& r, const ComparedFiles& files) {
  // Named as the old file numbers it; the new file's number too where a run one file alone
  // holds has moved it.
  std::string text = "  run " + std::to_string(r.oldRun != 0 ? r.oldRun : r.newRun);
  if (r.oldRun != 0 && r.newRun != 0 && r.oldRun != r.newRun) {
    text += " (run " + std::to_string(r.newRun) + " of " + files.newName + ")";
  }
  text += ": ";
  // No new lines and no extra ones means the new file has nothing of this run, so its old lines
  // are all missing.
  if (r.newLines == 0 && r.extra == 0) {
    return text + "missing from " + files.newName + " (" + Count(r.oldLines, "line", "lines") +
           ")\n";
  }
  // The mirror case: a run whose lines all come from the new file.
  if (r.oldLines == 0 && r.missing == 0) {
    return text + "only in " + files.newName + " (" + Count(r.newLines, "line", "lines") + ")\n";
  }
  std::vector<std::string> parts;
  if (r.differing > 0) {
    // Differing lines are counted against the old run's lines, as in "3 of 40 lines differ".
    parts.push_back(std::to_string(r.differing) + " of " + std::to_string(r.oldLines) +
                    (r.differing == 1 ? " lines differs" : " lines differ"));
  }
  if (r.written > 0) parts.push_back(std::to_string(r.written) + " written differently");
  if (r.missing > 0) parts.push_back(std::to_string(r.missing) + " missing from " + files.newName);
  if (r.extra > 0) parts.push_back(std::to_string(r.extra) + " not in " + files.oldName);
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : ", ") + parts[i];
  return text + "\n";
}

nlohmann::ordered_json OccurrencesJson(const Occurrences& o) {
  // A first line of 0 means the form never occurred, and it is written as null rather than 0.
  return {{"count", o.count},
          {"first", o.first == 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(o.first)}};
}

nlohmann::ordered_json FormJson(const ListingForm& f) {
  // Indexed by the header's enumerator value, so the order of these names must follow the order of
  // ListingForm::Header's enumerators.
  static const char* const kHeaders[] = {"listing", "utf8", "other", "missing"};
  nlohmann::ordered_json j = {
      {"asWritten", f.AsWritten()},
      {"header", kHeaders[static_cast<int>(f.header)]},
      {"byteOrderMark", f.byteOrderMark},
      {"lineEnds",
       {{"crlf", f.lines - f.lf.count - f.cr.count - (f.unended ? 1 : 0)},
        {"lf", OccurrencesJson(f.lf)},
        {"cr", OccurrencesJson(f.cr)},
        {"unended", f.unended}}},
      {"trailingBlanks", OccurrencesJson(f.trailingBlanks)},
      {"otherSpacing", OccurrencesJson(f.otherSpacing)},
      {"textLines", OccurrencesJson(f.textLines)},
      {"blankLines", OccurrencesJson(f.blankLines)},
  };
  // Only an unrecognised header has bytes worth showing, and they go through ShownLine like every
  // other text in the report.
  if (f.header == ListingForm::Header::Other) j["headerText"] = ShownLine(f.headerBytes);
  return j;
}

nlohmann::ordered_json LineNumber(std::size_t line) {
  return line == 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(line);
}

nlohmann::ordered_json LargestJson(const LargestDifference& d) {
  // No differing value of this quantity had a size, so the whole entry becomes null.
  if (!d.found) return nullptr;
  return {{"value", d.value},
          {"oldLine", LineNumber(d.at.oldLine)},
          {"newLine", LineNumber(d.at.newLine)},
          {"V", d.V}};
}

nlohmann::ordered_json QuantityJson(const QuantityDifferences& q) {
  return {{"differing", q.differing},
          {"unsized", q.unsized},
          {"largestAbsolute", LargestJson(q.absolute)},
          {"largestRelative", LargestJson(q.relative)}};
}

nlohmann::ordered_json Optional(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(ShownLine(*text)) : nlohmann::ordered_json();
}

}  // namespace

std::string ComparisonText(const ListingComparison& c, const ComparedFiles& files) {
  const std::string& o = files.oldName;
  const std::string& n = files.newName;
  if (c.identical) {
    return o + " and " + n + " are identical" + (files.sameFile ? " (the same file)" : "") + ": " +
           Count(c.oldForm.lines, "line", "lines") + ", " + Count(c.oldForm.runs, "run", "runs") +
           "\n";
  }
  // A comparison that is not identical but has no first difference differs only in something
  // outside the lines, such as the byte order mark.
  std::string text = o + " and " + n + (c.first ? " differ\n" : " differ in form only\n");
  if (c.first) {
    const FirstDifference& f = *c.first;
    if (f.oldText && f.newText) {
      text += "first difference: " + Where(f.at) + "\n";
    } else if (f.oldText) {
      text += "first difference: line " + std::to_string(f.at.oldLine) + " of " + o +
              " is missing from " + n + " (after its line " + std::to_string(f.at.after) + ")\n";
    } else {
      text += "first difference: line " + std::to_string(f.at.newLine) + " of " + n +
              " is not in " + o + " (after its line " + std::to_string(f.at.after) + ")\n";
    }
    if (f.oldText) text += "  " + o + ": " + ShownLine(*f.oldText) + "\n";
    if (f.newText) text += "  " + n + ": " + ShownLine(*f.newText) + "\n";
  }
  text += "runs: " + Count(c.oldForm.runs, "run", "runs") + " in " + o + ", " +
          std::to_string(c.newForm.runs) + " in " + n + "; " +
          Count(c.runsWithDifferences, "differs", "differ") + "\n";
  for (const RunDifference& r : c.runs) text += RunText(r, files);
  // Only kMostListedRuns runs are kept in c.runs, and the rest are summed here. For example, 25
  // differing runs with 20 listed gives "and 5 runs more".
  if (c.runsWithDifferences > c.runs.size()) {
    text += "  and " + Count(c.runsWithDifferences - c.runs.size(), "run", "runs") + " more\n";
  }
  if (c.writtenDifferently > 0) {
    text += Count(c.writtenDifferently, "line holds", "lines hold") +
            " the same values written differently\n";
  }
  text += "largest difference in V: " + LargestText(c.V, "V") + "\n";
  text += "largest difference in I: " + LargestText(c.I, "A") + "\n";
  text += "only the last printed digit differs: ";
  if (OnlyLastDigit(c)) {
    // Whole units where both values have one exponent; a carry (0.0999... and 0.1) gives less.
    const double units = std::max(1.0, std::round(c.mostLastDigitUnits));
    text += "yes, by at most " + Short(units) + (units == 1 ? " unit" : " units") +
            " of the 15th significant digit\n";
  } else if (c.lastDigitOnly.value_or(false)) {
    text += "no; the values differ only there, the other lines as above\n";
  } else {
    // An unset optional means no value and no non-point text differed, so the difference lies in
    // form alone.
    text += c.lastDigitOnly ? "no\n" : "no; no value differs\n";
  }
  const std::string oldForm = FormText(c.oldForm);
  const std::string newForm = FormText(c.newForm);
  // When both forms read the same, they are printed once.
  text += oldForm == newForm ? "form: both " + oldForm + "\n"
                             : "form: " + o + " " + oldForm + "; " + n + " " + newForm + "\n";
  return text;
}

std::string ComparisonJson(const ListingComparison& c, const ComparedFiles& files) {
  nlohmann::ordered_json runs = nlohmann::ordered_json::array();
  for (const RunDifference& r : c.runs) {
    // A run only the new file holds has oldRun 0, so its new number names it. Keys carrying 0
    // become null.
    runs.push_back({{"run", LineNumber(r.oldRun != 0 ? r.oldRun : r.newRun)},
                    {"oldRun", LineNumber(r.oldRun)},
                    {"newRun", LineNumber(r.newRun)},
                    {"oldLines", r.oldLines},
                    {"newLines", r.newLines},
                    {"differing", r.differing},
                    {"writtenDifferently", r.written},
                    {"missing", r.missing},
                    {"extra", r.extra}});
  }
  // A default-constructed ordered_json is null, so "firstDifference" stays null when the files
  // have no differing line.
  nlohmann::ordered_json first;
  if (c.first) {
    first = {{"oldLine", LineNumber(c.first->at.oldLine)},
             {"newLine", LineNumber(c.first->at.newLine)},
             {"after", LineNumber(c.first->at.after)},
             {"old", Optional(c.first->oldText)},
             {"new", Optional(c.first->newText)}};
  }
  const nlohmann::ordered_json j = {
      {"old", files.oldName},
      {"new", files.newName},
      {"identical", c.identical},
      {"sameFile", files.sameFile},
      {"lines", {{"old", c.oldForm.lines}, {"new", c.newForm.lines}}},
      {"runs", {{"old", c.oldForm.runs}, {"new", c.newForm.runs}}},
      {"firstDifference", first},
      {"differingLines", c.differingLines},
      {"writtenDifferently", c.writtenDifferently},
      {"missingLines", c.missingLines},
      {"extraLines", c.extraLines},
      {"headerDiffers", c.headerDiffers},
      {"runDifferences", runs},
      {"runsWithDifferences", c.runsWithDifferences},
      {"V", QuantityJson(c.V)},
      {"I", QuantityJson(c.I)},
      {"lastDigitOnly",
       c.identical ? nlohmann::ordered_json() : nlohmann::ordered_json(OnlyLastDigit(c))},
      {"valuesLastDigitOnly", c.lastDigitOnly ? nlohmann::ordered_json(*c.lastDigitOnly) : nullptr},
      {"lastDigitUnits", c.mostLastDigitUnits},
      {"form", {{"old", FormJson(c.oldForm)}, {"new", FormJson(c.newForm)}}},
  };
  // dump(-1) writes one line, and the replace handler turns invalid UTF-8 in names or texts into
  // U+FFFD instead of throwing.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace solar
