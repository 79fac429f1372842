#pragma once

#include <QString>
#include <cstddef>

#include "ui/run_markers.h"
#include "ui/stored_runs.h"

namespace solar {

/// The legend's name of run `index` (from 0): its number and five parameters as the
/// fields show numbers, "1: S=0.5 Jo=1E-12 Jph=0.01 Rs=10 Rsh=50000", then every setting
/// of the run that differs from the defaults in the batch command's form (SettingAssignments,
/// numbers as the fields show them): "2: S=0.5 Jo=1E-12 Jph=0.01 Rs=10 Rsh=50000 n=1.2 T=320".
QString RunLegendText(const StoredRun& run, std::size_t index);

/// The legend's line for the runs it leaves out, the first `count` ones: "ほか 5 回の実行
/// (1–5)".
QString OmittedRunsText(std::size_t count);

}  // namespace solar
