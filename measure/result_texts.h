#pragma once

#include <string>

namespace solar {

/// The seven result texts of a run, in the order of the result fields.
struct ResultTexts {
  std::string Isc;   ///< FormatReal((−Isc) × 1000): short-circuit current [mA]
  std::string Voc;   ///< [V]
  std::string Pmax;  ///< [W]
  std::string FF;    ///< a fraction
  std::string Eta;   ///< [%]
  std::string Roc;   ///< [Ω]
  std::string Rsc;   ///< [Ω]

  friend bool operator==(const ResultTexts&, const ResultTexts&) = default;
};

}  // namespace solar
