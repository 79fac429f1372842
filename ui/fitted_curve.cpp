#include "ui/fitted_curve.h"

#include <QVector>
#include <algorithm>
#include <cmath>

#include "core/exact_current.h"

namespace solar {

QSharedPointer<QCPGraphDataContainer> FittedCurveData(const CellFit& fit,
                                                      std::span<const IvPoint> measured,
                                                      const ModelConstants& constants) {
  auto data = QSharedPointer<QCPGraphDataContainer>::create();
  const double S = fit.S.value;
  DiodeCircuit circuit;
  circuit.Iph = fit.dark ? 0.0 : fit.Jph.value * S;
  circuit.Io = fit.Jo.value * S;
  circuit.Rs = fit.Rs.bound == FitBound::Zero ? 0.0 : fit.Rs.value;
  circuit.Gsh =
      fit.Rsh.bound == FitBound::Infinity || !(fit.Rsh.value > 0) ? 0.0 : 1.0 / fit.Rsh.value;
  circuit.nVt = fit.n.value * ThermalVoltage(constants);
  if (!(circuit.Io > 0) || !(circuit.nVt > 0) || !std::isfinite(circuit.Iph) ||
      !std::isfinite(circuit.Rs) || !(circuit.Rs >= 0)) {
    return data;  // no cell to draw: the dialog names what the fit found
  }
  const ExactCurrent current(circuit);
  QVector<QCPGraphData> points;
  points.reserve(static_cast<qsizetype>(measured.size()));
  for (const IvPoint& point : measured) {
    const double I = current(point.V);
    if (std::isfinite(I)) points.append(QCPGraphData(point.V, I));
  }
  // The reader sorts by voltage; the fitted curve follows its order.
  const bool sorted =
      std::is_sorted(points.begin(), points.end(),
                     [](const QCPGraphData& a, const QCPGraphData& b) { return a.key < b.key; });
  data->set(points, sorted);
  return data;
}

}  // namespace solar
