#pragma once
// A floating-point fault as a value, so that an evaluation can be made without side effects
// and its error raised later, exactly where the stepping search would have met it.

namespace solar {

enum class Fault { None, InvalidOp, ZeroDivide, Overflow };

/// Throws the error kind of a fault; does nothing for Fault::None.
void RaiseFault(Fault fault);

}  // namespace solar
