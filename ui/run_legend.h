#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <vector>

#include "ui/run_markers.h"
#include "ui/stored_runs.h"

namespace solar {

/// The legend's name of run `index` (from 0): its number and five parameters as the
/// fields show numbers, "1: S=0.5 Jo=1E-12 Jph=0.01 Rs=10 Rsh=50000", then every setting
/// of the run that differs from the defaults in the batch command's form (SettingAssignments,
/// numbers as the fields show them): "2: S=0.5 Jo=1E-12 Jph=0.01 Rs=10 Rsh=50000 n=1.2 T=320".
QString RunLegendText(const StoredRun& run, std::size_t index);

/// The short names of runs whose legend would not fit in one column of full names: each
/// run's number and the words of its name (RunLegendText) that not every run shares, "7:
/// Rsh=500"; a run whose words all runs share is named by its number alone. The shared words
/// stand in the point's tooltip.
QStringList ShortRunLegendTexts(const std::vector<StoredRun>& runs);

/// A run's point as its tooltip names it: "実行 7", the point's V and I, and the run's
/// parameters and settings as its legend name gives them.
QString RunPointToolTip(const StoredRun& run, std::size_t index, const IvPoint& point);

}  // namespace solar
