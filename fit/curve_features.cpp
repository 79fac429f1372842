#include "fit/curve_features.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace solar::fit {
namespace {

// The least-squares line y = c0 + c1·x through the points [from, to) as (x = V, y = −I),
// or with the roles swapped; c1 = 0 where all x coincide.
struct Line {
  double c0 = 0, c1 = 0;
};

template <typename X, typename Y>
Line LineThrough(std::span<const IvPoint> sorted, std::size_t from, std::size_t to, X x, Y y) {
  const auto count = static_cast<double>(to - from);
  double mx = 0, my = 0;
  for (std::size_t i = from; i < to; ++i) {
    mx += x(sorted[i]);
    my += y(sorted[i]);
  }
  mx /= count;
  my /= count;
  double sxx = 0, sxy = 0;
  for (std::size_t i = from; i < to; ++i) {
    const double dx = x(sorted[i]) - mx;
    sxx += dx * dx;
    sxy += dx * (y(sorted[i]) - my);
  }
  Line line;
  line.c1 = sxx > 0 ? sxy / sxx : 0;
  line.c0 = my - line.c1 * mx;
  return line;
}

double VoltageOf(const IvPoint& p) {
  return p.V;
}
double DeliveredOf(const IvPoint& p) {
  return -p.I;
}

}  // namespace

CurveFeatures FeaturesOf(std::span<const IvPoint> sorted) {
  CurveFeatures f;
  const std::size_t m = sorted.size();
  f.Vmin = sorted.front().V;
  f.Vmax = sorted.back().V;

  // The first rise from delivered current (I < 0) to I ≥ 0 as the voltage rises: a
  // crossing, or a last point at 0 A of either sign.
  std::size_t j = 1;
  while (j < m && !(sorted[j - 1].I < 0 && !(sorted[j].I < 0))) ++j;
  if (j < m) {
    const IvPoint& a = sorted[j - 1];
    const IvPoint& b = sorted[j];
    const double dI = b.I - a.I;
    f.Voc = dI != 0 ? a.V + (0 - a.I) * (b.V - a.V) / dI : b.V;
  } else {
    // The curve stops short of 0 A (or never delivers): the line of V against I through
    // the last few points, which the curve's bend puts a little beyond the true Voc, and
    // no further out than the curve is wide.
    j = m - 1;
    f.vocExtrapolated = true;
    const std::size_t from = m >= 4 ? m - 4 : 0;
    const Line end = LineThrough(sorted, from, m, DeliveredOf, VoltageOf);
    const double span = f.Vmax - f.Vmin;
    f.Voc = end.c1 < 0 && std::isfinite(end.c0) ? std::clamp(end.c0, f.Vmax, f.Vmax + span)
                                                : f.Vmax + 0.1 * span;
  }

  // The short-circuit region: the lowest 30 % of the voltages up to Voc, at least 3
  // points, where the diode carries next to nothing and the curve is the shunt's line.
  const double Vlow = f.Vmin + 0.3 * (f.Voc - f.Vmin);
  std::size_t low = 0;
  while (low < m && sorted[low].V <= Vlow) ++low;
  low = std::clamp<std::size_t>(low, std::min<std::size_t>(3, j), m);
  const Line sc = LineThrough(sorted, 0, std::max<std::size_t>(low, 2), VoltageOf, DeliveredOf);
  f.Isc = sc.c0;
  f.Gsc = std::max(0.0, -sc.c1);

  // The open-circuit region: two points on each side of the crossing, V against I.
  const std::size_t from = j >= 2 ? j - 2 : 0;
  const std::size_t to = std::min(m, j + 2);
  const Line oc = LineThrough(sorted, from, to, DeliveredOf, VoltageOf);
  f.Roc = std::max(0.0, -oc.c1);

  // The measured point of greatest delivered power.
  double Pmax = 0;
  for (const IvPoint& p : sorted) {
    const double P = -(p.V * p.I);
    if (p.V > 0 && p.I < 0 && P > Pmax) {
      Pmax = P;
      f.Vmp = p.V;
      f.Imp = -p.I;
    }
  }
  if (Pmax == 0) {  // no point in the power quadrant: take the middle of a rectangle
    f.Vmp = f.Voc / 2;
    f.Imp = f.Isc / 2;
  }
  return f;
}

}  // namespace solar::fit
