/*
 * Writes a RunRecord as a CSV row or as a one-line JSON object, and forms the shared JSON pieces:
 * numbers, results and settings. CsvHeader, CsvCarriedNames, AppendCsvRow and JsonLine all walk
 * one column order. That order is the name, the non-setting inputs, then, under layout.settings,
 * the setting inputs, kSettings and the solver, then the results, error and the carried fields. A
 * header and its rows line up only while these loops agree. JSON is built as ordered_json, which
 * keeps its keys in insertion order. Dump writes it so that floating-point numbers take
 * FormatRoundTrip's shortest form.
 */
#include "batch/run_record.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "batch/record_json.h"
#include "batch/result_columns.h"
#include "batch/study_parameter.h"
#include "measure/csv_text.h"
#include "measure/model_name.h"
#include "measure/round_trip_number.h"
#include "measure/solver_name.h"

namespace solar {
namespace {

using Json = nlohmann::ordered_json;

/// A JSON number: no JSON has infinity or NaN, which become null (their text says which).
Json Number(double x) {
  return std::isfinite(x) ? Json(x) : Json(nullptr);
}

/// A string as JSON text; bytes that are not UTF-8 (a table in another code) become U+FFFD
/// rather than ending the study.
std::string StringText(const std::string& text) {
  // Compact output (indent -1), with UTF-8 kept rather than escaped and bytes that are not UTF-8
  // replaced instead of thrown.
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

/// The library's text for everything but numbers, which it writes in a form that reads
/// back exactly yet is not always the shortest; those get FormatRoundTrip's text.
void Dump(std::string& out, const Json& j) {
  // Only objects are walked key by key; arrays, strings, integers, booleans and null go through
  // the library's dump whole.
  if (j.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : j.items()) {
      if (!first) out += ',';
      first = false;
      out += StringText(key);
      out += ':';
      Dump(out, value);
    }
    out += '}';
  } else if (j.is_number_float()) {
    out += FormatRoundTrip(j.get<double>());
  } else {
    out += j.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

// The command-wide settings a record names besides the inputs n and T.
struct SettingColumn {
  std::string_view name;
  double (*get)(const RunSettings& settings);
};
// This order is the column order in CsvHeader, CsvCarriedNames, AppendCsvRow and both settings
// objects.
constexpr std::array<SettingColumn, 6> kSettings{{
    {"k", [](const RunSettings& s) { return s.constants.k; }},
    {"q", [](const RunSettings& s) { return s.constants.q; }},
    {"Pin", [](const RunSettings& s) { return s.constants.Pin; }},
    {"Vstart", [](const RunSettings& s) { return s.sweep.start; }},
    {"Vend", [](const RunSettings& s) { return s.sweep.end; }},
    {"Vstep", [](const RunSettings& s) { return s.sweep.step; }},
}};

constexpr std::string_view kSolverName = "solver";
constexpr std::string_view kModelName = "model";

// An index past record.inputs reads as unread, so a shorter inputs vector leaves the later fields
// empty or null.
std::optional<double> InputOf(const RunRecord& record, std::size_t i) {
  return i < record.inputs.size() ? record.inputs[i] : std::nullopt;
}

}  // namespace

RecordJson JsonNumber(double x) {
  return Number(x);
}

void AddResultsJson(RecordJson& object, const std::optional<ResultValues>& values,
                    const std::optional<ResultTexts>& texts) {
  for (const ResultColumn& r : kResultColumns) {
    // operator[] adds the key at the end, so the results keep kResultColumns' order.
    Json& result = object[std::string(r.name)];
    if (!values || !texts) {
      result = nullptr;
      continue;
    }
    // Pointers to members pick each column's field, so one loop serves all seven results.
    result["value"] = Number((*values).*r.value);
    result["text"] = (*texts).*r.text;
    result["unit"] = r.unit;
  }
}

RecordJson SettingsJson(const RunSettings& settings) {
  Json j = Json::object();
  // A RunInputs is filled from the settings so that each setting parameter's get can read n, T
  // and, for the double-diode model, Jo2 and n2.
  RunInputs inputs;
  inputs.constants = settings.constants;
  inputs.secondDiode = settings.secondDiode;
  for (const StudyParameter& p : StudyParameters(settings.model)) {
    if (p.setting) j[std::string(p.name)] = Number(p.get(inputs));
  }
  for (const SettingColumn& s : kSettings) j[std::string(s.name)] = Number(s.get(settings));
  // A run on the stepping search and the single-diode model writes neither a solver key nor a
  // model key.
  if (settings.solver != Solver::Stepping)
    j[std::string(kSolverName)] = std::string(SolverName(settings.solver));
  if (settings.model != DiodeModel::Single)
    j[std::string(kModelName)] = std::string(ModelName(settings.model));
  return j;
}

std::string JsonText(const RecordJson& object) {
  std::string text;
  Dump(text, object);
  return text;
}

std::vector<std::string> CsvCarriedNames(const RecordLayout& layout) {
  std::vector<std::string> own;
  // own must hold exactly the names that CsvHeader writes before the carried columns, under the
  // same conditions.
  if (layout.study) own.emplace_back("name");
  for (const StudyParameter& p : StudyParameters(layout.model)) {
    if (!p.setting) own.emplace_back(p.name);
  }
  if (layout.settings) {
    for (const StudyParameter& p : StudyParameters(layout.model)) {
      if (p.setting) own.emplace_back(p.name);
    }
    for (const SettingColumn& s : kSettings) own.emplace_back(s.name);
    if (layout.solver) own.emplace_back(kSolverName);
  }
  for (const ResultColumn& r : kResultColumns) own.emplace_back(r.name);
  own.emplace_back("error");

  // A table reader compares names without their blanks, as ParameterTable does.
  const auto trimmed = [](const std::string& name) {
    const std::size_t first = name.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return name.substr(first, name.find_last_not_of(" \t") - first + 1);
  };
  // taken also holds every carried name, so a new name never clashes with a later column: carried
  // Isc and Isc.1 make the first one Isc.2, while Isc.1 stays.
  std::vector<std::string> taken = own;
  for (const std::string& name : layout.carriedNames) taken.push_back(trimmed(name));
  const auto isTaken = [&taken](const std::string& name) {
    return std::find(taken.begin(), taken.end(), name) != taken.end();
  };
  std::vector<std::string> names;
  for (const std::string& name : layout.carriedNames) {
    const std::string bare = trimmed(name);
    if (std::find(own.begin(), own.end(), bare) == own.end()) {
      names.push_back(name);
      continue;
    }
    std::string renamed;
    for (std::size_t n = 1; renamed.empty() || isTaken(renamed); ++n) {
      renamed = bare + "." + std::to_string(n);
    }
    // Recording each new name lets two carried Isc columns become Isc.1 and Isc.2.
    taken.push_back(renamed);
    names.push_back(renamed);
  }
  return names;
}

std::string CsvHeader(const RecordLayout& layout) {
  std::string line;
  // The header's own names need no quoting; only the carried names go through AppendCsvField.
  if (layout.study) line += "name,";
  for (const StudyParameter& p : StudyParameters(layout.model)) {
    if (!p.setting) line.append(p.name).append(",");
  }
  if (layout.settings) {
    for (const StudyParameter& p : StudyParameters(layout.model)) {
      if (p.setting) line.append(p.name).append(",");
    }
    for (const SettingColumn& s : kSettings) line.append(s.name).append(",");
    if (layout.solver) line.append(kSolverName).append(",");
  }
  for (const ResultColumn& r : kResultColumns) line.append(r.name).append(",");
  line += "error";
  for (const std::string& name : CsvCarriedNames(layout)) {
    line += ',';
    AppendCsvField(line, name);
  }
  line += '\n';
  return line;
}

// Each field is followed by a comma up to error, which comes before the carried fields, so the row
// matches CsvHeader column for column.
void AppendCsvRow(std::string& text, const RunRecord& record, const RecordLayout& layout) {
  if (layout.study) {
    AppendCsvField(text, record.name);
    text += ',';
  }
  const auto parameters = StudyParameters(layout.model);
  const auto appendInputs = [&](bool settings) {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      if (parameters[i].setting != settings) continue;
      // An unread input leaves an empty field between its commas.
      if (const std::optional<double> input = InputOf(record, i)) text += FormatRoundTrip(*input);
      text += ',';
    }
  };
  appendInputs(false);
  if (layout.settings) {
    appendInputs(true);
    for (const SettingColumn& s : kSettings) text += FormatRoundTrip(s.get(record.settings)) + ',';
    if (layout.solver) {
      if (!record.solverUnread) text += SolverName(record.settings.solver);
      text += ',';
    }
  }
  for (const ResultColumn& r : kResultColumns) {
    // Without figures, all seven result fields stay empty.
    if (record.values) text += FormatRoundTrip((*record.values).*r.value);
    text += ',';
  }
  AppendCsvField(text, record.error);
  // A broken row has no fields to carry, yet keeps the header's number of columns.
  for (std::size_t i = 0; i < layout.carriedNames.size(); ++i) {
    text += ',';
    if (i < record.carried.size()) AppendCsvField(text, record.carried[i]);
  }
  text += '\n';
}

std::string JsonLine(const RunRecord& record, const RecordLayout& layout) {
  Json j = Json::object();
  // The name and the carried columns appear only in a study row.
  if (layout.study) j["name"] = record.name;
  const auto parameters = StudyParameters(layout.model);
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i].setting) continue;
    const std::optional<double> input = InputOf(record, i);
    j[std::string(parameters[i].name)] = input ? Number(*input) : Json(nullptr);
  }
  if (layout.settings) {
    // The assignment returns j["settings"] itself, so settings refers into j.
    Json& settings = j["settings"] = Json::object();
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      if (!parameters[i].setting) continue;
      const std::optional<double> input = InputOf(record, i);
      settings[std::string(parameters[i].name)] = input ? Number(*input) : Json(nullptr);
    }
    for (const SettingColumn& s : kSettings) {
      settings[std::string(s.name)] = Number(s.get(record.settings));
    }
    if (layout.solver) {
      settings[std::string(kSolverName)] =
          record.solverUnread ? Json(nullptr)
                              : Json(std::string(SolverName(record.settings.solver)));
    }
    // The model comes from the layout, not from the record, so every row names the same one.
    if (layout.model != DiodeModel::Single)
      settings[std::string(kModelName)] = std::string(ModelName(layout.model));
  }
  AddResultsJson(j, record.values, record.texts);
  // An empty message means no error and becomes null.
  j["error"] = record.error.empty() ? Json(nullptr) : Json(record.error);
  if (record.errorVoltage) j["errorVoltage"] = Number(*record.errorVoltage);
  if (layout.study) {
    Json& columns = j["columns"] = Json::object();
    for (std::size_t i = 0; i < layout.carriedNames.size(); ++i) {
      // The keys are the table's own names, not the ones the CSV header renames; a record with
      // fewer fields than names gets null for the rest.
      columns[layout.carriedNames[i]] =
          i < record.carried.size() ? Json(record.carried[i]) : Json(nullptr);
    }
  }
  std::string text;
  // Dump, not j.dump, so that numbers take FormatRoundTrip's shortest form, as in JsonText.
  Dump(text, j);
  text += '\n';
  return text;
}

}  // namespace solar
