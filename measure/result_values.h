#pragma once

#include "core/cell_figures.h"
#include "measure/result_texts.h"

namespace solar {

/// The seven numbers the result fields show, each the double whose FormatReal is the
/// field's text: the figures, with Isc turned into the positive milliamperes of a
/// generating cell. Machine-readable output writes these, so that its number and its text
/// of a figure always name the same value.
struct ResultValues {
  double Isc = 0;   ///< (−Isc) × 1000 [mA]
  double Voc = 0;   ///< [V]
  double Pmax = 0;  ///< [W]
  double FF = 0;    ///< a fraction
  double Eta = 0;   ///< [%]
  double Roc = 0;   ///< [Ω]
  double Rsc = 0;   ///< [Ω]
};

/// The product keeps its 64-bit significand until it is stored. It is stored by a plain
/// conversion, as the result field always was: a current beyond 1.8E305 A shows as INF.
ResultValues ResultValuesOf(const CellFigures& figures);

/// The FormatReal text of each value, with the shared decimal separator.
ResultTexts ResultTextsOf(const ResultValues& values);

}  // namespace solar
