#pragma once

#include <stdexcept>
#include <string>

namespace solar {

/// A command line, table header or --vary text the batch command cannot use: exit status
/// 2. The message says where (the option, or the table's line and column) and what.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace solar
