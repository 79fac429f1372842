/*
 * Turns a Fault value into the matching thrown error, so that an evaluation made without side
 * effects can raise its fault later.
 */
#include "core/fault.h"

#include "core/error.h"

namespace solar {

void RaiseFault(Fault fault) {
  switch (fault) {
    case Fault::None:
      return;
    case Fault::InvalidOp:
      throw EInvalidOp();
    case Fault::ZeroDivide:
      throw EZeroDivide();
    case Fault::Overflow:
      throw EOverflow();
  }
}

}  // namespace solar
