#pragma once
// solar-iv-measure --compare OLD NEW: two listing files compared digit for digit, with the
// exit status of cmp and diff.

namespace solar {

struct BatchOptions;
struct BatchStreams;

/// Exit statuses of --compare, as cmp and diff have them.
inline constexpr int kCompareIdentical = 0;  ///< byte for byte
inline constexpr int kCompareDifferent = 1;
inline constexpr int kCompareTrouble = 2;  ///< a file cannot be read or is not a listing

/// Compares the listing files `options.texts[0]` (old) and `[1]` (new), either of them "-"
/// for standard input, and writes the report (text, or JSON with --format json; nothing
/// with --quiet) to `streams.out`; a file that cannot be read or is not a listing is named
/// on `streams.err` instead. Reads each file once, holding a few of its lines.
int RunCompareCommand(const BatchOptions& options, const BatchStreams& streams);

}  // namespace solar
