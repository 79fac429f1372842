#include "core/give_up_rule.h"

#include <cmath>

#include "core/operating_point_search.h"

namespace solar {

GiveUp GiveUpRuleOf(const CellModel& model) {
  const CellParameters& p = model.Parameters();
  if (!ResidualIsMonotone(p, model.Io())) return GiveUp::Never;
  if (p.Rsh > 0 || p.Rs == 0) return GiveUp::OnFarSide;
  // With Rsh < 0 large terms cancelling in the sum would round by more than a step; the
  // photocurrent is one of them, and it is the same at every evaluation.
  if (!(std::fabs(Widen(p.Jph) * Widen(p.S)) < Widen(kRoundingSafeMagnitude))) return GiveUp::Never;
  return GiveUp::OnFarSideWhileSmall;
}

bool GivesUpOnFarSide(GiveUp rule, double f, double trial, Extended shunt) {
  switch (rule) {
    case GiveUp::Never:
      return false;
    case GiveUp::OnFarSide:
      return true;
    case GiveUp::OnFarSideWhileSmall:
      // The diode term is then bounded by the three and the photocurrent.
      return std::fabs(f) < kRoundingSafeMagnitude && std::fabs(trial) < kRoundingSafeMagnitude &&
             std::fabs(shunt) < Widen(kRoundingSafeMagnitude);
  }
  return false;
}

}  // namespace solar
