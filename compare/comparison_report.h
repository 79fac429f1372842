#pragma once
// The report of --compare: a few lines for a terminal, or one JSON object for scripts.

#include <string>

namespace solar {

struct ListingComparison;

/// The names of the two files as the command line gave them, and whether they are one file.
struct ComparedFiles {
  std::string oldName;
  std::string newName;
  bool sameFile = false;
};

/// The report for a terminal: whether the files are identical, the first difference with
/// both texts, the differing lines of each run, the largest differences in V and I with
/// where they occur, whether only the last printed digit differs, and each file's form
/// where it departs from the listing's.
std::string ComparisonText(const ListingComparison& c, const ComparedFiles& files);

/// The same as one JSON object on one line; texts with bytes outside printable ASCII as
/// \xNN (the listing's header as its Japanese text), numbers in shortest round-trip form.
std::string ComparisonJson(const ListingComparison& c, const ComparedFiles& files);

}  // namespace solar
