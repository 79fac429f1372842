#pragma once

#include <optional>
#include <string_view>

#include "core/second_diode.h"

namespace solar {

/// The model's name on the command line and in the outputs: "single" or "double".
constexpr std::string_view ModelName(DiodeModel model) {
  return model == DiodeModel::Double ? "double" : "single";
}

/// The model of that exact name, or nothing.
constexpr std::optional<DiodeModel> ModelNamed(std::string_view name) {
  if (name == "double") return DiodeModel::Double;
  if (name == "single") return DiodeModel::Single;
  return std::nullopt;
}

}  // namespace solar
