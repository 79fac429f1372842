#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "batch/study_parameter.h"
#include "batch/study_source.h"

namespace solar {

/// One `--vary NAME=FROM:TO:COUNT[:log]`: COUNT values of a parameter from FROM to TO, both
/// included, in equal steps or (with ":log") in equal ratios.
struct ParameterSteps {
  const StudyParameter* parameter = nullptr;
  double from = 0;
  double to = 0;
  std::size_t count = 1;
  bool logarithmic = false;

  /// The i-th value, i < count: FROM and TO exactly at the ends; in between formed with a
  /// 64-bit significand and rounded to double once.
  double Value(std::size_t i) const;
};

/// Reads one --vary text; FROM and TO are read with "." whatever the locale. Raises
/// UsageError naming the text for an unknown parameter, a number that is not one, a COUNT
/// that is not a whole number from 1, or log steps between values that are not both above
/// zero or both below. Jo2 and n2 are parameters of the double-diode model only.
ParameterSteps ParseParameterSteps(std::string_view text, DiodeModel model = DiodeModel::Single);

/// The sets of one or more --vary: every combination of their values over the base inputs,
/// the first --vary changing slowest, as nested loops in the order given.
class ParameterVary final : public StudySource {
 public:
  /// Raises UsageError when one parameter is varied twice or when the product is beyond
  /// 2^53 sets.
  ParameterVary(const RunInputs& base, std::vector<ParameterSteps> steps);

  std::size_t Count() const { return count_; }
  bool Next(StudySet& set) override;
  std::optional<double> Fraction() const override;

 private:
  RunInputs base_;
  std::vector<ParameterSteps> steps_;
  std::size_t count_ = 1;
  std::size_t next_ = 0;
};

}  // namespace solar
