// The comparison of two listings on arbitrary bytes, cut into the old and the new file at
// the first 0xFF (without one, the bytes are compared with themselves). Every input is read
// to its end or refused as no listing, without a crash or a hang, and:
// - the files are reported identical exactly when their bytes are equal;
// - a file compared with itself is identical and has no first difference;
// - every line is counted once: lines paired, missing and extra add up to each file's;
// - both reports are written.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "compare/comparison_report.h"
#include "compare/listing_comparison.h"
#include "compare/listing_line_reader.h"

namespace {

struct Outcome {
  bool listing = false;
  solar::ListingComparison comparison;
};

Outcome Compare(std::string_view a, std::string_view b) {
  std::istringstream oldIn{std::string(a)};
  std::istringstream newIn{std::string(b)};
  solar::ListingLineReader oldReader(*oldIn.rdbuf(), "old");
  solar::ListingLineReader newReader(*newIn.rdbuf(), "new");
  Outcome outcome;
  try {
    outcome.comparison = solar::CompareListings(oldReader, newReader);
    outcome.listing = true;
  } catch (const solar::ListingReadError&) {
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = bytes.find('\xFF');
  const std::string_view a = bytes.substr(0, cut);
  const std::string_view b = cut == std::string_view::npos ? a : bytes.substr(cut + 1);

  const Outcome outcome = Compare(a, b);
  if (!outcome.listing) return 0;
  const solar::ListingComparison& c = outcome.comparison;
  if (c.identical != (a == b)) __builtin_trap();
  if (c.identical && c.first) __builtin_trap();
  // A line of the old file is paired, missing or (the header of a file whose partner has
  // none) left alone; so the new file's, with extra for missing.
  const std::size_t headerAlone = c.oldForm.header != solar::ListingForm::Header::Missing &&
                                          c.newForm.header == solar::ListingForm::Header::Missing
                                      ? 1
                                      : 0;
  const std::size_t newHeaderAlone = c.newForm.header != solar::ListingForm::Header::Missing &&
                                             c.oldForm.header == solar::ListingForm::Header::Missing
                                         ? 1
                                         : 0;
  if (c.oldForm.lines - c.missingLines - headerAlone !=
      c.newForm.lines - c.extraLines - newHeaderAlone) {
    __builtin_trap();
  }
  const solar::ComparedFiles files{"old", "new", false};
  if (solar::ComparisonText(c, files).empty() || solar::ComparisonJson(c, files).empty()) {
    __builtin_trap();
  }
  return 0;
}
