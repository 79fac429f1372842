#pragma once
// The lines of a listing file one at a time, each told apart (the header, a point, other
// text, a blank line) with its line end, for comparing two listings digit for digit. Holds
// a chunk of the file and one line ahead; a file of any length costs no more.

#include <cstddef>
#include <functional>
#include <streambuf>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error.h"

namespace solar {

/// A file that is not a listing: "new.txt: line 2: 'V,I' is not a point of a listing (a
/// voltage, blanks and a current)". The message names the file and, where there is one, the
/// line.
class ListingReadError : public Error {
 public:
  explicit ListingReadError(const std::string& message) : Error(message) {}
};

/// "電圧値（V）　　　　電流（A）" in UTF-8: the header of a listing that an editor saved in
/// UTF-8, which the comparison names as such.
inline constexpr std::string_view kListingHeaderUtf8 =
    "\xE9\x9B\xBB\xE5\x9C\xA7\xE5\x80\xA4\xEF\xBC\x88V\xEF\xBC\x89\xE3\x80\x80\xE3\x80\x80"
    "\xE3\x80\x80\xE3\x80\x80\xE9\x9B\xBB\xE6\xB5\x81\xEF\xBC\x88"
    "A\xEF\xBC\x89";

/// How a line ends: the listing's CR LF, an editor's LF or lone CR, or nothing (the file's
/// last bytes).
enum class LineEnd { CrLf, Lf, Cr, None };

/// One line of a listing file.
struct ListingLine {
  enum class Kind {
    Header,  ///< line 1 when it is not a point, the listing's header or another text
    Point,   ///< a voltage [V] and a current [A] separated by blanks
    Text,    ///< anything else after the first point: a note typed into the memo, a header again
    Blank,   ///< nothing but blanks
  };
  Kind kind = Kind::Text;
  std::size_t number = 0;  ///< 1-based; the header is line 1
  std::string bytes;       ///< the line without its line end, trailing blanks kept
  LineEnd end = LineEnd::CrLf;
  std::size_t run =
      0;  ///< a point's run (1-based) in its file; other lines that of the point before
  /// A point's number texts, as positions in `bytes`.
  std::size_t vAt = 0, vSize = 0, iAt = 0, iSize = 0;
  /// [V], the voltage text read as the program reads its own texts (ListingNumberValue).
  double V = 0;
  bool trailingBlanks = false;  ///< blanks before the line end
  /// A point not written as "V", five spaces, "I": other blanks between, or blanks in front.
  bool otherSpacing = false;

  std::string_view VText() const { return std::string_view(bytes).substr(vAt, vSize); }
  std::string_view IText() const { return std::string_view(bytes).substr(iAt, iSize); }
  /// The bytes without trailing blanks: what two lines are compared by.
  std::string_view Content() const;
};

/// Reads a listing file's lines in order. The file is a listing when its first line is the
/// header (the listing's, or a changed one) or a point, and the first line after the header
/// that holds anything is a point. A new run starts where the voltage is not above the one
/// before. Numbers are read with "." or "," as their text has it; "NAN", "INF" and "-INF"
/// are the texts FormatReal writes for values that have no number.
class ListingLineReader {
 public:
  /// A line longer than this is no listing's [bytes].
  static constexpr std::size_t kLongestLine = 1 << 16;

  /// `name` is what messages call the file. Does not take `in`.
  ListingLineReader(std::streambuf& in, std::string name) : in_(in), name_(std::move(name)) {}

  /// The next line into `line`; false at the end of the file. Reads one line ahead, to tell
  /// a run's start from a voltage edited out of its place. Raises ListingReadError where
  /// the file shows that it is not a listing: an empty file, a line with a NUL byte or
  /// longer than kLongestLine, text where the first point should be, a file of one text line
  /// and no point.
  bool Next(ListingLine& line);

  bool ByteOrderMark() const { return byteOrderMark_; }               ///< a UTF-8 one in front
  std::size_t Lines() const { return lines_ - (haveNext_ ? 1 : 0); }  ///< given so far
  std::size_t Runs() const { return runs_; }                          ///< begun so far
  std::size_t Points() const { return points_; }  ///< read so far, one line ahead
  const std::string& Name() const { return name_; }

 private:
  [[noreturn]] void Fail(const std::string& problem) const;
  bool Fill();
  bool ReadRaw(ListingLine& line);
  bool ReadPoint(ListingLine& line);
  bool ReadClassified(ListingLine& line);
  void TakeRun(ListingLine& line, const ListingLine* next);

  static constexpr std::size_t kChunkBytes = 1 << 16;

  std::streambuf& in_;
  std::string name_;
  std::vector<char> chunk_;  ///< what was read of the file and not yet taken
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  bool filled_ = false;  ///< the text's first bytes have been looked at
  std::size_t lines_ = 0;
  std::size_t runs_ = 0;
  std::size_t points_ = 0;
  double previousV_ = 0;       ///< of the point before [V]
  double beforePrevious_ = 0;  ///< of the point before that, in the same run [V]
  std::size_t runPoints_ = 0;  ///< points of the run so far
  ListingLine next_;
  bool haveNext_ = false;
  bool started_ = false;
  bool byteOrderMark_ = false;
  bool headerOnly_ = false;  ///< line 1 was a text other than the listing's header, no point yet
  std::string firstLine_;    ///< that text, for the message
  /// Hashes a std::string and a std::string_view alike, so that a voltage is looked up by
  /// its text in the line without a copy.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>()(text);
    }
  };
  /// The most voltage texts kept: a few sweeps' worth.
  static constexpr std::size_t kKeptVoltages = 1 << 14;
  std::unordered_map<std::string, double, TextHash, std::equal_to<>> voltages_;
};

/// The value of a listing's number text, read as the program reads its own texts (ParseReal,
/// with "," where the text has one): NaN for "NAN" and for a text beyond the doubles, the
/// infinities for "INF" and "-INF" [V or A].
double ListingNumberValue(std::string_view text);

/// A line's bytes for a message or a report: printable ASCII as it is, the listing's header
/// as its Japanese text, any other byte as \xNN; at most about 200 characters.
std::string ShownLine(std::string_view bytes);

}  // namespace solar
