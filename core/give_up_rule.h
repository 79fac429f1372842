#pragma once

#include "core/cell_model.h"
#include "core/extended.h"
#include "core/search_direction.h"

namespace solar {

/// When the stepping search gives up at once on a model current on the far side of its
/// band (the side its steps move the residual away from).
enum class GiveUp {
  Never,               ///< the residual may come back to the band: step on
  OnFarSide,           ///< the residual moves strictly away at every step
  OnFarSideWhileSmall  ///< as OnFarSide, but only while every rounding is far below a step
};

/// Below this magnitude [A] the rounding of the model current, of the trial current and of
/// the terms the model sums stays under 2^-32 A, some forty times less than the 5e-9 A by
/// which one step moves the residual when Rsh ≤ −2·Rs.
inline constexpr double kRoundingSafeMagnitude = 1 << 20;

/// The rule for a model's searches.
GiveUp GiveUpRuleOf(const CellModel& model);

/// Whether a search gives up at an evaluation whose model current lies on the far side:
/// `f` [A] the model current, `trial` [A] the trial current, `shunt` [A] the shunt term.
bool GivesUpOnFarSide(GiveUp rule, double f, double trial, Extended shunt);

}  // namespace solar
