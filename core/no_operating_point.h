#pragma once

#include <string>

#include "core/error.h"

namespace solar {

/// A search that can never reach its band. The message names the voltage as the listing
/// writes it; core/ knows no number text, so the measurement run supplies that text.
class ENoOperatingPoint : public Error {
 public:
  ENoOperatingPoint(double voltage, const std::string& voltageText)
      : Error("電圧 " + voltageText + " V で動作点が見つかりません"), voltage_(voltage) {}
  /// With the voltage written as the shortest text that reads back as the same double.
  explicit ENoOperatingPoint(double voltage);

  double Voltage() const { return voltage_; }  ///< [V]

 private:
  double voltage_;
};

}  // namespace solar
