#include "ui/measured_figures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace solar {
namespace {

// The line through a and b at x (a.V ≠ b.V).
double Along(const IvPoint& a, const IvPoint& b, double V) {
  return a.I + (b.I - a.I) * (V - a.V) / (b.V - a.V);
}

// The current at 0 V: between the points around it, else off the two nearest ends.
MeasuredFigure CurrentAtZero(std::span<const IvPoint> p) {
  MeasuredFigure f;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i].V == 0) return {-p[i].I, false, true};
    if (i > 0 && p[i - 1].V < 0 && p[i].V > 0) return {-Along(p[i - 1], p[i], 0), false, true};
  }
  const std::size_t n = p.size();
  if (p[0].V > 0 && p[1].V != p[0].V) return {-Along(p[0], p[1], 0), true, true};
  if (p[n - 1].V < 0 && p[n - 1].V != p[n - 2].V)
    return {-Along(p[n - 2], p[n - 1], 0), true, true};
  return f;
}

// The voltage of the first crossing of 0 A from delivered current to none.
MeasuredFigure VoltageAtZeroCurrent(std::span<const IvPoint> p) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i].I == 0 && p[i].V > 0) return {p[i].V, false, true};
    if (i > 0 && p[i - 1].I < 0 && p[i].I > 0) {
      const IvPoint& a = p[i - 1];
      const IvPoint& b = p[i];
      return {a.V + (b.V - a.V) * (0 - a.I) / (b.I - a.I), false, true};
    }
  }
  const std::size_t n = p.size();
  const IvPoint& a = p[n - 2];
  const IvPoint& b = p[n - 1];
  if (b.I < 0 && b.I != a.I) return {a.V + (b.V - a.V) * (0 - a.I) / (b.I - a.I), true, true};
  return {};
}

// −V·I along each line between points is a parabola; its top where it lies inside the line.
double GreatestPower(std::span<const IvPoint> p) {
  double best = -p[0].V * p[0].I;
  for (std::size_t i = 1; i < p.size(); ++i) {
    const IvPoint& a = p[i - 1];
    const IvPoint& b = p[i];
    best = std::max(best, -b.V * b.I);
    const double dV = b.V - a.V, dI = b.I - a.I;
    // P(t) = −(a.V + t·dV)(a.I + t·dI), P'(t) = 0 at t = −(a.V·dI + a.I·dV) / (2·dV·dI).
    if (dV == 0 || dI == 0) continue;
    const double t = -(a.V * dI + a.I * dV) / (2 * dV * dI);
    if (t > 0 && t < 1) best = std::max(best, -(a.V + t * dV) * (a.I + t * dI));
  }
  return best;
}

}  // namespace

MeasuredFigures MeasuredFiguresOf(std::span<const IvPoint> sorted, double S, double Pin) {
  MeasuredFigures f;
  if (sorted.size() < 2) return f;
  f.Isc = CurrentAtZero(sorted);
  f.Voc = VoltageAtZeroCurrent(sorted);
  const double P = GreatestPower(sorted);
  if (P > 0) f.Pmax = {P, false, true};
  if (f.Isc.known && f.Voc.known && f.Pmax.known && f.Isc.value > 0 && f.Voc.value > 0) {
    f.FF = {P / (f.Isc.value * f.Voc.value), f.Isc.extrapolated || f.Voc.extrapolated, true};
  }
  if (f.Pmax.known && S > 0 && Pin > 0) f.Eta = {P / (Pin * S) * 100, false, true};
  return f;
}

}  // namespace solar
