#pragma once
// What one run of the batch command leaves for a script: its inputs, its seven results and
// its error, written as a CSV row or a JSON object. Numbers are written in their shortest
// round-trip form with "." whatever the locale, so that a reader gets the exact doubles.

#include <optional>
#include <string>
#include <vector>

#include "core/run_settings.h"
#include "measure/result_texts.h"
#include "measure/result_values.h"

namespace solar {

struct RunRecord {
  std::string name;  ///< a study's set name; empty for none
  /// One per StudyParameters(), in that order; empty where the run did not read it (it or
  /// an earlier text was not a number).
  std::vector<std::optional<double>> inputs;
  std::optional<ResultValues> values;  ///< once the figures were computed
  std::optional<ResultTexts> texts;    ///< the same, as the result fields show them
  std::string error;                   ///< the message of the error that ended the run
  std::optional<double> errorVoltage;  ///< [V], where the error names a voltage
  std::vector<std::string> carried;    ///< a table's other fields, unchanged
  /// k, q, Pin, the sweep and the solver the run used; its n and T are among the inputs.
  RunSettings settings;
  /// The set's own solver field was not read (the row broke off before it): the record
  /// leaves the solver empty, as it leaves unread inputs.
  bool solverUnread = false;
};

/// Which form of the record: one run alone, or a row of a study (with the set's name in
/// front and the table's other columns behind).
struct RecordLayout {
  bool study = false;
  /// Whether the record names the model's settings: the columns n, T, k, q, Pin, Vstart,
  /// Vend and Vstep after the five inputs, or a "settings" object in JSON. Left out where
  /// every run uses the defaults, so that such output stays as it always was.
  bool settings = false;
  /// Whether the record names the solver, after the settings: "solver" in CSV and in the
  /// settings object. Only where some run may use the exact solver, so that output of the
  /// stepping search stays as it always was.
  bool solver = false;
  /// The model whose parameters the record names: the double-diode model's adds Jo2 and n2
  /// after n and T among the settings, and "model" in the settings object.
  DiodeModel model = DiodeModel::Single;
  std::vector<std::string> carriedNames;
};

/// The CSV header line, LF-ended: [name,] S,Jo,Jph,Rs,Rsh, [the settings, [solver,]]
/// Isc,Voc,Pmax,FF, Eta,Roc,Rsc, error[, the carried columns as CsvCarriedNames names them].
std::string CsvHeader(const RecordLayout& layout);

/// The carried columns' names in a CSV header. A name that is one of the header's own
/// columns (Isc, error, k where the settings are written, ...), blanks around it aside, is
/// written as NAME.1, or NAME.2 and so on, the first that no other column has; so that no
/// header names a column twice and the output reads back as a table. Other names stay as
/// the table has them. JSON keeps the table's names, under "columns".
std::vector<std::string> CsvCarriedNames(const RecordLayout& layout);

/// The record as one CSV line, LF-ended; empty fields where a value is missing.
void AppendCsvRow(std::string& text, const RunRecord& record, const RecordLayout& layout);

/// The record as one JSON object on one line, LF-ended: the inputs as numbers (null where
/// not read), each result as {"value", "text", "unit"} (null before the figures), "error"
/// as the message or null, "errorVoltage" where the error names a voltage; a study row
/// adds "name" in front and "columns" with the carried fields.
std::string JsonLine(const RunRecord& record, const RecordLayout& layout);

}  // namespace solar
