#include "core/cell_model.h"

#include <cmath>

#include "core/error.h"
#include "core/extended.h"
#include "core/limited_exp.h"
#include "core/math_error_report.h"

namespace solar {

CellModel::CellModel(const CellParameters& parameters, const ModelConstants& constants,
                     const SecondDiode& second)
    : parameters_(parameters),
      constants_(constants),
      second_(second),
      Io_(StoreDouble(Widen(parameters.Jo) * Widen(parameters.S))),
      Io2_(second.Jo2 == 0 ? 0 : StoreDouble(Widen(second.Jo2) * Widen(parameters.S))) {
  // Typed parameters are always finite; only a caller handing over an infinity gets here.
  if (std::isnan(Io_) || std::isnan(Io2_)) throw EInvalidOp();
}

double CellModel::ModelCurrent(double V, double I) const {
  const ModelEvaluation e = Evaluate(V, I);
  // The report comes first: the exponential is evaluated (and seen by the user) before the
  // operation that faults on its infinity.
  if (e.expOverflow) ReportMathError(kExpOverflowReport);
  RaiseFault(e.fault);
  return e.current;
}

ModelTerms CellModel::Terms(double V, double I) const noexcept {
  using X = Extended;
  const CellParameters& p = parameters_;
  const ModelConstants& c = constants_;
  ModelTerms terms;
  ModelEvaluation& e = terms.evaluation;

  const X u = Widen(V) - Widen(I) * Widen(p.Rs);
  // Four operations in this order; the quotient q/(n·k·T) is deliberately not folded, as
  // the last bits of x depend on it.
  const X x = (((u * Widen(c.q)) / Widen(c.n)) / Widen(c.k)) / Widen(c.T);
  // u stays within ±2^1078 for double operands, so x is always finite; only its rounding to
  // double can overflow.
  const double xd = static_cast<double>(x);
  // A NaN needs an infinite parameter (∞ × 0 in I·Rs), which no typed text gives.
  if (std::isnan(xd)) {
    e.fault = Fault::InvalidOp;
    return terms;
  }
  if (std::isinf(xd)) {
    e.fault = Fault::Overflow;
    return terms;
  }

  terms.x = xd;
  const X g = LimitedExp(xd, e.expOverflow);

  if (std::isinf(g) && Io_ == 0) {  // ∞ × 0
    e.fault = Fault::InvalidOp;
    return terms;
  }
  // g·Io − Io, multiplication first; Io·(g − 1) would round differently.
  X a = g * Widen(Io_);
  a = a - X{1} * Widen(Io_);
  if (Io2_ != 0) {
    // The second diode by the first one's rules, its n in place of n; the single-diode
    // model never gets here, so its operations stay exactly as they were.
    const X x2 = (((u * Widen(c.q)) / Widen(second_.n2)) / Widen(c.k)) / Widen(c.T);
    const double x2d = static_cast<double>(x2);
    if (std::isinf(x2d)) {
      e.fault = Fault::Overflow;
      return terms;
    }
    bool overflow2 = false;
    const X g2 = LimitedExp(x2d, overflow2);
    e.expOverflow = e.expOverflow || overflow2;
    a = a + (g2 * Widen(Io2_) - X{1} * Widen(Io2_));
    if (std::isnan(a)) {  // +∞ of one diode against −∞ of the other
      e.fault = Fault::InvalidOp;
      return terms;
    }
  }

  // The junction voltage is formed a second time; it equals u bit for bit, and the code
  // keeps the operation sequence of docs/numerics.md ("The model current").
  const X us = Widen(V) - Widen(I) * Widen(p.Rs);
  if (p.Rsh == 0) {
    e.fault = us == 0 ? Fault::InvalidOp : Fault::ZeroDivide;
    return terms;
  }
  const X s = us / Widen(p.Rsh);
  const X t = a + s;
  const X ph = Widen(p.Jph) * Widen(p.S);  // photocurrent [A]
  const X m = t - ph;
  terms.diode = a;
  terms.shunt = s;
  terms.summed = m;

  e.current = static_cast<double>(m);
  // As above, only infinite parameters make ∞ − ∞ or ∞ × 0 here.
  if (std::isnan(m))
    e.fault = Fault::InvalidOp;
  else if (std::isinf(e.current) && !std::isinf(m))
    e.fault = Fault::Overflow;
  return terms;
}

}  // namespace solar
