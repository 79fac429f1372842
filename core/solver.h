#pragma once

namespace solar {

/// How a run finds the current at each voltage of its sweep.
enum class Solver {
  /// The stepping search in extended precision (or the fast search that returns its points
  /// bit for bit): the listed current lies in a band up to 1e-7 A from the root, as every
  /// earlier listing has it.
  Stepping,
  /// The root of the model's equation itself, in double, to an ulp (core/exact_sweep.h).
  Exact,
};

}  // namespace solar
