/*
 * Writes a double-diode fit in two forms. The first is a text block: one line for each parameter
 * with its standard error and flags, then RMSE, AIC and BIC beside the single-diode values, the
 * comparison's sentence, any warnings and, when choosing, the kept model. The second is a JSON
 * object added as the last member, doubleDiode, of an existing one-line JSON record. Both forms
 * read the same FittedParameter fields, and an infinity bound replaces the value in each. In the
 * text, a held or zero-bound parameter shows no standard error, while in the JSON any non-finite
 * number becomes null.
 */
#include "batch/double_diode_report.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <tuple>

#include "measure/number_text.h"
#include "measure/round_trip_number.h"

namespace solar {
namespace {

using Json = nlohmann::ordered_json;

std::string Value(double v) {
  return FormatReal(v);
}

std::string Short(double v) {
  char buffer[32];
  // Three significant digits, in exponent form only for small or large magnitudes: 0.0001234 gives
  // 0.000123, 1.5e-9 gives 1.5e-09.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 3);
  return std::string(buffer, end.ptr);
}

// As the single-diode report writes a parameter: its name in four columns, the value, its
// standard error to three digits, the unit.
std::string Line(const char* name, const FittedParameter& p, const char* unit, bool undetermined) {
  // Two spaces, then the name padded to five characters ("Jo" gets three spaces, "Jph" two), so
  // the values line up.
  std::string line = std::string("  ") + name + std::string(5 - std::string(name).size(), ' ');
  // An infinite shunt prints no value, error or unit.
  if (p.bound == FitBound::Infinity) return line + "infinite (no shunt shows)\n";
  line += Value(p.value);
  if (!p.fixed && p.bound != FitBound::Zero && p.stdError) line += " ± " + Short(*p.stdError);
  if (*unit != '\0') line.append(" ").append(unit);
  if (p.fixed) line += " (held)";
  if (p.bound == FitBound::Zero) line += " (at its bound 0)";
  if (undetermined) line += "  (not determined by these points)";
  return line + "\n";
}

Json Number(double v) {
  // JSON has no NaN or infinity, so these are written as null.
  return std::isfinite(v) ? Json(v) : Json(nullptr);
}

Json ParameterJson(const FittedParameter& p) {
  Json j = Json::object();
  // An infinity bound gives a null value, whatever p.value holds.
  j["value"] = p.bound == FitBound::Infinity ? Json(nullptr) : Number(p.value);
  j["stdError"] = p.stdError ? Number(*p.stdError) : Json(nullptr);
  if (p.fixed) j["fixed"] = true;
  if (p.bound == FitBound::Zero) j["bound"] = "zero";
  if (p.bound == FitBound::Infinity) j["bound"] = "infinity";
  return j;
}

}  // namespace

std::string DoubleDiodeReport(const DoubleDiodeFit& fit, bool choosing) {
  std::string text = "double-diode fit (" + std::to_string(fit.points) + " points):\n";
  text += Line("Jph", fit.Jph, "A/cm²", false);
  text += Line("Jo", fit.Jo, "A/cm²", false);
  text += Line("n", fit.n, "", false);
  text += Line("Jo2", fit.Jo2, "A/cm²", fit.Jo2Undetermined);
  text += Line("n2", fit.n2, "", false);
  text += Line("Rs", fit.Rs, "Ω", false);
  text += Line("Rsh", fit.Rsh, "Ω", false);
  const ModelComparison& c = fit.comparison;
  text += "  RMSE " + Value(fit.rmse) + " A (single diode " + Value(c.rmseSingle) + " A)\n";
  text += "  AIC " + Value(c.aicDouble) + " (single diode " + Value(c.aicSingle) + "), BIC " +
          Value(c.bicDouble) + " (single diode " + Value(c.bicSingle) + ")\n";
  text += "  " + c.sentence + "\n";
  for (const std::string& w : fit.warnings) text += "  warning: " + w + "\n";
  // The kept model follows the F-test's verdict alone, not AIC or BIC.
  if (choosing) {
    text += c.justified ? "  model kept: double (the F-test prefers the second diode)\n"
                        : "  model kept: single (the F-test does not prefer the second diode)\n";
  }
  return text;
}

std::string WithDoubleDiodeJson(const std::string& line, const DoubleDiodeFit& fit, bool choosing) {
  Json j = Json::object();
  for (const auto& [name, p] :
       {std::tuple{"Jph", &fit.Jph}, std::tuple{"Jo", &fit.Jo}, std::tuple{"n", &fit.n},
        std::tuple{"Jo2", &fit.Jo2}, std::tuple{"n2", &fit.n2}, std::tuple{"Rs", &fit.Rs},
        std::tuple{"Rsh", &fit.Rsh}}) {
    j[name] = ParameterJson(*p);
  }
  j["Jo2Undetermined"] = fit.Jo2Undetermined;
  j["rmse"] = Number(fit.rmse);
  j["warnings"] = fit.warnings;
  const ModelComparison& c = fit.comparison;
  Json& m = j["modelComparison"] = Json::object();
  m["rmseSingle"] = Number(c.rmseSingle);
  m["rmseDouble"] = Number(c.rmseDouble);
  m["aicSingle"] = Number(c.aicSingle);
  m["aicDouble"] = Number(c.aicDouble);
  m["bicSingle"] = Number(c.bicSingle);
  m["bicDouble"] = Number(c.bicDouble);
  m["F"] = Number(c.F);
  m["p"] = Number(c.p);
  m["justified"] = c.justified;
  m["sentence"] = c.sentence;
  if (choosing) j["modelKept"] = c.justified ? "double" : "single";
  // The record's object ends in "}\n": the double-diode object joins it as its last member.
  std::string text = line;
  // Strips trailing newlines and then one closing brace: {"a":1} followed by a newline becomes
  // {"a":1, to which the member and a new closing brace and newline are added.
  while (!text.empty() && (text.back() == '\n' || text.back() == '}')) {
    if (text.back() == '}') {
      text.pop_back();
      break;
    }
    text.pop_back();
  }
  // Compact one-line dump; invalid UTF-8 in the warnings or the sentence is replaced instead of
  // raising.
  return text + ",\"doubleDiode\":" + j.dump(-1, ' ', false, Json::error_handler_t::replace) +
         "}\n";
}

}  // namespace solar
