#pragma once
// The headless measurement command: one run from five parameter texts given on the command
// line, for scripted parameter studies and end-to-end tests.

#include <iosfwd>

namespace solar {

/// Exit statuses of the batch command.
inline constexpr int kBatchSuccess = 0;
inline constexpr int kBatchRunError = 1;    ///< the run ended with an error
inline constexpr int kBatchUsageError = 2;  ///< the command line itself is wrong

/// `solar-iv-measure [--listing FILE] S Jo Jph Rs Rsh`: one measurement run with a fresh
/// listing, saved to FILE ("Memo.txt" in the current directory by default). The seven
/// result texts go to `out` as "NAME TEXT" lines with the unit after them where there is
/// one; a run error's message goes to `err`. Returns the exit status. Leaves the decimal
/// separator as the caller set it.
int RunBatchCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

/// The decimal separator for a locale's decimal point text: its first byte when that is
/// ASCII, "." otherwise (none, empty, or a multi-byte character).
char DecimalSeparatorOf(const char* decimalPoint);

/// Takes the decimal separator from the environment's locale (LC_ALL, LC_NUMERIC, LANG).
void UseEnvironmentDecimalSeparator();

}  // namespace solar
