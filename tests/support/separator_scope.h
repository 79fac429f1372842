#pragma once

#include "measure/number_text.h"

namespace solar::test {

/// Sets number text's decimal separator for the lifetime of the scope and restores ".",
/// the separator every other test expects, when it ends.
class SeparatorScope {
 public:
  explicit SeparatorScope(char separator) { SetDecimalSeparator(separator); }
  ~SeparatorScope() { SetDecimalSeparator('.'); }
  SeparatorScope(const SeparatorScope&) = delete;
  SeparatorScope& operator=(const SeparatorScope&) = delete;
};

}  // namespace solar::test
