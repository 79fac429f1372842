#pragma once

#include <string>

#include "core/run_settings.h"

namespace solar {

/// What tells a reader that runs use settings other than the defaults, so that their listing
/// is not taken for a comparable one: "n 1.2, T 320 K", one part per setting that differs,
/// numbers by FormatReal. Empty for the default settings.
std::string SettingsNotice(const RunSettings& settings);

}  // namespace solar
