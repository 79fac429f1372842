#include "core/model_root.h"

#include <bit>
#include <cmath>
#include <limits>

#include "core/double_pair.h"
#include "core/extended.h"
#include "core/pair_exponential.h"

namespace solar {
namespace {

using X = Extended;

constexpr double kMaxDouble = std::numeric_limits<double>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Doubles mapped onto unsigned integers in the same order: 64 halvings of the integer
// interval reach two neighbouring doubles.
std::uint64_t OrderedKey(double d) {
  const auto bits = std::bit_cast<std::uint64_t>(d);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

double FromOrderedKey(std::uint64_t key) {
  return std::bit_cast<double>((key >> 63) != 0 ? key & ~(std::uint64_t{1} << 63) : ~key);
}

int Sign(double x) {
  return x > 0 ? 1 : x < 0 ? -1 : 0;
}

// Newton's steps from a start near the root (the previous point's) and from the closed
// form: either takes two or three where the root is one; the rest is for starts far off in
// the exponential, where each step takes about one unit of β·u.
constexpr int kStepsFromStart = 12;
constexpr int kStepsFromColdStart = 200;

}  // namespace

ModelRoot::ModelRoot(const CellModel& model)
    : Io_(model.Io()),
      Rs_(model.Parameters().Rs),
      Rsh_(model.Parameters().Rsh),
      Gsh_(1 / model.Parameters().Rsh) {
  const CellParameters& p = model.Parameters();
  const ModelConstants& c = model.Constants();
  const DoublePair nkT = Times(TwoProduct(c.n, c.k), c.T);
  const DoublePair beta = Divided(c.q, nkT);
  betaHi_ = beta.hi;
  betaLo_ = beta.lo;
  beta_ = Widen(beta.hi) + Widen(beta.lo);
  // Jph·S to 64 bits: its rounding is 2^-11 of an ulp of the photocurrent.
  Iph_ = Widen(p.Jph) * Widen(p.S);
  invRsh_ = 1 / Widen(Rsh_);
  const DoublePair Iph = TwoProduct(p.Jph, p.S);
  IphHi_ = Iph.hi;
  IphLo_ = Iph.lo;
  const DoublePair Gsh =
      std::isinf(Rsh_) || Rsh_ == 0 ? DoublePair{Gsh_, 0} : Divided(1, DoublePair{Rsh_, 0});
  GshHi_ = Gsh.hi;
  GshLo_ = Gsh.lo;
  // The pairs' products stay below 2^996, where Split overflows, for every current and
  // voltage below kSplitLimit.
  pairs_ = std::isfinite(Iph.lo) && std::isfinite(Gsh.lo) && std::fabs(beta.hi) < 0x1p500 &&
           std::fabs(Rs_) < kSplitLimit && std::fabs(Io_) < kSplitLimit &&
           std::fabs(Gsh.hi) < 0x1p500 && std::fabs(p.Jph) < kSplitLimit &&
           std::fabs(p.S) < kSplitLimit;

  // From about where the diode current reaches a thirty-second of Jph·S, the pair's
  // exponential is taken at once: its current is nearly always that large there, and the
  // double exponential would only be computed to find so.
  const double knee = std::log(std::fabs(Iph.hi) / (32 * std::fabs(Io_)));
  pairsFrom_ = std::isfinite(knee) ? knee : kInf;

  Io2_ = model.Io2();
  if (Io2_ != 0) {
    const DoublePair nkT2 = Times(TwoProduct(model.Second().n2, c.k), c.T);
    const DoublePair beta2 = Divided(c.q, nkT2);
    beta2Hi_ = beta2.hi;
    beta2Lo_ = beta2.lo;
    beta2_ = Widen(beta2.hi) + Widen(beta2.lo);
    pairs_ = pairs_ && std::fabs(beta2.hi) < 0x1p500 && std::fabs(Io2_) < kSplitLimit;
    mixedDiodes_ = Sign(Io_) * Sign(Io2_) < 0;
  }
  const double knee2 = std::log(std::fabs(Iph.hi) / (32 * std::fabs(Io2_)));
  pairs2From_ = std::isfinite(knee2) ? knee2 : kInf;
  betaMax_ = std::fmax(std::fabs(betaHi_), std::fabs(beta2Hi_));

  // A = Rs·(Io·β·e^(β·u) + Io2·β2·e^(β2·u)) takes the sign its diodes share.
  signA_ = Sign(Rs_) * (Io_ != 0 ? Sign(Io_) : Sign(Io2_));
  // B = 1 + Rs/Rsh = (Rsh + Rs)/Rsh; the sign of a sum is exact where its value is not.
  signB_ = std::isinf(Rsh_) ? 1 : Sign(Rsh_ + Rs_) * Sign(Rsh_);

  // With two diodes the first one's closed form is still a start that Newton follows; a
  // second diode alone (Io = 0) starts from its own.
  const bool first = Io_ != 0 || Io2_ == 0;
  const DiodeCircuit circuit{p.Jph * p.S, first ? Io_ : Io2_, Rs_, Gsh_,
                             1 / (first ? beta.hi : beta2Hi_)};
  const bool solvable = circuit.Io > 0 && Rs_ > 0 && Gsh_ >= 0 && std::isfinite(circuit.Iph) &&
                        std::isfinite(Rs_) && std::isfinite(circuit.Io) &&
                        std::isfinite(circuit.nVt) && circuit.nVt > 0;
  if (solvable) closedForm_.emplace(circuit);
}

bool ModelRoot::HasOneRoot(double V) const {
  if (Rsh_ == 0) return false;     // the model divides by zero
  if (Rs_ == 0) return Rsh_ != 0;  // explicit: I is the model current itself
  if (mixedDiodes_) return false;
  if (signA_ * signB_ > 0) return true;
  if (signA_ == 0) return signB_ != 0;  // linear in I
  if (signB_ == 0) {
    // F = Io·e^(β·u) + L with L = −Io + V/Rsh − Jph·S: one root where L and Io differ in sign.
    if (Io2_ != 0) {
      // Both diodes rise together: F = Io·e^(β·u) + Io2·e^(β2·u) + L, L = −Io − Io2 + ….
      const X L = (-Widen(Io_) - Widen(Io2_)) + Widen(V) / Widen(Rsh_) - Iph_;
      const double diode = Io_ != 0 ? Io_ : Io2_;
      return (L > 0 && diode < 0) || (L < 0 && diode > 0);
    }
    const X L = -Widen(Io_) + Widen(V) / Widen(Rsh_) - Iph_;
    return (L > 0 && Io_ < 0) || (L < 0 && Io_ > 0);
  }
  return false;
}

// The residual to the precision an ulp of the root needs. Near the open-circuit voltage
// the diode current and Jph·S cancel to a current far smaller than either, so their
// roundings must be far below that current's ulp: the junction voltage, β·u, the shunt
// current, Jph·S and the diode current are formed as pairs of doubles (a double u alone is
// off by thousands of ulps of a 1e-5 A current), e^(β·u) to 2^-68 (PairExp), and the large
// parts of the sum added exactly, so that the cancelling difference (diode − Jph·S) loses
// nothing. Where e^(β·u) or the diode current would leave the pairs' range, the residual is
// formed in extended precision instead.
ModelRoot::Evaluation ModelRoot::Evaluate(double V, double I) const {
  if (!(pairs_ && std::fabs(I) < kSplitLimit && std::fabs(V) < kSplitLimit)) {
    return EvaluateExtended(V, I);
  }
  if (Io2_ != 0) return EvaluateTwoDiodes(V, I);
  Evaluation e;
  const DoublePair p = TwoProduct(I, Rs_);
  const DoublePair s = TwoSum(V, -p.hi);
  const DoublePair u = QuickTwoSum(s.hi, s.lo - p.lo);
  const DoublePair t = TwoProduct(u.hi, betaHi_);
  const DoublePair x = QuickTwoSum(t.hi, t.lo + (u.hi * betaLo_ + u.lo * betaHi_));
  e.x = x.hi;
  if (!(std::fabs(x.hi) <= kPairExpLimit)) return EvaluateExtended(V, I);
  const DoublePair shunt = TwoProduct(u.hi, GshHi_);
  const double shuntLo = shunt.lo + (u.hi * GshLo_ + u.lo * GshHi_);

  double E = 0;
  const double ex = Io_ == 0 ? 0 : x.hi >= pairsFrom_ ? kInf : std::exp(x.hi);
  if (std::fabs(Io_ * ex) <= std::fabs(I) * 0.03125) {
    // A diode current below a thirty-second of |I|: the double exponential's few 2^-53
    // count 32 times less, and it costs a fraction of the pair's.
    double diode = 0;
    if (Io_ != 0) {
      E = ex;
      diode = Io_ * ((std::fabs(x.hi) < 0.5 ? std::expm1(x.hi) : ex - 1) + ex * x.lo);
    }
    // (shunt − Jph·S) − I exactly as two pairs; their low parts and the diode current
    // summed in double, far below the current's ulp.
    const DoublePair a = TwoSum(shunt.hi, -IphHi_);
    const DoublePair b = TwoSum(a.hi, -I);
    e.F = b.hi + (((b.lo + a.lo) + (shuntLo - IphLo_)) + diode);
  } else {
    const DoublePair em1 = PairExpm1(x.hi, x.lo);
    E = 1 + em1.hi;
    const DoublePair diode = TwoProduct(Io_, em1.hi);
    if (!(std::fabs(diode.hi) < kSplitLimit)) return EvaluateExtended(V, I);
    // Io·(e^(β·u) − 1) − Jph·S + u/Rsh − I: the large parts summed exactly, in the order
    // in which they cancel most; their remainders and the low parts in double, far below
    // the current's ulp.
    const DoublePair s1 = TwoSum(diode.hi, -IphHi_);
    const DoublePair s2 = TwoSum(s1.hi, shunt.hi);
    const DoublePair s3 = TwoSum(s2.hi, -I);
    const double low = (s1.lo + (s2.lo + s3.lo)) + (((diode.lo + Io_ * em1.lo) - IphLo_) + shuntLo);
    e.F = s3.hi + low;
  }
  Derivatives(e, E);
  return e;
}

// The same residual with the second diode: each diode's current formed as the single
// diode's is (a pair where it is at least a thirty-second of |I|, a double below), and the
// large parts of the sum added exactly, so that (diodes − Jph·S) near the open-circuit
// voltage loses nothing.
ModelRoot::Evaluation ModelRoot::EvaluateTwoDiodes(double V, double I) const {
  Evaluation e;
  const DoublePair p = TwoProduct(I, Rs_);
  const DoublePair s = TwoSum(V, -p.hi);
  const DoublePair u = QuickTwoSum(s.hi, s.lo - p.lo);
  const auto exponent = [&u](double hi, double lo) {
    const DoublePair t = TwoProduct(u.hi, hi);
    return QuickTwoSum(t.hi, t.lo + (u.hi * lo + u.lo * hi));
  };
  const DoublePair x1 = exponent(betaHi_, betaLo_);
  const DoublePair x2 = exponent(beta2Hi_, beta2Lo_);
  e.x = std::fmax(x1.hi, x2.hi);
  if (!(std::fabs(x1.hi) <= kPairExpLimit && std::fabs(x2.hi) <= kPairExpLimit)) {
    return EvaluateExtended(V, I);
  }
  const DoublePair shunt = TwoProduct(u.hi, GshHi_);
  const double shuntLo = shunt.lo + (u.hi * GshLo_ + u.lo * GshHi_);

  // One diode's current Io·(e^x − 1) as hi + lo, and e^x for its conductance; false where
  // it leaves the pairs' range.
  const auto diode = [&I](double Io, const DoublePair& x, double from, DoublePair& current,
                          double& E) {
    current = {0, 0};
    E = 0;
    if (Io == 0) return true;
    const double ex = x.hi >= from ? kInf : std::exp(x.hi);
    if (std::fabs(Io * ex) <= std::fabs(I) * 0.03125) {
      E = ex;
      current.hi = Io * ((std::fabs(x.hi) < 0.5 ? std::expm1(x.hi) : ex - 1) + ex * x.lo);
      return true;
    }
    const DoublePair em1 = PairExpm1(x.hi, x.lo);
    E = 1 + em1.hi;
    const DoublePair d = TwoProduct(Io, em1.hi);
    current = {d.hi, d.lo + Io * em1.lo};
    return std::fabs(d.hi) < kSplitLimit;
  };
  DoublePair d1, d2;
  double E1 = 0, E2 = 0;
  if (!diode(Io_, x1, pairsFrom_, d1, E1) || !diode(Io2_, x2, pairs2From_, d2, E2)) {
    return EvaluateExtended(V, I);
  }
  const DoublePair s1 = TwoSum(d1.hi, -IphHi_);
  const DoublePair s2 = TwoSum(s1.hi, d2.hi);
  const DoublePair s3 = TwoSum(s2.hi, shunt.hi);
  const DoublePair s4 = TwoSum(s3.hi, -I);
  const double low = ((s1.lo + s2.lo) + (s3.lo + s4.lo)) + (((d1.lo + d2.lo) - IphLo_) + shuntLo);
  e.F = s4.hi + low;
  Derivatives(e, E1, E2);
  return e;
}

// For values beyond the pairs' range: in extended precision throughout, whose range holds
// every product of doubles.
ModelRoot::Evaluation ModelRoot::EvaluateExtended(double V, double I) const {
  Evaluation e;
  const X u = Widen(V) - Widen(I) * Widen(Rs_);
  const X x = u * beta_;
  e.x = static_cast<double>(x);
  const X em1 = Io_ == 0 ? X{0} : std::expm1(x);
  const X diode = Io_ == 0 ? X{0} : Widen(Io_) * em1;
  if (Io2_ != 0) {
    const X x2 = u * beta2_;
    e.x = std::fmax(e.x, static_cast<double>(x2));
    const X em1b = std::expm1(x2);
    const X diodes = diode + Widen(Io2_) * em1b;
    e.F = static_cast<double>((diodes - Iph_) + (u * invRsh_ - Widen(I)));
    Derivatives(e, static_cast<double>(1 + em1), static_cast<double>(1 + em1b));
    return e;
  }
  e.F = static_cast<double>((diode - Iph_) + (u * invRsh_ - Widen(I)));
  Derivatives(e, static_cast<double>(1 + em1));
  return e;
}

// The derivatives only steer Newton's steps and bound their error; double is plenty.
// ∂F/∂I = −(1 + Rs·g) with g the junction's conductance; Rs = 0 leaves −1 even where the
// diode current is infinite.
void ModelRoot::Derivatives(Evaluation& e, double E) const {
  e.diodeConductance = Io_ == 0 ? 0 : Io_ * betaHi_ * E;
  e.dF = Rs_ == 0 ? -1 : -(1 + Rs_ * (e.diodeConductance + Gsh_));
}

void ModelRoot::Derivatives(Evaluation& e, double E, double E2) const {
  const double g1 = Io_ == 0 ? 0 : Io_ * betaHi_ * E;
  const double g2 = Io2_ * beta2Hi_ * E2;
  e.diodeConductance = g1 + g2;
  e.curvature = g1 * betaHi_ + g2 * beta2Hi_;
  e.dF = Rs_ == 0 ? -1 : -(1 + Rs_ * (e.diodeConductance + Gsh_));
}

// For the bisection, over currents up to ±DBL_MAX: in extended precision u·β reaches
// 10^617 without overflow, and where the exponential is infinite the diode current is an
// infinity of Io's sign that no other term can cancel, so the sign is always right.
long double ModelRoot::PlainResidual(double V, double I) const {
  const X u = Widen(V) - Widen(I) * Widen(Rs_);
  X diode = Io_ == 0 ? X{0} : Widen(Io_) * std::expm1(u * beta_);
  if (Io2_ != 0) diode += Widen(Io2_) * std::expm1(u * beta2_);
  return (diode - Iph_) + (u * invRsh_ - Widen(I));
}

ModelRoot::Root ModelRoot::RootAt(double I, const Evaluation& e) const {
  // dI/dV = g/(1 + Rs·g) = −g/(∂F/∂I), with g = ∂F/∂V.
  return {I, (e.diodeConductance + Gsh_) / -e.dF, e.x};
}

double ModelRoot::ColdStart(double V) const {
  if (closedForm_) return (*closedForm_)(V);
  // The linear part alone, the diode current at its reverse limit −Io: the root where the
  // diode carries little.
  const X B = Rs_ == 0 || std::isinf(Rsh_) ? X{1} : 1 + Widen(Rs_) / Widen(Rsh_);
  const auto I =
      static_cast<double>((Widen(V) / Widen(Rsh_) - Iph_ - (Widen(Io_) + Widen(Io2_))) / B);
  return std::isfinite(I) ? I : 0;
}

// Each step's error is about (∂²F/∂I² / 2·∂F/∂I)·step², the curvature times the step
// squared, as long as the curvature changes little over the step (β·Rs·|step| ≤ 0.1: the
// exponential changes by at most 10 %). A step whose error by that measure is below 2^-64
// of the current leaves only the rounding of the new current and the residual's own.
std::optional<ModelRoot::Root> ModelRoot::Newton(double V, double I, int steps,
                                                 std::uint64_t& evaluations) const {
  if (!std::isfinite(I)) return std::nullopt;
  const double betaRs = std::fabs((Io2_ == 0 ? betaHi_ : betaMax_) * Rs_);
  for (int k = 0; k < steps; ++k) {
    const Evaluation e = Evaluate(V, I);
    ++evaluations;
    if (e.F == 0) return RootAt(I, e);
    if (!std::isfinite(e.F) || !std::isfinite(e.dF) || e.dF == 0) return std::nullopt;
    // A step far below the current: its own rounding in double is far below an ulp.
    const double inverse = 1 / e.dF;
    const double step = e.F * inverse;
    const double next = I - step;
    if (!std::isfinite(next)) return std::nullopt;
    // The error bound (∂²F/∂I²)/(2·|∂F/∂I|)·step² ≤ 2^-64·|next|, with ∂²F/∂I² = Rs²·β·gd,
    // multiplied out; and a step below a sixteenth of the current, so that the residual's
    // precision, chosen for the current it was evaluated at, holds at the root (with Rs = 0
    // the bound is 0 from any start).
    const double size = std::fabs(step);
    const double second =
        Io2_ == 0 ? Rs_ * Rs_ * betaHi_ * e.diodeConductance : Rs_ * Rs_ * e.curvature;
    const bool settled =
        next == I ||
        (betaRs * size <= 0.1 && size <= 0.0625 * std::fabs(next) &&
         second * size * size <= 2 * std::fabs(e.dF) * (0x1p-64 * std::fabs(next) + 0x1p-1074));
    if (settled) return Root{next, (e.diodeConductance + Gsh_) * -inverse, e.x};
    I = next;
  }
  return std::nullopt;
}

// The last resort: the residual is monotonic in I (HasOneRoot), so the two neighbouring
// doubles around its sign change are found in at most 64 halvings of the doubles between
// ±DBL_MAX by their order; of the two, the one with the smaller residual.
ModelRoot::Root ModelRoot::Bisected(double V, std::uint64_t& evaluations) const {
  const auto sign = [&](double I) {
    ++evaluations;
    const X F = PlainResidual(V, I);
    return F > 0 ? 1 : F < 0 ? -1 : 0;
  };
  std::uint64_t klo = OrderedKey(-kMaxDouble), khi = OrderedKey(kMaxDouble);
  const int slo = sign(-kMaxDouble), shi = sign(kMaxDouble);
  Root root;
  if (slo == 0 || shi == 0) {
    root.I = slo == 0 ? -kMaxDouble : kMaxDouble;
    return root;
  }
  if (slo == shi) {
    // The root lies beyond the doubles, on the side the residual's sign points to.
    const bool falling = Rs_ == 0 || (signA_ >= 0 && signB_ > 0) || (signA_ > 0 && signB_ >= 0);
    root.I = (shi > 0) == falling ? kInf : -kInf;
    return root;
  }
  while (khi - klo > 1) {
    const std::uint64_t kmid = klo + (khi - klo) / 2;
    const int s = sign(FromOrderedKey(kmid));
    if (s == 0) {
      klo = khi = kmid;
      break;
    }
    (s == slo ? klo : khi) = kmid;
  }
  const double a = FromOrderedKey(klo), b = FromOrderedKey(khi);
  const Evaluation ea = Evaluate(V, a), eb = Evaluate(V, b);
  evaluations += 2;
  return std::fabs(ea.F) <= std::fabs(eb.F) ? RootAt(a, ea) : RootAt(b, eb);
}

ModelRoot::Root ModelRoot::Solve(double V, std::optional<double> start,
                                 std::uint64_t& evaluations) const {
  if (start) {
    if (const auto root = Newton(V, *start, kStepsFromStart, evaluations)) return *root;
  }
  if (const auto root = Newton(V, ColdStart(V), kStepsFromColdStart, evaluations)) return *root;
  return Bisected(V, evaluations);
}

}  // namespace solar
