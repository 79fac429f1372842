#pragma once

#include <string>

#include "core/error.h"

namespace solar {

/// A crossing that the points of the run did not bracket, so its figures cannot be formed.
class ECrossingNotFound : public Error {
 public:
  using Error::Error;
};

inline constexpr const char* kOpenCircuitNotFound = "開放電圧が掃引範囲内にありません";
inline constexpr const char* kShortCircuitNotFound = "短絡電流が掃引範囲内にありません";

}  // namespace solar
