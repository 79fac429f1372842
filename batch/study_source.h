#pragma once

#include <optional>

#include "batch/study_set.h"

namespace solar {

/// Hands out a study's sets in input order, one at a time, so that a study of any size
/// holds only the sets in flight.
class StudySource {
 public:
  virtual ~StudySource() = default;
  /// The next set, with its index and line filled in; false after the last.
  virtual bool Next(StudySet& set) = 0;
  /// How far the sets handed out so far reach, 0 to 1, where that can be told.
  virtual std::optional<double> Fraction() const = 0;
};

}  // namespace solar
