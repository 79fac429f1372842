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
  const X dV = X{oc.Vafter} - oc.Vbefore;
  const X dI = X{oc.Iafter} - oc.Ibefore;
  f.Voc = StoreDouble(oc.Vafter - Divide(oc.Iafter * dV, dI));
  f.Isc = StoreDouble((X{sc.Iafter} + sc.Ibefore) * 0.5);
  f.Roc = StoreDouble(Divide(dV, dI));
  f.Rsc = StoreDouble(Divide(X{sc.Vafter} - sc.Vbefore, X{sc.Iafter} - sc.Ibefore));
  f.FF = StoreDouble(Divide(Divide(X{MaxPower.Vmp} * MaxPower.Imp, f.Voc), f.Isc));
  f.Eta =
      StoreDouble(Divide(Divide(MaxPower.Pmax, model.Constants().Pin), model.Parameters().S) * 100);
  f.Pmax = MaxPower.Pmax;
  return f;
}

}  // namespace solar
