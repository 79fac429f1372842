#pragma once
// The words that name the readers' choices on a command line, shared by the batch command
// that reads them and the front ends that show a user how to repeat an import there.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "curve/curve_read_options.h"

namespace solar {

/// "A", "mA", "A/cm2" or "mA/cm2" (also with "²" for "2", any case of the "cm"). A header
/// may give µA and µA/cm² too; an option need not.
std::optional<CurrentUnit> CurrentUnitNamed(std::string_view name);
std::string_view CurrentUnitName(CurrentUnit unit);  ///< as CurrentUnitNamed takes it

/// ",", ";", "tab" or "blanks" (also "comma", "semicolon").
std::optional<FieldSeparator> FieldSeparatorNamed(std::string_view name);
std::string_view FieldSeparatorName(FieldSeparator separator);  ///< ",", ";", "tab", "blanks"

/// The batch command's --fit options that make the choices `options` holds, in a fixed
/// order, each option and its value a separate argument: {"--separator", ";", "--unit",
/// "mA", "--sign", "generator", "--run", "2"}. The listing separator and the area are left
/// out: the command takes the locale's and --S.
std::vector<std::string> CurveReadArguments(const CurveReadOptions& options);

}  // namespace solar
