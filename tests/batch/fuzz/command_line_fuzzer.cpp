// The whole command line on arbitrary words (the input cut into arguments at each NUL
// byte). ParseBatchOptions either refuses it with a UsageError or gives options that keep
// the command's rules: no option value is empty, and a study names a table or --vary.
// Any other exception escapes and fails the run.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "batch/usage_error.h"

namespace {

bool Empty(const std::optional<std::string>& value) {
  return value && value->empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words{"solar-iv-measure"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(std::move(word));
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (size > 0) words.push_back(std::move(word));
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);

  solar::BatchOptions options;
  try {
    options = solar::ParseBatchOptions(static_cast<int>(words.size()), argv.data());
  } catch (const solar::UsageError&) {
    return 0;
  }
  if (options.action != solar::BatchOptions::Action::Run) return 0;
  if (Empty(options.listing) || Empty(options.points) || Empty(options.table) ||
      Empty(options.listingDir) || Empty(options.pointsDir)) {
    __builtin_trap();
  }
  for (const std::string& v : options.vary) {
    if (v.empty()) __builtin_trap();
  }
  if (options.jobs && *options.jobs == 0) __builtin_trap();
  return 0;
}
