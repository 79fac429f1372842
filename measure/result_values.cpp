/*
 * Turns a run's figures into the seven result numbers, then each number into its FormatReal text;
 * ResultTextsOf works on ResultValuesOf's output.
 */
#include "measure/result_values.h"

#include "core/extended.h"
#include "measure/number_text.h"

namespace solar {

ResultValues ResultValuesOf(const CellFigures& f) {
  ResultValues v;
  // The sign change and ×1000 happen in the extended format, so Isc = −0.0123 A becomes 12.3 mA,
  // converted to double only once at the end.
  v.Isc = static_cast<double>(-static_cast<Extended>(f.Isc) * 1000);
  v.Voc = f.Voc;
  v.Pmax = f.Pmax;
  v.FF = f.FF;
  v.Eta = f.Eta;
  v.Roc = f.Roc;
  v.Rsc = f.Rsc;
  return v;
}

ResultTexts ResultTextsOf(const ResultValues& v) {
  ResultTexts texts;
  texts.Isc = FormatReal(v.Isc);
  texts.Voc = FormatReal(v.Voc);
  texts.Pmax = FormatReal(v.Pmax);
  texts.FF = FormatReal(v.FF);
  texts.Eta = FormatReal(v.Eta);
  texts.Roc = FormatReal(v.Roc);
  texts.Rsc = FormatReal(v.Rsc);
  return texts;
}

}  // namespace solar
