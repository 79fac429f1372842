#pragma once
// The exact solver's current at one voltage from the root of the model's equation, with the
// model's faults and reports raised where the stepping search would meet them: shared by the
// exact sweep and by callers that solve voltages of their own.

#include <cstdint>
#include <optional>

#include "core/cell_model.h"
#include "core/model_root.h"

namespace solar {

/// Raises what the model raises before any root: with Rsh = 0 every evaluation divides by
/// zero (0/0 where u = 0), as the stepping search's first one, at V [V] and 0 A, does.
/// Counts that evaluation in `evaluations`.
void CheckExactModel(const CellModel& model, double V, std::uint64_t& evaluations);

/// The current [A] at V [V] from the root found there, nothing where the equation has no
/// single root (ModelRoot::HasOneRoot). Raises ENoOperatingPoint where there is none or the
/// model current is infinite, EOverflow for a root beyond the doubles, and where the root
/// nears a double's limits, the model's fault there after its math-error report. Counts the
/// model evaluation it makes in `evaluations`.
double AcceptedExactRoot(const CellModel& model, double V,
                         const std::optional<ModelRoot::Root>& root, std::uint64_t& evaluations);

}  // namespace solar
