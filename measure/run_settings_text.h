#pragma once
// A run's settings as the batch command names them, for the texts that say how a run was
// made: the runs CSV's comment lines and the chart's legend.

#include <string>

#include "core/run_settings.h"

namespace solar {

/// The settings that differ from the defaults as NAME=VALUE words one blank apart, in the
/// order n, T, k, q, Pin, Vstart, Vend, Vstep, solver: each name the batch command's CSV
/// column (or option) for it, each number in `number`'s text, the solver as "exact" or
/// "stepping" ("n=1.2 T=320", "Vend=1.2 solver=exact"). Empty for the default settings, so
/// that a text that appends it stays as it was for a default run.
std::string SettingAssignments(const RunSettings& settings, std::string (*number)(double));

/// How many settings SettingAssignments can name: one per member of RunSettings, of its
/// constants and of its sweep.
std::size_t SettingAssignmentCount();

}  // namespace solar
