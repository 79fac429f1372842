/*
 * Writes the error's voltage as the shortest decimal text that reads back as the same double.
 */
#include "core/no_operating_point.h"

#include <charconv>

namespace solar {
namespace {

std::string ShortestText(double value) {
  char buffer[32];
  // Without a format or precision, to_chars gives that shortest round-trip form, and every double
  // fits in 32 characters.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

ENoOperatingPoint::ENoOperatingPoint(double voltage)
    : ENoOperatingPoint(voltage, ShortestText(voltage)) {}

}  // namespace solar
