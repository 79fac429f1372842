#pragma once

#include <QString>

namespace solar {

/// A number shown to three significant digits, in FormatReal's form with the shared decimal
/// separator ("1.23E-5", "0.0123", "1230"): enough for an error, a residual or an axis
/// label of the fit dialog.
QString ShortNumberText(double x);

/// `value` to the digits its standard error `error` supports: rounded at the error's second
/// significant digit, with the zeros there kept ("10.200" for 10.2 ± 0.0456, "1.000E-12" for
/// 1.0002E-12 ± 3.21E-14), in FormatReal's form (fixed, or "E" below 1E-4 and from 1E15)
/// with the shared separator. Without a finite, positive error, FormatReal's own text.
QString RoundedToError(double value, double error);

}  // namespace solar
