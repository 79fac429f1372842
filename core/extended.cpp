/*
 * Stores extended values as doubles and divides them, raising the program's errors on overflow or
 * on division by zero.
 */
#include "core/extended.h"

#include "core/error.h"

namespace solar {

double StoreDouble(Extended value) {
  const double stored = static_cast<double>(value);
  if (std::isinf(stored) && !std::isinf(value)) throw EOverflow();
  return stored;
}

Extended Divide(Extended a, Extended b) {
  if (b == 0) {
    if (a == 0) throw EInvalidOp();
    throw EZeroDivide();
  }
  return a / b;
}

}  // namespace solar
