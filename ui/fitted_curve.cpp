/*
 * Builds the chart data for a fitted single- or double-diode cell. CircuitOf turns a fit's
 * area-based parameters into a DiodeCircuit in terminal values. Drawable and the callers' own
 * checks refuse circuits that cannot be solved. CurveOf then evaluates a current functor at each
 * measured voltage. When a circuit is refused, an empty container is returned, so the series just
 * draws nothing. Points whose current is not finite are dropped, so the curve can hold fewer
 * points than were measured.
 */
#include "ui/fitted_curve.h"

#include <QVector>
#include <algorithm>
#include <cmath>

#include "core/exact_current.h"
#include "fit/double_diode_current.h"

namespace solar {

namespace {

// The fit's circuit in terminal values; Rs at its zero bound is 0, Rsh at infinity no shunt.
DiodeCircuit CircuitOf(const FittedParameter& S, const FittedParameter& Jo,
                       const FittedParameter& Jph, const FittedParameter& Rs,
                       const FittedParameter& Rsh, const FittedParameter& n, bool dark,
                       const ModelConstants& constants) {
  DiodeCircuit circuit;
  // The densities are scaled by the area: Jph 0.035 A/cm² with S 2 cm² gives Iph 0.07 A. A dark
  // fit has no photocurrent at all.
  circuit.Iph = dark ? 0.0 : Jph.value * S.value;
  circuit.Io = Jo.value * S.value;
  circuit.Rs = Rs.bound == FitBound::Zero ? 0.0 : Rs.value;
  // The negated comparison also catches zero, negative and NaN values of Rsh, so these become no
  // shunt (Gsh 0) instead of a division by zero.
  circuit.Gsh = Rsh.bound == FitBound::Infinity || !(Rsh.value > 0) ? 0.0 : 1.0 / Rsh.value;
  circuit.nVt = n.value * ThermalVoltage(constants);
  return circuit;
}

bool Drawable(const DiodeCircuit& circuit) {
  // Written as positive checks so that NaN fails each of them. An infinite or negative Rs, or an
  // nVt that is not positive, makes the circuit undrawable.
  return circuit.nVt > 0 && std::isfinite(circuit.Iph) && std::isfinite(circuit.Rs) &&
         circuit.Rs >= 0;
}

template <typename Current>
QSharedPointer<QCPGraphDataContainer> CurveOf(const Current& current,
                                              std::span<const IvPoint> measured) {
  auto data = QSharedPointer<QCPGraphDataContainer>::create();
  QVector<QCPGraphData> points;
  points.reserve(static_cast<qsizetype>(measured.size()));
  for (const IvPoint& point : measured) {
    const double I = current(point.V);
    // The solver's non-finite results are skipped rather than plotted, so the returned curve may
    // have gaps.
    if (std::isfinite(I)) points.append(QCPGraphData(point.V, I));
  }
  // The reader sorts by voltage; the fitted curve follows its order.
  const bool sorted =
      std::is_sorted(points.begin(), points.end(),
                     [](const QCPGraphData& a, const QCPGraphData& b) { return a.key < b.key; });
  // The second argument tells the container whether the keys are already in ascending voltage
  // order.
  data->set(points, sorted);
  return data;
}

}  // namespace

QSharedPointer<QCPGraphDataContainer> FittedCurveData(const CellFit& fit,
                                                      std::span<const IvPoint> measured,
                                                      const ModelConstants& constants) {
  const DiodeCircuit circuit =
      CircuitOf(fit.S, fit.Jo, fit.Jph, fit.Rs, fit.Rsh, fit.n, fit.dark, constants);
  // A single-diode curve needs a positive saturation current; NaN fails this test as well.
  if (!(circuit.Io > 0) || !Drawable(circuit)) {
    // no cell to draw: the dialog names what the fit found
    return QSharedPointer<QCPGraphDataContainer>::create();
  }
  return CurveOf(ExactCurrent(circuit), measured);
}

QSharedPointer<QCPGraphDataContainer> DoubleDiodeCurveData(const DoubleDiodeFit& fit,
                                                           std::span<const IvPoint> measured,
                                                           const ModelConstants& constants) {
  fit::DoubleDiodeCircuit circuit;
  circuit.first = CircuitOf(fit.S, fit.Jo, fit.Jph, fit.Rs, fit.Rsh, fit.n, fit.dark, constants);
  circuit.Io2 = fit.Jo2.value * fit.S.value;
  circuit.nVt2 = fit.n2.value * ThermalVoltage(constants);
  // Either diode's Io may be zero, but not both. For example, Io 0 with Io2 1e-9 A still draws,
  // while two zeros return an empty curve.
  if (!(circuit.first.Io >= 0) || !(circuit.Io2 >= 0) || !std::isfinite(circuit.Io2) ||
      !(circuit.first.Io + circuit.Io2 > 0) || !(circuit.nVt2 > 0) || !Drawable(circuit.first)) {
    return QSharedPointer<QCPGraphDataContainer>::create();
  }
  return CurveOf(fit::DoubleDiodeCurrent(circuit), measured);
}

}  // namespace solar
