#pragma once
// The golden listings in tests/golden: five parameter sets with the listing bytes and the
// seven result texts of one run each, written by an independent implementation from the
// same rules. They are facts to compare with, never regenerated from this program.

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef SOLAR_IV_GOLDEN_DIR
#error "SOLAR_IV_GOLDEN_DIR must name the folder of the golden listings"
#endif

namespace solar::test {

/// The names of the result texts in a .results file, in field order.
inline constexpr std::array<const char*, 7> kGoldenResultNames = {"Isc", "Voc", "Pmax", "FF",
                                                                  "Eta", "Roc", "Rsc"};

/// One golden parameter set.
struct GoldenSet {
  std::string name;
  std::array<std::string, 5> texts;    ///< S, Jo, Jph, Rs, Rsh as typed, "." separator
  std::string listing;                 ///< the listing file's bytes after one fresh run
  std::array<std::string, 7> results;  ///< Isc [mA], Voc, Pmax, FF, Eta, Roc, Rsc
};

/// The whole content of a golden file; a missing one throws, so that a test cannot pass on
/// an empty expectation.
inline std::string ReadGoldenFile(const std::string& name) {
  const std::string path = std::string(SOLAR_IV_GOLDEN_DIR) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("no golden file " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline GoldenSet ReadGoldenSet(const std::string& name, const std::array<std::string, 5>& texts) {
  GoldenSet set{name, texts, ReadGoldenFile(name + ".listing"), {}};
  std::istringstream results(ReadGoldenFile(name + ".results"));
  for (std::size_t i = 0; i < set.results.size(); ++i) {
    std::string resultName;
    if (!(results >> resultName >> set.results[i]) || resultName != kGoldenResultNames[i]) {
      throw std::runtime_error("malformed golden results of " + name);
    }
  }
  return set;
}

/// Every set of cases.txt, in its order, read once.
inline const std::vector<GoldenSet>& GoldenSets() {
  static const std::vector<GoldenSet> sets = [] {
    std::vector<GoldenSet> read;
    std::istringstream cases(ReadGoldenFile("cases.txt"));
    std::string name;
    std::array<std::string, 5> texts;
    while (cases >> name >> texts[0] >> texts[1] >> texts[2] >> texts[3] >> texts[4]) {
      read.push_back(ReadGoldenSet(name, texts));
    }
    if (read.size() != 5) throw std::runtime_error("cases.txt should hold five sets");
    return read;
  }();
  return sets;
}

/// The set of the given name.
inline const GoldenSet& Golden(const std::string& name) {
  for (const GoldenSet& set : GoldenSets()) {
    if (set.name == name) return set;
  }
  throw std::runtime_error("no golden set " + name);
}

}  // namespace solar::test
