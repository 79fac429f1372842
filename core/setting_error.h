#pragma once

#include <string>

#include "core/error.h"

namespace solar {

/// A run setting outside its rule; the message names the setting and the rule. Raised before
/// a run starts, so nothing of the run has happened.
class ESettingError : public Error {
 public:
  using Error::Error;
};

}  // namespace solar
