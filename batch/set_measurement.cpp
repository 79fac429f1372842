#include "batch/set_measurement.h"

#include <exception>

#include "batch/points_file.h"
#include "core/error.h"
#include "core/no_operating_point.h"
#include "measure/atomic_file.h"
#include "measure/measure_errors.h"
#include "measure/measurement_listing.h"
#include "measure/measurement_run.h"
#include "measure/number_text.h"
#include "measure/result_sink.h"
#include "measure/solver_name.h"

namespace solar {
namespace {

/// Passes the texts on and keeps the fact that the figures were made.
class RecordingSink final : public ResultSink {
 public:
  explicit RecordingSink(ResultSink* next) : next_(next) {}
  void ShowResults(const ResultTexts& texts) override {
    shown = texts;
    if (next_ != nullptr) next_->ShowResults(texts);
  }
  std::optional<ResultTexts> shown;

 private:
  ResultSink* next_;
};

std::string WhereInTable(const StudySet& set, std::string_view column) {
  if (set.line == 0) return {};
  std::string where = "line " + std::to_string(set.line);
  if (!column.empty()) where.append(", column ").append(column);
  return where + ": ";
}

/// A field without the blanks around it, as a table's names are compared.
std::string TrimmedBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string MessageWithReason(const std::exception& error) {
  std::string message = error.what();
  const auto* file = dynamic_cast<const FileErrorReason*>(&error);
  if (file != nullptr && file->SystemError() != 0) message.append(": ").append(file->Reason());
  return message;
}

RunRecord SetMeasurement::Measure(const StudySet& set, const SetFiles& files, ResultSink* results,
                                  std::string* pointsText) {
  RunRecord record;
  record.name = set.name;
  record.carried = set.carried;
  // Every row names the settings it runs with, an error row as a complete one: the
  // command's, and a set's own n and T once they are read.
  record.settings = settings_;
  const auto parameters = StudyParameters(settings_.model);
  record.inputs.resize(parameters.size());
  RunInputs inputs;
  inputs.constants = settings_.constants;
  inputs.secondDiode = settings_.secondDiode;
  const auto hasOwnText = [&set](std::size_t i) { return i < set.texts.size() && set.texts[i]; };
  if (!set.values) {
    // A setting without a text of its own (n and T of a table without their columns) is
    // the command's, whatever becomes of the row's texts.
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      if (parameters[i].setting && !hasOwnText(i)) record.inputs[i] = parameters[i].get(inputs);
    }
  }
  // A solver field of the set's own is read after its numbers, as n and T are; until then
  // the record leaves it empty.
  record.solverUnread = set.solver.has_value();
  if (!set.problem.empty()) {
    record.error = set.problem;
    return record;
  }

  // Read in the window's field order; the first text that is not a number ends the run
  // and leaves the later ones unread, as the measure button does.
  if (set.values) {
    inputs = *set.values;
    for (std::size_t i = 0; i < parameters.size(); ++i)
      record.inputs[i] = parameters[i].get(inputs);
  } else {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      if (!hasOwnText(i)) continue;
      try {
        const double value = ParseReal(*set.texts[i], separator_);
        parameters[i].set(inputs, value);
        record.inputs[i] = value;
      } catch (const Error& e) {
        record.error = WhereInTable(set, parameters[i].name) + e.what();
        return record;
      }
    }
  }

  record.settings.constants.n = inputs.constants.n;
  record.settings.constants.T = inputs.constants.T;
  record.settings.secondDiode = inputs.secondDiode;
  if (set.solver) {
    const std::string field = TrimmedBlanks(*set.solver);
    if (!field.empty()) {
      const std::optional<Solver> solver = SolverNamed(field);
      if (!solver) {
        record.error = WhereInTable(set, "solver") + "'" + WithNulShown(field) +
                       "' is neither exact nor stepping";
        return record;
      }
      record.settings.solver = *solver;
    }
    record.solverUnread = false;
  }
  RecordingSink sink(results);
  bool listingSaved = false;  // into the listing directory
  try {
    std::optional<MeasurementListing> listing;
    std::optional<MeasurementRun> run;
    if (files.listing) {
      listing.emplace();
      // A directory's entry, or a file with a save of its own, is saved below, where the run
      // would have saved it: after the results, and only for a run that got that far.
      const bool savedHere = files.listingDirectory != nullptr || files.save;
      run.emplace(*listing, nullptr, &sink, savedHere ? std::nullopt : files.listing);
    } else {
      run.emplace(nullptr, &sink);
    }
    if (files.points) run->StoreListedPoints(&points_);
    // A set's own n or T may break its rule: an error row, before anything is run.
    run->SetSettings(record.settings);
    try {
      run->Execute(inputs.cell);
      if (files.listingDirectory != nullptr) {
        files.listingDirectory->Save(*files.listing, listing->Text());
        listingSaved = true;
      } else if (listing && files.save) {
        files.save(*files.listing, listing->Text());
      }
    } catch (...) {
      if (sink.shown) {
        record.values = ResultValuesOf(run->Figures());
        record.texts = sink.shown;
      }
      throw;
    }
    record.values = ResultValuesOf(run->Figures());
    record.texts = sink.shown;
  } catch (const ENoOperatingPoint& e) {
    record.error = WhereInTable(set, {}) + e.what();
    record.errorVoltage = e.Voltage();
  } catch (const std::exception& e) {
    record.error = WhereInTable(set, {}) + MessageWithReason(e);
  }

  // A set that failed writes no file, and takes back the one it wrote.
  if (files.points && record.values && record.error.empty()) {
    try {
      std::string text = PointsCsv(points_, record.settings);
      if (*files.points == "-" && pointsText != nullptr) {
        *pointsText = std::move(text);
      } else if (files.pointsDirectory != nullptr) {
        files.pointsDirectory->Save(*files.points, text);
      } else if (files.save) {
        files.save(*files.points, text);
      } else {
        SaveFileAtomically(*files.points, text);
      }
    } catch (const std::exception& e) {
      // The first error of the run is the one its record names.
      if (record.error.empty()) record.error = WhereInTable(set, {}) + MessageWithReason(e);
    }
  }
  if (listingSaved && !record.error.empty()) files.listingDirectory->Remove(*files.listing);
  return record;
}

}  // namespace solar
