#pragma once
// What the evaluations of a whole run of consecutive search steps can give, known from the
// two steps at its ends alone.

#include "core/cell_model.h"
#include "core/give_up_rule.h"
#include "core/model_terms.h"
#include "core/search_direction.h"

namespace solar {

/// One step of a search, evaluated.
struct StepProbe {
  double trial = 0;  ///< the trial current there [A]
  ModelTerms terms;
};

/// What any step between two evaluated steps of one search (the ends included) may do.
struct StepRangeEnclosure {
  bool mayFault = true;       ///< raise a floating-point fault
  bool mayAccept = true;      ///< give a model current within the band
  bool mayGiveUp = true;      ///< give a model current on which the stepping search gives up
  bool mixedOverflow = true;  ///< the exponential overflows at some steps and not at others
  bool allOverflow = false;   ///< the exponential overflows at every step (each owes a report)
};

/// Encloses the steps of one search from `first` to `last`, two steps of it in either order.
/// Says "may" to everything unless both have no fault and the same overflow state. The proof
/// is in step_range_enclosure.cpp.
StepRangeEnclosure EncloseSteps(const CellModel& model, SearchDirection direction, GiveUp rule,
                                const StepProbe& first, const StepProbe& last);

}  // namespace solar
