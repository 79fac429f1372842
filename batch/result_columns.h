#pragma once
// The seven results as every record of the batch command names them: a run's, a study
// row's and a fitted cell's.

#include <array>
#include <string>
#include <string_view>

#include "measure/result_texts.h"
#include "measure/result_values.h"

namespace solar {

struct ResultColumn {
  std::string_view name;
  std::string_view unit;
  double ResultValues::*value;
  std::string ResultTexts::*text;
};

/// In the order of the window's result fields; the units are those shown beside them.
inline constexpr std::array<ResultColumn, 7> kResultColumns{{
    {"Isc", "mA", &ResultValues::Isc, &ResultTexts::Isc},
    {"Voc", "V", &ResultValues::Voc, &ResultTexts::Voc},
    {"Pmax", "W", &ResultValues::Pmax, &ResultTexts::Pmax},
    {"FF", "", &ResultValues::FF, &ResultTexts::FF},
    {"Eta", "%", &ResultValues::Eta, &ResultTexts::Eta},
    {"Roc", "Ω", &ResultValues::Roc, &ResultTexts::Roc},
    {"Rsc", "Ω", &ResultValues::Rsc, &ResultTexts::Rsc},
}};

}  // namespace solar
