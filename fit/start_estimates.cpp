#include "fit/start_estimates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "fit/curve_cost.h"

namespace solar::fit {
namespace {

// Every circuit of the starts meets the curve at three places: it delivers Isc at 0 V, it
// is at 0 A at Voc and its slope there is Roc, for the n·Vt `a` that is being tried.
struct AnchoredCircuits {
  double Isc, G, Voc, Roc, Inet;  // Inet = Isc − Voc·G, the diode current at Voc [A]

  DiodeCircuit At(double a, bool withRs) const {
    DiodeCircuit c;
    c.nVt = a;
    c.Gsh = G;
    c.Io = Inet * std::exp(-Voc / a);
    // −dV/dI at open circuit is Rs + 1/(Io·e^(Voc/a)/a + G).
    c.Rs = withRs && Roc > 0 ? std::max(0.0, Roc - 1 / (Inet / a + G)) : 0;
    c.Iph = Isc * (1 + c.Rs * G) + c.Io * std::expm1(Isc * c.Rs / a);
    return c;
  }
};

bool Usable(const DiodeCircuit& c) {
  return std::isfinite(c.Iph) && std::isfinite(c.Io) && c.Io > 0 && c.Io < 1e300 &&
         std::isfinite(c.Rs) && std::isfinite(c.Gsh) && std::isfinite(c.nVt) && c.nVt > 0;
}

bool Same(const DiodeCircuit& a, const DiodeCircuit& b) {
  return a.Iph == b.Iph && a.Io == b.Io && a.Rs == b.Rs && a.Gsh == b.Gsh && a.nVt == b.nVt;
}

void Add(std::vector<DiodeCircuit>& starts, const DiodeCircuit& c) {
  if (!Usable(c)) return;
  for (const DiodeCircuit& s : starts)
    if (Same(s, c)) return;
  starts.push_back(c);
}

// The diode's own law, which is linear in Rs, n·Vt and ln Io once the diode current is
// known: with u = V − I·Rs and Id = Io·e^(u/nVt) = I + Iph + Io − u·Gsh,
//   V = Rs·I + nVt·ln Id − nVt·ln Io.
// Id is estimated from the data (Iph ≈ Isc, u ≈ V on the first pass, then with the Rs
// found), so a weighted linear least-squares solve gives all three at once, with no
// slope or point spacing involved. Points whose diode current is below `floor` (2 % of Isc
// on a lit curve) are left out (their logarithm is noise); the weights Id² even out the noise,
// which enters ln Id as δI/Id. Empty where fewer than three points qualify or the solve gives no
// positive nVt.
std::optional<DiodeCircuit> DiodeLawStart(std::span<const IvPoint> sample, double Isc, double G,
                                          std::optional<double> fixedNVt, double floor) {
  DiodeCircuit c;
  c.Gsh = G;
  c.Iph = Isc;
  c.Rs = 0;
  for (int pass = 0; pass < 2; ++pass) {
    // Normal equations of V = Rs·I + a·L + b, L = ln Id (with a given: V − a·L = Rs·I + b).
    double N[3][3] = {}, r[3] = {};
    int used = 0;
    for (const IvPoint& p : sample) {
      const double Id = p.I + c.Iph - (p.V - p.I * c.Rs) * G;
      if (!(Id > floor)) continue;
      const double L = std::log(Id), w = Id * Id;
      const double row[3] = {p.I, L, 1};
      const double y = fixedNVt ? p.V - *fixedNVt * L : p.V;
      for (int i = 0; i < 3; ++i) {
        r[i] += w * row[i] * y;
        for (int j = 0; j < 3; ++j) N[i][j] += w * row[i] * row[j];
      }
      ++used;
    }
    if (used < 3) return std::nullopt;
    // Solve on the unknowns (Rs, a, b), or (Rs, b) with a given, by Cramer's rule.
    double Rs, a, b;
    if (fixedNVt) {
      const double det = N[0][0] * N[2][2] - N[0][2] * N[2][0];
      if (!(std::fabs(det) > 0)) return std::nullopt;
      Rs = (r[0] * N[2][2] - N[0][2] * r[2]) / det;
      b = (N[0][0] * r[2] - r[0] * N[2][0]) / det;
      a = *fixedNVt;
    } else {
      auto det3 = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
      };
      const double det = det3(N);
      if (!(std::fabs(det) > 0)) return std::nullopt;
      double x[3];
      for (int k = 0; k < 3; ++k) {
        double M[3][3];
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) M[i][j] = j == k ? r[i] : N[i][j];
        x[k] = det3(M) / det;
      }
      Rs = x[0];
      a = x[1];
      b = x[2];
    }
    if (!(a > 0) || !std::isfinite(Rs) || !std::isfinite(b)) return std::nullopt;
    c.Rs = std::max(0.0, Rs);
    c.nVt = a;
    c.Io = std::exp(-b / a);
    c.Iph = Isc * (1 + c.Rs * G) + c.Io * std::expm1(Isc * c.Rs / a);
  }
  return c;
}

}  // namespace

std::optional<double> OpenCircuitOf(const DiodeCircuit& c, double above) {
  const ExactCurrent model(c);
  if (!(model(0) < 0)) return std::nullopt;
  double low = 0, high = std::max(above, c.nVt);
  for (int k = 0; k < 60 && !(model(high) > 0); ++k) {
    low = high;
    high *= 2;
  }
  if (!(model(high) > 0)) return std::nullopt;
  for (int k = 0; k < 200 && low < high; ++k) {
    const double mid = low + (high - low) / 2;
    if (mid <= low || mid >= high) break;
    (model(mid) < 0 ? low : high) = mid;
  }
  return low + (high - low) / 2;
}

StartEstimates DarkStartsFor(std::span<const IvPoint> sorted, std::span<const IvPoint> sample,
                             const ParameterScales& scales, std::optional<double> fixedNVt) {
  const double Vmin = sorted.front().V, Vmax = sorted.back().V;
  // The shunt from the lowest 30 % of the voltages (the reverse region where there is one),
  // the diode's current from the highest point.
  const double Vlow = Vmin + 0.3 * (Vmax - Vmin);
  std::size_t low = 0;
  while (low < sorted.size() && sorted[low].V <= Vlow) ++low;
  low = std::max<std::size_t>(low, 3);
  double mv = 0, mi = 0;
  for (std::size_t i = 0; i < low; ++i) {
    mv += sorted[i].V;
    mi += sorted[i].I;
  }
  mv /= static_cast<double>(low);
  mi /= static_cast<double>(low);
  double svv = 0, svi = 0;
  for (std::size_t i = 0; i < low; ++i) {
    svv += (sorted[i].V - mv) * (sorted[i].V - mv);
    svi += (sorted[i].V - mv) * (sorted[i].I - mi);
  }
  double Imax = 0;
  for (const IvPoint& p : sorted) Imax = std::max(Imax, p.I);
  double G = svv > 0 ? std::max(0.0, svi / svv) : 0;
  if (Vmax > 0) G = std::min(G, 0.5 * Imax / Vmax);  // leave the diode half the top current
  const double Itop = std::max(Imax - Vmax * G, 0.5 * Imax);

  StartEstimates result;
  if (const auto law = DiodeLawStart(sample, 0, G, fixedNVt, 0.02 * Imax)) {
    DiodeCircuit c = *law;
    c.Iph = 0;
    Add(result.starts, c);
  }
  const double Vref = Vmax > 0 ? Vmax : Vmax - Vmin;
  auto diodeAt = [&](double a) { return DiodeCircuit{0, Itop * std::exp(-Vref / a), 0, G, a}; };
  if (fixedNVt) {
    Add(result.starts, diodeAt(*fixedNVt));
    return result;
  }
  // A scan over n·Vt as for lit curves, each diode through the highest point.
  constexpr std::size_t kScan = 20;
  std::array<double, kScan> as{}, costs{};
  std::size_t best = 0;
  for (std::size_t k = 0; k < kScan; ++k) {
    const double ratio = 80 * std::pow(3.0 / 80.0, static_cast<double>(k) / (kScan - 1.0));
    as[k] = Vref / ratio;
    const DiodeCircuit c = diodeAt(as[k]);
    costs[k] = Usable(c) ? ScaledCost(sample, ExactCurrent(c), scales)
                         : std::numeric_limits<double>::infinity();
    ++result.evaluations;
    if (costs[k] < costs[best]) best = k;
  }
  if (std::isfinite(costs[best])) Add(result.starts, diodeAt(as[best]));
  std::size_t other = kScan;
  for (std::size_t k = 0; k < kScan; ++k) {
    const double factor = as[k] / as[best];
    if (factor < 1.6 && factor > 1 / 1.6) continue;
    if (std::isfinite(costs[k]) && (other == kScan || costs[k] < costs[other])) other = k;
  }
  if (other < kScan) Add(result.starts, diodeAt(as[other]));
  if (result.starts.empty()) Add(result.starts, diodeAt(Vref / 20));
  return result;
}

StartEstimates StartsFor(const CurveFeatures& f, std::span<const IvPoint> sample,
                         const ParameterScales& scales, std::optional<double> fixedNVt) {
  // A curve whose low region does not deliver (noise, a resistor) still needs a positive
  // current to anchor on: take the current scale.
  const double Isc = f.Isc > 0 ? f.Isc : scales.I;
  // A shunt must leave the diode some current at Voc; where the slope says otherwise it
  // measured something else as well, and the shunt is cut to leave the diode 1 % of Isc.
  double G = f.Gsc;
  if (f.Voc > 0) G = std::min(G, 0.99 * Isc / f.Voc);
  AnchoredCircuits anchored{Isc, G, f.Voc, f.Roc, Isc - f.Voc * G};
  // The voltage that Voc/(n·Vt) is counted against; a crossing at or below 0 V (not a cell,
  // but it must still end) falls back to a tenth of the voltage span.
  const double Vref = std::max(std::fabs(f.Voc), 0.1 * (f.Vmax - f.Vmin));

  StartEstimates result;
  auto costOf = [&](const DiodeCircuit& c) {
    if (!Usable(c)) return std::numeric_limits<double>::infinity();
    ++result.evaluations;
    return ScaledCost(sample, ExactCurrent(c), scales);
  };

  const auto diodeLaw = DiodeLawStart(sample, Isc, G, fixedNVt, 0.02 * Isc);
  if (diodeLaw) Add(result.starts, *diodeLaw);
  if (f.vocExtrapolated && diodeLaw) {
    // The curve stops short of 0 A: the diode law's own Voc and slope there anchor the
    // others better than the straight line through the last points.
    if (const auto Voc = OpenCircuitOf(*diodeLaw, f.Vmax)) {
      anchored.Voc = *Voc;
      anchored.Inet = Isc - *Voc * G;
      const double Id = diodeLaw->Io * std::exp(*Voc / diodeLaw->nVt);
      anchored.Roc = diodeLaw->Rs + 1 / (Id / diodeLaw->nVt + G);
    }
  }

  if (fixedNVt) {
    Add(result.starts, anchored.At(*fixedNVt, true));
    Add(result.starts, anchored.At(*fixedNVt, false));
    if (result.starts.empty()) Add(result.starts, {Isc, Isc * 1e-9, 0, 0, *fixedNVt});
    return result;
  }

  // 1. The closed form: n·Vt from the maximum-power point, given the end slopes.
  const double A = Isc - f.Vmp * G - f.Imp, B = Isc - f.Voc * G;
  if (A > 0 && B > 0) {
    const double a = (f.Vmp + f.Roc * f.Imp - f.Voc) / (std::log(A) - std::log(B) + f.Imp / B);
    if (std::isfinite(a) && a > Vref / 200 && a < Vref) Add(result.starts, anchored.At(a, true));
  }

  // 2. to 4. The scan, from low n to high.
  constexpr std::size_t kScan = 20;
  std::array<double, kScan> as{}, costs{};
  std::size_t best = 0;
  for (std::size_t k = 0; k < kScan; ++k) {
    const double ratio = 80 * std::pow(3.0 / 80.0, static_cast<double>(k) / (kScan - 1.0));
    as[k] = Vref / ratio;
    costs[k] = costOf(anchored.At(as[k], true));
    if (costs[k] < costs[best]) best = k;
  }
  if (!std::isfinite(costs[best])) {
    // Nothing above fits the curve's scales at all; a plain diode at the scan's middle
    // still gives the solver a finite place to begin.
    if (result.starts.empty()) Add(result.starts, {Isc, Isc * 1e-9, 0, 0, Vref / 20});
    return result;
  }
  Add(result.starts, anchored.At(as[best], true));
  Add(result.starts, anchored.At(as[best], false));
  std::size_t other = kScan;
  for (std::size_t k = 0; k < kScan; ++k) {
    const double factor = as[k] / as[best];
    if (factor < 1.6 && factor > 1 / 1.6) continue;
    if (std::isfinite(costs[k]) && (other == kScan || costs[k] < costs[other])) other = k;
  }
  if (other < kScan) Add(result.starts, anchored.At(as[other], true));
  return result;
}

}  // namespace solar::fit
