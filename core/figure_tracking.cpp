/*
 * Derives the figures from a stream of points without keeping them: StartRun clears the trackers,
 * TrackPoint feeds each point to the open-circuit tracker keyed on current, the short-circuit
 * tracker keyed on voltage and the maximum-power recorder, and ComputeFigures interpolates across
 * the bracketed crossings.
 */
#include "core/figure_tracking.h"

#include "core/crossing_not_found.h"
#include "core/extended.h"

namespace solar {

void FigureTracking::StartRun() {
  OpenCircuit = {};
  ShortCircuit = {};
  MaxPower = {};
}

void FigureTracking::TrackPoint(const IvPoint& point) {
  OpenCircuit.Update(point.I, point);
  ShortCircuit.Update(point.V, point);
  MaxPower.Update(point);
}

CellFigures FigureTracking::ComputeFigures(const CellModel& model) const {
  using X = Extended;
  if (!OpenCircuit.Bracketed()) throw ECrossingNotFound(kOpenCircuitNotFound);
  if (!ShortCircuit.Bracketed()) throw ECrossingNotFound(kShortCircuitNotFound);

  // Each figure is rounded to double once, when its step ends; later steps use the rounded
  // figure. Every operation runs left to right with a 64-bit significand.
  const CrossingTracker& oc = OpenCircuit;
  const CrossingTracker& sc = ShortCircuit;
  CellFigures f;
  const X dV = Widen(oc.Vafter) - Widen(oc.Vbefore);
  const X dI = Widen(oc.Iafter) - Widen(oc.Ibefore);
  // Voc is where the line through the two bracketing points meets I = 0: before (0.5 V, −0.1 A)
  // and after (0.6 V, 0.1 A) give 0.6 − 0.1·0.1/0.2 = 0.55 V.
  f.Voc = StoreDouble(Widen(oc.Vafter) - Divide(Widen(oc.Iafter) * dV, dI));
  // Isc is the mean of the two currents bracketing V = 0, not an interpolation.
  f.Isc = StoreDouble((Widen(sc.Iafter) + Widen(sc.Ibefore)) * Widen(0.5));
  f.Roc = StoreDouble(Divide(dV, dI));
  f.Rsc = StoreDouble(
      Divide(Widen(sc.Vafter) - Widen(sc.Vbefore), Widen(sc.Iafter) - Widen(sc.Ibefore)));
  f.FF = StoreDouble(
      Divide(Divide(Widen(MaxPower.Vmp) * Widen(MaxPower.Imp), Widen(f.Voc)), Widen(f.Isc)));
  f.Eta = StoreDouble(Divide(Divide(Widen(MaxPower.Pmax), Widen(model.Constants().Pin)),
                             Widen(model.Parameters().S)) *
                      100);
  f.Pmax = MaxPower.Pmax;
  return f;
}

}  // namespace solar
