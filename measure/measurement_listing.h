#pragma once

#include <string>
#include <string_view>

namespace solar {

class ListingObserver;

/// "電圧値（V）　　　　電流（A）" in code page 932: the 28 bytes that head every listing.
inline constexpr std::string_view kListingHeader =
    "\x93\x64\x88\xB3\x92\x6C\x81\x69\x56\x81\x6A\x81\x40\x81\x40\x81\x40\x81\x40"
    "\x93\x64\x97\xAC\x81\x69\x41\x81\x6A";

/// The listing file, in the current directory.
inline constexpr const char* kListingFileName = "Memo.txt";

/// The running record of the computed points: one text of code page 932 bytes with CR LF
/// line ends, a header line and one line per listed point of every run. The text is the
/// storage; there is no list of lines. It only grows, unless the user edits it.
class MeasurementListing {
 public:
  /// The header followed by CR LF.
  MeasurementListing();

  /// Appends one line (given without line break). When the text is empty or ends with
  /// CR LF the line and CR LF go at the end; otherwise CR LF and the line do.
  void AppendLine(std::string_view line);

  /// The whole text, bytes as held.
  const std::string& Text() const { return text_; }

  /// Replaces the whole text: what the user made of it in the memo.
  void SetText(std::string bytes);

  /// Writes the whole text to the file `name`, replacing it whole or not at all, as
  /// SaveFileAtomically does: EFCreateError when the file cannot be created (or is
  /// read-only), EWriteError when it cannot be written whole, the old file kept in both.
  void Save(const std::string& name) const;

  /// The observer is told of every append; nullptr for none. Not owned.
  void SetObserver(ListingObserver* observer) { observer_ = observer; }

 private:
  std::string text_;
  ListingObserver* observer_ = nullptr;
};

}  // namespace solar
