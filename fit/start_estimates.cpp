#include "fit/start_estimates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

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

}  // namespace

StartEstimates StartsFor(const CurveFeatures& f, std::span<const IvPoint> sample,
                         const ParameterScales& scales, std::optional<double> fixedNVt) {
  // A curve whose low region does not deliver (noise, a resistor) still needs a positive
  // current to anchor on: take the current scale.
  const double Isc = f.Isc > 0 ? f.Isc : scales.I;
  double G = f.Gsc;
  // A shunt that would carry nearly all of Isc at Voc leaves no diode: the slope measured
  // something else (a high Rs), so start without a shunt.
  if (!(Isc - f.Voc * G > 0.05 * Isc)) G = 0;
  const AnchoredCircuits anchored{Isc, G, f.Voc, f.Roc, Isc - f.Voc * G};
  // The voltage that Voc/(n·Vt) is counted against; a crossing at or below 0 V (not a cell,
  // but it must still end) falls back to a tenth of the voltage span.
  const double Vref = std::max(std::fabs(f.Voc), 0.1 * (f.Vmax - f.Vmin));

  StartEstimates result;
  auto costOf = [&](const DiodeCircuit& c) {
    if (!Usable(c)) return std::numeric_limits<double>::infinity();
    ++result.evaluations;
    return ScaledCost(sample, ExactCurrent(c), scales);
  };

  if (fixedNVt) {
    Add(result.starts, anchored.At(*fixedNVt, true));
    Add(result.starts, anchored.At(*fixedNVt, false));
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
  if (!std::isfinite(costs[best])) return result;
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
