#pragma once

#include <QString>

namespace solar {

/// A number shown to three significant digits, in FormatReal's form with the shared decimal
/// separator ("1.23E-5", "0.0123", "1230"): enough for an error, a residual or an axis
/// label of the fit dialog.
QString ShortNumberText(double x);

}  // namespace solar
