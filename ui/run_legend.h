#pragma once

#include <QColor>
#include <QString>
#include <cstddef>

#include "ui/stored_runs.h"

namespace solar {

/// The colour of run `index` (from 0) when the chart tells runs apart: ten colours that
/// stay apart from each other and from the white background, repeating after the tenth.
QColor RunColour(std::size_t index);

/// The legend's name of run `index` (from 0): its number and five parameters as the
/// fields show numbers, "1: S=0.5 Jo=1E-12 Jph=0.01 Rs=10 Rsh=50000".
QString RunLegendText(const StoredRun& run, std::size_t index);

}  // namespace solar
