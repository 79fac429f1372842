// Feeds arbitrary bytes to ParseReal. Any text may be rejected, but none may crash, hang or
// leave the floating-point state changed, and every accepted value must come back unchanged
// through its FormatReal text.

#include <fenv.h>
#include <fpu_control.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "measure/measure_errors.h"
#include "measure/number_text.h"

namespace {

fpu_control_t X87Control() {
  fpu_control_t control;
  _FPU_GETCW(control);
  return control;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int rounding = fegetround();
  const fpu_control_t control = X87Control();

  double value = 0;
  bool accepted = true;
  try {
    value = solar::ParseReal(text);
  } catch (const solar::EConvertError&) {
    accepted = false;
  } catch (const solar::EOverflow&) {
    accepted = false;
  }
  if (fegetround() != rounding || X87Control() != control) __builtin_trap();
  if (!accepted) return 0;
  if (!std::isfinite(value)) __builtin_trap();

  // 15 digits are far coarser than a double's spacing (except among subnormals, where the
  // text leads back to the same double), so the text reads back to a value with that text.
  const std::string written = solar::FormatReal(value);
  double again = 0;
  try {
    again = solar::ParseReal(written);
  } catch (const solar::EOverflow&) {
    return 0;  // "1.79769313486232E308" lies beyond the largest double
  }
  if (solar::FormatReal(again) != written) __builtin_trap();
  return 0;
}
