#include "core/step_range_enclosure.h"

#include <algorithm>
#include <cmath>

#include "core/sweep_constants.h"

namespace solar {

// Why two evaluated steps enclose every step between them.
//
// Let I_k be the trial currents of one search (trial_sequence.h). Each is the rounding of
// I_(k−1) ± 1e-8 A, and rounding to nearest never reverses an order, so I_k is monotone in
// k: every step between two steps has its trial current between theirs.
//
// Corners. Every operation of the evaluation is, on its own, monotone in its one varying
// operand: I·Rs (either sign of Rs), V − I·Rs, the products and quotients by the positive
// q, n, k and T, the rounding of x to double, the exponential with its two cuts (assumed
// and tested never to fall as its argument rises), the product by Io (either sign) and the
// difference with Io, the quotient by Rsh (either sign), and, after the sum, the difference
// with the photocurrent and the rounding to double. So the diode term a and the shunt term s
// are each monotone in k, and at any step between the ends they lie between their values at
// the ends. Their rounded sum t = a + s need not be monotone, but rounding a sum is monotone
// in each addend, so t lies between the roundings of (least a + least s) and
// (greatest a + greatest s); the model current then lies between those corners carried
// through the last two operations. No NaN arises: with finite parameters s is finite
// (|V − I·Rs| ≤ 2^1078, |Rsh| ≥ 2^-1074), a is infinite only when the exponential overflowed,
// and the ∞·0 of Io = 0 is a fault of the end evaluation.
//
// Which steps overflow. x is monotone in k, so if both ends overflow (x at or above the
// limit) every step between does, each with a report and with the same infinite model
// current; if neither does, none between does. x, finite at both ends, is finite between.
// The model current, when both corners round to finite doubles, rounds finite everywhere
// between. So an enclosure from two fault-free ends with the same overflow state says
// exactly which faults and reports the steps between can have.
//
// Anchored. The corners pair the least a with the least s even when a and s move apart,
// and compare the model current with the trial current at the other end of the range; both
// loosen the enclosure by the whole change over the range. Where it matters (a shunt term
// that cancels the trial current's change, Rsh near −Rs) the residual r_k = f_k − I_k is
// enclosed instead through the exact real function it rounds. With ε = 2^-64:
//   f_k = a_k + s_k − Jph·S + E_k, |E_k| ≤ 2^-51·(|a_k| + |s_k| + |Jph·S|) + 2^-1073
// (the sum and the difference in the 64-bit format, the rounding to double, which may be
// subnormal), and s_k = σ(I_k) + F_k with the straight line σ(I) = (V − I·Rs)/Rsh and
// |F_k| ≤ 2^-61·(|I_k·Rs/Rsh| + |s_k|) (three roundings: I·Rs, the difference, the quotient;
// no intermediate of the evaluation comes near the 64-bit format's underflow). Against the
// end P:
//   r_k − r_P = (a_k − a_P) − (I_k − I_P)·(1 + Rs/Rsh) + (E_k − E_P) + (F_k − F_P),
// where a_k − a_P lies between 0 and a_Q − a_P, and I_k − I_P between 0 and I_Q − I_P, Q
// being the other end. Computing this enclosure in the 64-bit format rounds each of its few
// operations by at most ε relative; 2^-58 of the magnitudes involved covers them. A step
// accepts when f_k lies within the 64-bit bounds I_k ± 1e-7, each rounded by at most
// ε·|I_k ± 1e-7|, so it needs r_k within ±(1e-7 + that).
//
// Either enclosure is sound on its own, so a step may accept (or give up) only where both
// say it may.

namespace {

using X = Extended;

constexpr X kEpsilonEnclosure = 0x1p-58L;  // the enclosure's own roundings
constexpr X kModelRounding = 0x1p-51L;     // E_k, relative part
constexpr X kModelRoundingFloor = 0x1p-1073L;
constexpr X kShuntRounding = 0x1p-61L;  // F_k
constexpr X kBoundRounding = 0x1p-62L;  // the band's bounds, generously

}  // namespace

StepRangeEnclosure EncloseSteps(const CellModel& model, SearchDirection direction, GiveUp rule,
                                const StepProbe& first, const StepProbe& last) {
  StepRangeEnclosure result;
  const ModelEvaluation& e1 = first.terms.evaluation;
  const ModelEvaluation& e2 = last.terms.evaluation;
  if (e1.fault != Fault::None || e2.fault != Fault::None) return result;
  if (e1.expOverflow != e2.expOverflow) return result;
  result.mixedOverflow = false;
  result.allOverflow = e1.expOverflow;
  const bool up = direction == SearchDirection::Up;

  if (result.allOverflow) {
    // The model current is the same infinity at every step: never accepted; on the far side
    // only if that infinity is (below the band upward, above it downward).
    const double f = e1.current;
    result.mayFault = false;
    result.mayAccept = false;
    result.mayGiveUp = (up ? f < 0 : f > 0) && GivesUpOnFarSide(rule, f, 0, 0);
    return result;
  }

  const CellParameters& p = model.Parameters();
  const X a1 = first.terms.diode, a2 = last.terms.diode;
  const X s1 = first.terms.shunt, s2 = last.terms.shunt;
  const double Imin = std::min(first.trial, last.trial);
  const double Imax = std::max(first.trial, last.trial);
  const X ph = Widen(p.Jph) * Widen(p.S);

  // Corners.
  const X mLow = (std::min(a1, a2) + std::min(s1, s2)) - ph;
  const X mHigh = (std::max(a1, a2) + std::max(s1, s2)) - ph;
  const auto fLow = static_cast<double>(mLow);
  const auto fHigh = static_cast<double>(mHigh);
  if (std::isinf(fLow) || std::isinf(fHigh)) return result;  // may be too large for a double
  result.mayFault = false;
  const X lowerAtImin = Widen(Imin) - Widen(kTolerance);
  const X upperAtImax = Widen(Imax) + Widen(kTolerance);
  const bool cornersAccept = Widen(fHigh) >= lowerAtImin && Widen(fLow) <= upperAtImax;
  const bool cornersFar = up ? Widen(fLow) < Widen(Imax) - Widen(kTolerance)
                             : Widen(fHigh) > Widen(Imin) + Widen(kTolerance);

  // Anchored at the first end.
  const X r1 = Widen(first.terms.evaluation.current) - Widen(first.trial);
  const X da = a2 - a1;
  const X dI = Widen(last.trial) - Widen(first.trial);
  const X ratio = Widen(p.Rs) / Widen(p.Rsh);
  const X line = -(dI * (1 + ratio));
  const X rLow0 = r1 + std::min(X{0}, da) + std::min(X{0}, line);
  const X rHigh0 = r1 + std::max(X{0}, da) + std::max(X{0}, line);
  const X A = std::max(std::fabs(a1), std::fabs(a2));
  const X S = std::max(std::fabs(s1), std::fabs(s2));
  const X Iabs = std::max(std::fabs(Widen(Imin)), std::fabs(Widen(Imax)));
  const X modelError = kModelRounding * (A + S + std::fabs(ph)) + kModelRoundingFloor;
  const X shuntError = kShuntRounding * (Iabs * std::fabs(ratio) + S);
  const X ownError =
      kEpsilonEnclosure * (std::fabs(r1) + std::fabs(da) + std::fabs(dI) * (1 + std::fabs(ratio)) +
                           std::fabs(rLow0) + std::fabs(rHigh0));
  const X margin = 2 * (modelError + shuntError) + ownError;
  const X rLow = rLow0 - margin;
  const X rHigh = rHigh0 + margin;
  const X band = Widen(kTolerance) + kBoundRounding * (Iabs + Widen(kTolerance));
  const X bandInner = Widen(kTolerance) - kBoundRounding * (Iabs + Widen(kTolerance));
  const bool anchoredAccept = rHigh >= -band && rLow <= band;
  const bool anchoredFar = up ? rLow < -bandInner : rHigh > bandInner;

  result.mayAccept = cornersAccept && anchoredAccept;
  const bool far = cornersFar && anchoredFar;
  bool small = true;
  if (rule == GiveUp::OnFarSideWhileSmall) {
    const auto reaches = [](X low, X high) {
      return low < Widen(kRoundingSafeMagnitude) && high > -Widen(kRoundingSafeMagnitude);
    };
    small = reaches(Widen(fLow), Widen(fHigh)) && reaches(Widen(Imin), Widen(Imax)) &&
            reaches(std::min(s1, s2), std::max(s1, s2));
  }
  result.mayGiveUp = rule != GiveUp::Never && far && small;
  return result;
}

}  // namespace solar
