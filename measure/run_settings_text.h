#pragma once
// A run's settings as the batch command names them, for the texts that say how a run was
// made: the runs CSV's comment lines and the chart's legend.

#include <string>

#include "core/run_settings.h"

namespace solar {

/// The settings that differ from the defaults as NAME=VALUE words one blank apart, in the
/// order n, T, k, q, Pin, Vstart, Vend, Vstep, solver, model, Jo2, n2: each name the batch
/// command's CSV column (or option) for it, each number in `number`'s text, the solver as
/// "exact" or "stepping", the model as "double" ("n=1.2 T=320", "Vend=1.2 solver=exact",
/// "solver=exact model=double Jo2=1e-08"); Jo2 and n2 only with the double-diode model. Empty for
/// the default settings, so that a text that appends it stays as it was for a default run.
std::string SettingAssignments(const RunSettings& settings, std::string (*number)(double));

/// How many settings SettingAssignments can name: one per member of RunSettings, of its
/// constants, of its sweep and of its second diode.
std::size_t SettingAssignmentCount();

}  // namespace solar
