#pragma once

#include <span>
#include <string>

#include "core/run_settings.h"

namespace solar {

/// The line under the chart, which says what the runs on the chart were made with, so that
/// they are not taken for runs of the defaults, and never describes other runs as theirs:
///   - every run shown (or, while none is, the next run) made with the same settings:
///     "設定: n 1.2, T 320 K" as SettingsNotice writes them, "初期値" for the defaults;
///   - runs with different settings: each group named by its runs' numbers (from 1),
///     "設定: 実行 1,4 は初期値、実行 2–3 は n 1.2";
///   - where the next run's settings are not those of every run shown, they follow in
///     brackets: "設定: n 1.2（次の実行は初期値）".
/// Empty when every run shown and the next one use the defaults.
std::string ShownRunsNotice(std::span<const RunSettings> shown, const RunSettings& next);

}  // namespace solar
