#pragma once
// Two listing files compared digit for digit: aligned by run and by the voltage of each
// line, so that a missing or extra line or run is reported as such and the lines after it
// are compared with their own partners. Streams both files; holds two lines of each.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace solar {

class ListingLineReader;

/// How often something occurs in a file, and the first line where it does.
struct Occurrences {
  std::size_t count = 0;
  std::size_t first = 0;  ///< 1-based line; 0 when count is 0
  void Add(std::size_t line) {
    if (count++ == 0) first = line;
  }
};

/// How a file departs from the listing's form as the window and the command write it.
struct ListingForm {
  enum class Header {
    Listing,  ///< the listing's 28 bytes of code page 932
    Utf8,     ///< the same header in UTF-8, as an editor saves it
    Other,    ///< another first line
    Missing,  ///< the first line is a point
  };
  Header header = Header::Listing;
  std::string headerBytes;  ///< the first line where the header is not the listing's
  bool byteOrderMark = false;
  std::size_t lines = 0;
  std::size_t points = 0;
  std::size_t runs = 0;
  Occurrences lf;              ///< lines ended by LF alone
  Occurrences cr;              ///< lines ended by CR alone
  bool unended = false;        ///< the last line has no line end
  Occurrences trailingBlanks;  ///< lines with blanks before their end
  Occurrences otherSpacing;    ///< points not written "V", five spaces, "I"
  Occurrences textLines;       ///< lines after the header that are not points
  Occurrences blankLines;

  /// Whether the file has the form the listing is written in.
  bool AsWritten() const;
};

/// A place in the two files: a line of each. A line that one file lacks has 0 there, and
/// `after` says after which of that file's lines it would stand.
struct LinePlace {
  std::size_t oldLine = 0;
  std::size_t newLine = 0;
  std::size_t after = 0;
};

/// The first line whose text differs (trailing blanks and line ends aside), or that one file
/// lacks: its place and both texts, bytes as held (nothing for the file that lacks it).
struct FirstDifference {
  LinePlace at;
  std::optional<std::string> oldText;
  std::optional<std::string> newText;
};

/// The largest difference of one kind in one quantity, with where it occurs.
struct LargestDifference {
  bool found = false;
  double value = 0;  ///< absolute [V or A], or relative to the larger magnitude of the two
  LinePlace at;
  double V = 0;  ///< the voltage of that line in the old file [V]
};

/// The differences of one quantity (V or I) over the lines paired in both files.
struct QuantityDifferences {
  std::size_t differing = 0;  ///< values that differ
  std::size_t unsized = 0;    ///< of them, those where a value is NAN or an infinity
  LargestDifference absolute;
  LargestDifference relative;
};

/// The differences of a pair of runs, or of a run that one file alone holds. Runs are paired
/// in order, passing over a run that one file alone holds.
struct RunDifference {
  std::size_t run = 0;     ///< its place in the sequence of pairs, 1-based
  std::size_t oldRun = 0;  ///< its number in the old file, 0 where that lacks it
  std::size_t newRun = 0;
  std::size_t oldLines = 0;  ///< its points in the old file
  std::size_t newLines = 0;
  std::size_t differing = 0;  ///< paired lines whose values or text differ
  std::size_t written = 0;    ///< paired points of the same values written differently
  std::size_t missing = 0;    ///< lines of the old file that the new one lacks
  std::size_t extra = 0;      ///< lines of the new file that the old one lacks
  bool Any() const { return differing + written + missing + extra > 0; }
};

struct ListingComparison {
  /// The most runs listed one by one; further runs with differences are only counted.
  static constexpr std::size_t kMostListedRuns = 1000;

  bool identical = false;  ///< byte for byte
  ListingForm oldForm;
  ListingForm newForm;
  std::optional<FirstDifference> first;
  bool headerDiffers = false;           ///< the first lines' texts, where either is a header
  std::vector<RunDifference> runs;      ///< the runs with differences, in order
  std::size_t runsWithDifferences = 0;  ///< listed or not
  std::size_t differingLines = 0;
  std::size_t writtenDifferently = 0;
  std::size_t missingLines = 0;
  std::size_t extraLines = 0;
  QuantityDifferences V;
  QuantityDifferences I;
  /// Whether every value that differs does so by less than one unit in its 14th significant
  /// digit, so that only the 15th, the last FormatReal prints, tells them apart; nothing
  /// when no value differs.
  std::optional<bool> lastDigitOnly;
  /// The largest difference in units of the 15th significant digit of the larger value.
  double mostLastDigitUnits = 0;
};

/// Compares the two files line by line to their ends. Raises ListingReadError where either
/// file proves not to be a listing; the caller checks that both were read whole.
ListingComparison CompareListings(ListingLineReader& oldFile, ListingLineReader& newFile);

}  // namespace solar
