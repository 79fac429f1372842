// The listing bytes and result texts of one run in a fresh listing, against the golden
// listings that an independent implementation wrote from the same rules.

#include <gtest/gtest.h>

#include <string>

#include "measure/measurement_listing.h"
#include "measure/measurement_run.h"
#include "support/golden_sets.h"
#include "support/scratch_directory.h"

namespace solar {
namespace {

using test::GoldenSet;
using test::ReadBytes;

struct GoldenRunCase {
  const char* set;
  SearchMethod method;
};

std::string Name(const testing::TestParamInfo<GoldenRunCase>& info) {
  std::string name = info.param.set;
  std::erase(name, '-');
  return name + (info.param.method == SearchMethod::Fast ? "Fast" : "Stepping");
}

class GoldenRun : public testing::TestWithParam<GoldenRunCase> {};

// Each listing is 1201 lines of 15-digit texts, so a single changed rounding anywhere in the
// model, the search, the grid or the number text shows as a changed byte.
TEST_P(GoldenRun, ListsSavesAndShowsTheGoldenBytes) {
  const GoldenSet& golden = test::Golden(GetParam().set);
  test::ScratchDirectory scratch;
  MeasurementListing listing;
  MeasurementRun run(listing, nullptr, nullptr, "Memo.txt", GetParam().method);
  const ResultTexts texts = run.Execute(golden.texts[0], golden.texts[1], golden.texts[2],
                                        golden.texts[3], golden.texts[4]);

  // Not EXPECT_EQ on the whole text: a mismatch should name its first line, not print
  // 60 KB twice.
  const std::string& listed = listing.Text();
  std::size_t differ = 0;
  while (differ < listed.size() && differ < golden.listing.size() &&
         listed[differ] == golden.listing[differ]) {
    ++differ;
  }
  const std::size_t lineStart = listed.rfind('\n', differ == 0 ? 0 : differ - 1);
  const std::size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
  EXPECT_EQ(listed.size(), golden.listing.size());
  EXPECT_EQ(listed.substr(from, 60), golden.listing.substr(from, 60))
      << "first difference at byte " << differ;
  EXPECT_TRUE(listed == golden.listing);
  EXPECT_TRUE(ReadBytes("Memo.txt") == golden.listing) << "the saved file";

  const std::string* const shown[] = {&texts.Isc, &texts.Voc, &texts.Pmax, &texts.FF,
                                      &texts.Eta, &texts.Roc, &texts.Rsc};
  for (std::size_t i = 0; i < golden.results.size(); ++i) {
    EXPECT_EQ(*shown[i], golden.results[i]) << test::kGoldenResultNames[i];
  }
}

// The fast search on every set; the stepping search, which the golden files were made with,
// on the sets it finishes in a few million evaluations ("leaky" takes about 50 million).
INSTANTIATE_TEST_SUITE_P(, GoldenRun,
                         testing::Values(GoldenRunCase{"initial", SearchMethod::Fast},
                                         GoldenRunCase{"low-rs", SearchMethod::Fast},
                                         GoldenRunCase{"mid", SearchMethod::Fast},
                                         GoldenRunCase{"high-rs", SearchMethod::Fast},
                                         GoldenRunCase{"leaky", SearchMethod::Fast},
                                         GoldenRunCase{"initial", SearchMethod::Stepping},
                                         GoldenRunCase{"low-rs", SearchMethod::Stepping},
                                         GoldenRunCase{"mid", SearchMethod::Stepping},
                                         GoldenRunCase{"high-rs", SearchMethod::Stepping}),
                         Name);

TEST(GoldenSets, CoverEveryCaseOfTheFolder) {
  // A set added to cases.txt must not go unchecked by the list above.
  EXPECT_EQ(test::GoldenSets().size(), 5u);
}

}  // namespace
}  // namespace solar
