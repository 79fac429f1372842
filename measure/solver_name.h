#pragma once

#include <optional>
#include <string_view>

#include "core/solver.h"

namespace solar {

/// The solver's name on the command line, in a table's solver column and in the outputs:
/// "stepping" or "exact".
constexpr std::string_view SolverName(Solver solver) {
  return solver == Solver::Exact ? "exact" : "stepping";
}

/// The solver of that exact name, or nothing.
constexpr std::optional<Solver> SolverNamed(std::string_view name) {
  if (name == "exact") return Solver::Exact;
  if (name == "stepping") return Solver::Stepping;
  return std::nullopt;
}

}  // namespace solar
