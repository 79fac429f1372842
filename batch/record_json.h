#pragma once
// The JSON pieces that every machine-readable record of the batch command shares, so that
// a fit's "figures" and "settings" read exactly as a run's do.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/run_settings.h"
#include "measure/result_texts.h"
#include "measure/result_values.h"

namespace solar {

using RecordJson = nlohmann::ordered_json;

/// A JSON number: no JSON has infinity or NaN, which become null.
RecordJson JsonNumber(double x);

/// Adds the seven results to `object` in field order, each {"value", "text", "unit"}, or
/// null each where the figures were not made.
void AddResultsJson(RecordJson& object, const std::optional<ResultValues>& values,
                    const std::optional<ResultTexts>& texts);

/// The settings as a run's "settings" object: n, T, k, q, Pin, Vstart, Vend, Vstep.
RecordJson SettingsJson(const RunSettings& settings);

/// The object as one line of JSON text (no line break), numbers in their shortest
/// round-trip form; text that is not UTF-8 becomes U+FFFD.
std::string JsonText(const RecordJson& object);

}  // namespace solar
