#pragma once
// Whether a second diode is worth its parameters: the nested single- and double-diode fits
// of the same points compared by their information criteria and an F-test.

#include <cstddef>
#include <string>

namespace solar {

struct ModelComparison {
  std::size_t points = 0;
  std::size_t singleParameters = 0;       ///< the single-diode fit's free parameters
  std::size_t doubleParameters = 0;       ///< the double-diode fit's: one more (Jo2), or two (n2)
  double rmseSingle = 0, rmseDouble = 0;  ///< [A]
  /// m·ln(SSR/m) + 2·p and m·ln(SSR/m) + p·ln m: lower is better.
  double aicSingle = 0, aicDouble = 0, bicSingle = 0, bicDouble = 0;
  /// F = ((SSR₁ − SSR₂)/(p₂ − p₁)) / (SSR₂/(m − p₂)) and its upper tail probability under
  /// F(p₂ − p₁, m − p₂): the chance that a second diode which explains nothing lowers the
  /// sum of squares this much.
  double F = 0, p = 1;
  bool justified = false;  ///< p below kJustifiedLevel
  /// "the second diode lowers the RMSE by 5.2 % and is justified (F = 12.3, p = 4.1e-04)",
  /// or "… and is not justified by these points (…)".
  std::string sentence;
};

/// The significance level of the F-test below which the second diode is justified.
inline constexpr double kJustifiedLevel = 0.05;

/// Compares the two fits of m points by their RMSEs [A]; m must exceed doubleParameters.
ModelComparison CompareModels(std::size_t points, std::size_t singleParameters,
                              std::size_t doubleParameters, double rmseSingle, double rmseDouble);

}  // namespace solar
