/*
 * Formats a FitRecord three ways: a readable report, a CSV row under FitCsvHeader's columns, and a
 * JSON line. It also builds the command line that reruns the fitted cell. The kParameters table
 * drives the parameter lines, the CSV columns and the JSON objects alike, so all three list S, Jo,
 * Jph, Rs, Rsh and n in one order, and a header and its rows agree. Where a record has no fit,
 * texts or figures, the CSV leaves those fields empty and the JSON gives null.
 */
#include "batch/fit_record.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "batch/record_json.h"
#include "batch/result_columns.h"
#include "measure/csv_text.h"
#include "measure/number_text.h"
#include "measure/round_trip_number.h"
#include "measure/solver_name.h"

namespace solar {
namespace {

// Pairs a parameter's name and unit with member pointers into CellFit and FittedCellTexts, so that
// one loop reaches a parameter's fitted value and its text together.
struct ParameterRow {
  std::string_view name;
  std::string_view unit;
  FittedParameter CellFit::*parameter;
  std::string FittedCellTexts::*text;
};

// In the order of the window's fields, n last.
constexpr std::array<ParameterRow, 6> kParameters{{
    {"S", "cm²", &CellFit::S, &FittedCellTexts::S},
    {"Jo", "A/cm²", &CellFit::Jo, &FittedCellTexts::Jo},
    {"Jph", "A/cm²", &CellFit::Jph, &FittedCellTexts::Jph},
    {"Rs", "Ω", &CellFit::Rs, &FittedCellTexts::Rs},
    {"Rsh", "Ω", &CellFit::Rsh, &FittedCellTexts::Rsh},
    {"n", "", &CellFit::n, &FittedCellTexts::n},
}};

// Any sign other than Generator is named "load".
std::string_view SignName(CurrentSign sign) {
  return sign == CurrentSign::Generator ? "generator" : "load";
}

// FitBound::None gives "", which leaves the CSV's bound field empty.
std::string_view BoundName(FitBound bound) {
  return bound == FitBound::Zero ? "zero" : bound == FitBound::Infinity ? "infinity" : "";
}

/// Three significant digits, for errors and residuals, whose last digits mean nothing.
std::string Brief(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", x);
  return text;
}

/// FormatReal with "." whatever the shared separator, as the command's settings read it.
std::string DotText(double x) {
  std::string text = FormatReal(x);
  // Swaps the locale's separator back to '.', so a comma locale's "300,15" becomes "300.15" on the
  // command line.
  std::replace(text.begin(), text.end(), DecimalSeparator(), '.');
  return text;
}

/// Whether the settings other than n (which the record gives as a parameter) differ from
/// the defaults.
bool SettingsDiffer(const RunSettings& settings) {
  // n is reset to its default, so that a record differing only in n gives no "settings" object.
  RunSettings others = settings;
  others.constants.n = RunSettings{}.constants.n;
  return !others.IsDefault();
}

}  // namespace

std::string_view LossName(FitLoss loss) {
  switch (loss) {
    case FitLoss::Linear:
      return "linear";
    case FitLoss::SoftL1:
      return "soft-l1";
    case FitLoss::Cauchy:
      return "cauchy";
    case FitLoss::Huber:
      return "huber";
  }
  // Reached only by a value outside the four enumerators, which is then named as the linear loss.
  return "linear";
}

std::string FittedCellCommand(const FittedCellTexts& texts, const RunSettings& settings) {
  const RunSettings defaults;
  const ModelConstants& c = settings.constants;
  // The five other parameters go after the options as bare texts, in the order S, Jo, Jph, Rs,
  // Rsh; n alone is passed through --n.
  std::string line = "solar-iv-measure --n " + texts.n;
  if (c.T != defaults.constants.T) line += " --T " + DotText(c.T);
  // Added whenever the constants use the exact SI values, not by comparison with the defaults.
  if (c.UsesExactSiValues()) line += " --si-constants";
  if (c.Pin != defaults.constants.Pin) line += " --Pin " + DotText(c.Pin);
  if (settings.sweep != defaults.sweep) {
    line += " --sweep " + DotText(settings.sweep.start) + ":" + DotText(settings.sweep.end) + ":" +
            DotText(settings.sweep.step);
  }
  if (settings.solver != defaults.solver)
    line += " --solver " + std::string(SolverName(settings.solver));
  for (const std::string* t : {&texts.S, &texts.Jo, &texts.Jph, &texts.Rs, &texts.Rsh}) {
    line += ' ';
    line += *t;
  }
  return line;
}

std::string FitReport(const FitRecord& r) {
  std::string text = r.file + ":";
  // A record whose file could not be read has no sign, and its count of points is not told.
  if (r.sign) {
    text += " " + std::to_string(r.points) + " points, counted the " +
            std::string(SignName(*r.sign)) + "'s way (" +
            (r.signDetected ? "detected" : "as told") + ")";
    if (r.fit && r.fit->dark) text += ", a dark curve";
  }
  text += '\n';
  if (r.fit) {
    const CellFit& f = *r.fit;
    for (const ParameterRow& p : kParameters) {
      const FittedParameter& q = f.*p.parameter;
      std::string line = "  " + std::string(p.name);
      // Pads each name to five columns ("Rsh" takes two spaces); every name in kParameters is at
      // most three characters, so the count never wraps.
      line.append(5 - p.name.size(), ' ');
      // An infinite shunt shows no value, error or unit.
      if (q.bound == FitBound::Infinity) {
        line += "infinite: the curve shows no shunt";
      } else {
        // A parameter at its zero bound prints 0 whatever value the fit stored.
        line += FormatReal(q.bound == FitBound::Zero ? 0.0 : q.value);
        if (q.stdError) line += " ± " + Brief(*q.stdError);
        if (!p.unit.empty()) line += " " + std::string(p.unit);
        // Jph held because the curve is dark reads "held"; any other fixed parameter reads
        // "given".
        if (q.fixed) line += p.name == "Jph" && f.dark ? " (held: a dark curve)" : " (given)";
        if (q.bound == FitBound::Zero) line += " (at its bound 0)";
      }
      text += line + '\n';
    }
    if (f.cells)
      text += "  cells " + std::to_string(*f.cells) +
              " in series: n is per cell, Rs and Rsh are the string's, S is one cell's\n";
    text += "  RMSE " + Brief(f.rmse) + " A";
    // With a robust loss, the RMSE still covers every point, outliers included, and the line says
    // so.
    if (f.loss != FitLoss::Linear)
      text += " over all " + std::to_string(f.points) + " points, with the " +
              std::string(LossName(f.loss)) + " loss";
    text += "; the largest residual " + Brief(f.maxResidual.I) + " A at " +
            FormatReal(f.maxResidual.V) + " V\n";
    text += "  " + std::to_string(f.points) + " points, " + std::to_string(f.iterations) +
            " iterations, " + std::to_string(f.evaluations) + " evaluations\n";
  }
  if (r.results) {
    text += "  fitted cell:";
    for (const ResultColumn& g : kResultColumns) {
      text += " " + std::string(g.name) + " " + (*r.results).*g.text;
      if (!g.unit.empty()) text += " " + std::string(g.unit);
      // No comma follows the column named Rsc.
      if (g.name != "Rsc") text += ",";
    }
    text += '\n';
  }
  if (!r.figuresError.empty()) text += "  fitted cell: no figures: " + r.figuresError + '\n';
  if (r.texts) {
    const FittedCellTexts& t = *r.texts;
    text += "  texts: S " + t.S + "  Jo " + t.Jo + "  Jph " + t.Jph + "  Rs " + t.Rs + "  Rsh " +
            t.Rsh + "  n " + t.n + '\n';
    if (t.shuntStandIn) {
      text += "  Rsh " + t.Rsh +
              " stands in for infinity: its current is below a billionth of the short-circuit "
              "current at every measured point\n";
    }
    // A dark curve has no run, so it gets no command line.
    if (!(r.fit && r.fit->dark)) text += "  run: " + FittedCellCommand(t, r.settings) + '\n';
  }
  for (const std::string& w : r.warnings) text += "  warning: " + w + '\n';
  if (!r.error.empty()) text += "  error: " + r.error + '\n';
  return text;
}

// Must list the columns in the same order as AppendFitCsvRow writes them: value and StdError for
// each parameter, a Bound column after Rs and after Rsh, nFixed after n, then the six texts, the
// residual, the figures and the counts.
std::string FitCsvHeader() {
  std::string line = "file,points,sign";
  for (const ParameterRow& p : kParameters) {
    line.append(",").append(p.name).append(",").append(p.name).append("StdError");
    if (p.name == "Rs" || p.name == "Rsh") line.append(",").append(p.name).append("Bound");
    if (p.name == "n") line += ",nFixed";
  }
  for (const ParameterRow& p : kParameters) line.append(",").append(p.name).append("Text");
  line += ",rmse,maxResidualV,maxResidualI";
  for (const ResultColumn& g : kResultColumns) line.append(",").append(g.name);
  line += ",iterations,evaluations,warnings,error\n";
  return line;
}

// Writes every separator even when the record lacks a fit, texts or values, so a failed file's row
// still has as many fields as the header.
void AppendFitCsvRow(std::string& text, const FitRecord& r) {
  AppendCsvField(text, r.file);
  text += ',';
  if (r.sign) text += std::to_string(r.points);
  text += ',';
  if (r.sign) text += SignName(*r.sign);
  for (const ParameterRow& p : kParameters) {
    text += ',';
    const FittedParameter* q = r.fit ? &((*r.fit).*p.parameter) : nullptr;
    // An infinite bound leaves the value field empty; its bound column says "infinity".
    if (q != nullptr && q->bound != FitBound::Infinity) text += FormatRoundTrip(q->value);
    text += ',';
    if (q != nullptr && q->stdError) text += FormatRoundTrip(*q->stdError);
    if (p.name == "Rs" || p.name == "Rsh") {
      text += ',';
      if (q != nullptr) text += BoundName(q->bound);
    }
    if (p.name == "n") {
      text += ',';
      if (q != nullptr) text += q->fixed ? "true" : "false";
    }
  }
  for (const ParameterRow& p : kParameters) {
    text += ',';
    if (r.texts) AppendCsvField(text, (*r.texts).*p.text);
  }
  text += ',';
  if (r.fit) text += FormatRoundTrip(r.fit->rmse);
  text += ',';
  if (r.fit) text += FormatRoundTrip(r.fit->maxResidual.V);
  text += ',';
  if (r.fit) text += FormatRoundTrip(r.fit->maxResidual.I);
  for (const ResultColumn& g : kResultColumns) {
    text += ',';
    // Empty for each figure when the cell's run failed or the curve is dark, since the record then
    // has no values.
    if (r.values) text += FormatRoundTrip((*r.values).*g.value);
  }
  text += ',';
  if (r.fit) text += std::to_string(r.fit->iterations);
  text += ',';
  if (r.fit) text += std::to_string(r.fit->evaluations);
  text += ',';
  std::string warnings;
  // All warnings go into one CSV field, joined by "; ".
  for (const std::string& w : r.warnings) warnings += (warnings.empty() ? "" : "; ") + w;
  AppendCsvField(text, warnings);
  text += ',';
  AppendCsvField(text, r.error);
  text += '\n';
}

// Most keys are always present, with null when their part is missing; "cells", "figuresError",
// "settings", and the "fixed", "bound" and "standIn" keys of a parameter appear only when set.
std::string FitJsonLine(const FitRecord& r) {
  RecordJson j = RecordJson::object();
  j["file"] = r.file;
  j["points"] = r.sign ? RecordJson(r.points) : RecordJson(nullptr);
  j["sign"] = r.sign ? RecordJson(std::string(SignName(*r.sign))) : RecordJson(nullptr);
  j["signDetected"] = r.sign ? RecordJson(r.signDetected) : RecordJson(nullptr);
  if (r.fit) {
    const CellFit& f = *r.fit;
    j["dark"] = f.dark;
    j["loss"] = std::string(LossName(f.loss));
    if (f.cells) j["cells"] = *f.cells;
    j["rmse"] = JsonNumber(f.rmse);
    j["robustSigma"] = JsonNumber(f.robustSigma);
    RecordJson& outliers = j["outliers"] = RecordJson::array();
    for (const IvPoint& o : f.outliers)
      outliers.push_back({{"V", JsonNumber(o.V)}, {"residual", JsonNumber(o.I)}});
    j["maxResidual"] = {{"V", JsonNumber(f.maxResidual.V)}, {"I", JsonNumber(f.maxResidual.I)}};
    RecordJson& parameters = j["parameters"] = RecordJson::object();
    for (const ParameterRow& p : kParameters) {
      const FittedParameter& q = f.*p.parameter;
      RecordJson& o = parameters[std::string(p.name)] = RecordJson::object();
      // An infinite shunt has a null value; its "bound" key still says "infinity".
      o["value"] = q.bound == FitBound::Infinity ? RecordJson(nullptr) : JsonNumber(q.value);
      o["stdError"] = q.stdError ? JsonNumber(*q.stdError) : RecordJson(nullptr);
      o["text"] = r.texts ? RecordJson((*r.texts).*p.text) : RecordJson(nullptr);
      if (q.fixed) o["fixed"] = true;
      if (q.bound != FitBound::None) o["bound"] = std::string(BoundName(q.bound));
      // Marks an Rsh text that stands in for infinity, as the report's own sentence about it does.
      if (p.name == "Rsh" && r.texts && r.texts->shuntStandIn) o["standIn"] = true;
    }
  } else {
    j["dark"] = nullptr;
    j["loss"] = nullptr;
    j["rmse"] = nullptr;
    j["maxResidual"] = nullptr;
    j["parameters"] = nullptr;
  }
  RecordJson& figures = j["figures"] = RecordJson::object();
  AddResultsJson(figures, r.values, r.results);
  if (!r.figuresError.empty()) j["figuresError"] = r.figuresError;
  // Written only beside a fit and only when settings other than n differ from the defaults.
  if (r.fit && SettingsDiffer(r.settings)) j["settings"] = SettingsJson(r.settings);
  // Null when there are no texts, or when the curve is dark and so has no run.
  j["command"] = r.texts && !(r.fit && r.fit->dark)
                     ? RecordJson(FittedCellCommand(*r.texts, r.settings))
                     : RecordJson(nullptr);
  j["iterations"] = r.fit ? RecordJson(r.fit->iterations) : RecordJson(nullptr);
  j["evaluations"] = r.fit ? RecordJson(r.fit->evaluations) : RecordJson(nullptr);
  j["warnings"] = r.warnings;
  j["error"] = r.error.empty() ? RecordJson(nullptr) : RecordJson(r.error);
  return JsonText(j) + '\n';
}

}  // namespace solar
