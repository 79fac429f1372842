#pragma once

#include <QColor>
#include <QPixmap>
#include <cstddef>

namespace solar {

/// How many runs stay apart by colour alone.
inline constexpr std::size_t kRunColourCount = 20;
/// How many runs in turn share a marker's shape before the next shape.
inline constexpr std::size_t kRunsPerShape = 10;

/// The colour of run `index` (from 0) when the chart tells runs apart: twenty colours that
/// stay apart from each other and from the white background, repeating after the twentieth.
QColor RunColour(std::size_t index);

/// The marker of run `index` (from 0) when the chart tells runs apart: RunColour's colour,
/// with no outline of another colour, so that a curve of overlapping markers keeps it; the
/// first ten runs' squares, the next ten's circles, then upward triangles, diamonds and
/// downward triangles, repeating after fifty runs. 9 × 9 pixels, each pixel either wholly
/// the colour or wholly transparent, so that a copy drawn over another at the same place
/// covers it exactly (MarkerSeries relies on that).
QPixmap RunMarker(std::size_t index);

}  // namespace solar
