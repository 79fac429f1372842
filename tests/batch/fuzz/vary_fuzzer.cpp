// The --vary parser on arbitrary text. A text is either refused with a UsageError or gives
// steps whose every value lies in [FROM, TO] (or [TO, FROM]), with FROM and TO exactly at
// the ends: nothing else may come out, whatever COUNT is.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "batch/parameter_vary.h"
#include "batch/usage_error.h"

namespace {

void CheckValue(const solar::ParameterSteps& steps, std::size_t i) {
  const double low = std::min(steps.from, steps.to);
  const double high = std::max(steps.from, steps.to);
  const double v = steps.Value(i);
  if (!(v >= low && v <= high)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  solar::ParameterSteps steps;
  try {
    steps = solar::ParseParameterSteps(text);
  } catch (const solar::UsageError&) {
    return 0;
  }
  if (steps.parameter == nullptr || steps.count == 0) __builtin_trap();
  if (!std::isfinite(steps.from) || !std::isfinite(steps.to)) __builtin_trap();
  // One value is FROM alone; more reach TO exactly.
  if (steps.Value(0) != steps.from) __builtin_trap();
  if (steps.count > 1 && steps.Value(steps.count - 1) != steps.to) __builtin_trap();
  // Every value of a small count; of a large one, both ends, the middle and a stride, so
  // that one input costs a bounded number of evaluations.
  if (steps.count <= 4096) {
    for (std::size_t i = 0; i < steps.count; ++i) CheckValue(steps, i);
  } else {
    for (std::size_t i = 0; i < 1024; ++i) {
      CheckValue(steps, i);
      CheckValue(steps, steps.count - 1 - i);
      CheckValue(steps, steps.count / 2 - 512 + i);
      CheckValue(steps, i * (steps.count / 1024));
    }
  }
  return 0;
}
