#pragma once
// solar-iv-measure --fit FILE...: fits the single-diode parameters to measured curves and
// runs each fitted cell, one record per file.

namespace solar {

struct BatchOptions;
struct BatchStreams;

/// Fits the files named by `options.texts`, in that order, on `options.jobs` threads, and
/// writes one report, CSV row or JSON line per file in input order. `--listing FILE`
/// receives the fitted cells' runs one after another, as the window's listing holds
/// several runs. Returns kBatchSuccess when every file was fitted and its cell run,
/// kBatchRunError when any was not (its error in its record) or the listing could not be
/// written.
int RunFitCommand(const BatchOptions& options, const BatchStreams& streams);

}  // namespace solar
