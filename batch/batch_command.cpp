#include "batch/batch_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>

#include "batch/batch_options.h"
#include "batch/checked_output.h"
#include "batch/compare_command.h"
#include "batch/directory_lock.h"
#include "batch/earlier_set_files.h"
#include "batch/fit_command.h"
#include "batch/interrupt_request.h"
#include "batch/output_file.h"
#include "batch/parameter_table.h"
#include "batch/parameter_vary.h"
#include "batch/set_measurement.h"
#include "batch/study_progress.h"
#include "batch/study_runner.h"
#include "batch/usage_error.h"
#include "core/setting_error.h"
#include "curve/file_read_buffer.h"
#include "measure/measure_errors.h"
#include "measure/measurement_listing.h"
#include "measure/number_text.h"
#include "measure/result_sink.h"

namespace solar {
namespace {

constexpr std::string_view kCommandName = "solar-iv-measure";

/// Writes the results as they would appear in the window's result fields, in field order.
class StreamResultSink final : public ResultSink {
 public:
  explicit StreamResultSink(std::ostream& out) : out_(out) {}

  void ShowResults(const ResultTexts& texts) override {
    Line("Isc", texts.Isc, "mA");
    Line("Voc", texts.Voc, "V");
    Line("Pmax", texts.Pmax, "W");
    Line("FF", texts.FF, "");
    Line("Eta", texts.Eta, "%");
    Line("Roc", texts.Roc, "Ω");
    Line("Rsc", texts.Rsc, "Ω");
    out_.flush();
  }

 private:
  void Line(std::string_view name, const std::string& text, std::string_view unit) {
    out_ << name << ' ' << text;
    if (!unit.empty()) out_ << ' ' << unit;
    out_ << '\n';
  }

  std::ostream& out_;
};

int ReportUsageError(std::ostream& err, const std::string& problem) {
  err << kCommandName << ": " << problem << '\n'
      << BatchUsage() << "Try 'solar-iv-measure --help' for more information.\n";
  return kBatchUsageError;
}

StudySet TextsOfOneRun(const BatchOptions& options) {
  StudySet set;
  set.texts.assign(options.texts.begin(), options.texts.end());
  return set;
}

int RunOnce(const BatchOptions& options, const BatchStreams& s) {
  // The texts keep the window's rule: the locale's decimal separator.
  SetMeasurement measurement(DecimalSeparator(), options.settings);
  SetFiles files;
  files.listing = options.listing.value_or(kListingFileName);
  files.points = options.points;
  const bool pointsToOut = options.points == "-";
  std::vector<NamedFile> outputs{{options.listing ? "--listing '" + *files.listing + "'"
                                                  : "the listing file '" + *files.listing + "'",
                                  *files.listing}};
  if (options.points && !pointsToOut)
    outputs.push_back({"--points '" + *options.points + "'", *options.points});
  try {
    CheckSeparateFiles(outputs);
  } catch (const UsageError& e) {
    return ReportUsageError(s.err, e.what());
  }
  files.save = [&s](const std::string& name, std::string_view bytes) {
    WriteOutputFile(name, bytes, &s.out);
  };

  StreamResultSink textResults(s.out);
  const bool text = !options.format && !pointsToOut;
  std::string pointsText;
  const RunRecord record = measurement.Measure(TextsOfOneRun(options), files,
                                               text ? &textResults : nullptr, &pointsText);

  if (pointsToOut) {
    s.out << pointsText;
  } else if (options.format == RecordFormat::Csv) {
    RecordLayout layout;
    layout.settings = !options.settings.IsDefault();
    layout.solver = options.settings.solver != Solver::Stepping;
    layout.model = options.settings.model;
    std::string csv = CsvHeader(layout);
    AppendCsvRow(csv, record, layout);
    s.out << csv;
  } else if (options.format == RecordFormat::Json) {
    RecordLayout layout;
    layout.settings = !options.settings.IsDefault();
    layout.solver = options.settings.solver != Solver::Stepping;
    layout.model = options.settings.model;
    s.out << JsonLine(record, layout);
  }
  s.out.flush();
  if (record.error.empty()) return kBatchSuccess;
  s.err << record.error << '\n';
  return kBatchRunError;
}

/// Makes a directory for per-set files, with its parents; false with a message when it
/// cannot be made.
bool PrepareDirectory(const std::optional<std::string>& directory, std::ostream& err) {
  if (!directory) return true;
  std::error_code error;
  std::filesystem::create_directories(*directory, error);
  if (!error && std::filesystem::is_directory(*directory, error)) return true;
  err << kCommandName << ": cannot make the directory '" << *directory << "'"
      << (error ? ": " + error.message() : std::string()) << '\n';
  return false;
}

/// A named table opened for reading, or standard input, read through its descriptor.
struct TableInput {
  /// Raises UsageError, with the system's reason, for a table that cannot be opened and for
  /// a directory.
  explicit TableInput(const std::string& name)
      : fd(open(name.c_str(), O_RDONLY | O_CLOEXEC)), owned(true), openError(errno) {
    if (fd < 0) {
      throw UsageError("--table: cannot read '" + name +
                       "': " + std::generic_category().message(openError));
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      close(fd);
      throw UsageError("--table: '" + name + "' is a directory, not a table");
    }
    if (S_ISREG(st.st_mode)) size = static_cast<std::size_t>(st.st_size);
  }
  explicit TableInput(int descriptor) : fd(descriptor), owned(false) {}
  ~TableInput() {
    if (owned) close(fd);
  }
  TableInput(const TableInput&) = delete;
  TableInput& operator=(const TableInput&) = delete;

  int fd;
  bool owned;
  int openError = 0;                ///< errno of the open, taken before anything else can change it
  std::optional<std::size_t> size;  ///< of a plain file [bytes]
  FileReadBuffer buffer{fd};
  std::istream stream{&buffer};
};

/// Whether the study of the table `name` writes a set file named `entry` with `extension`:
/// a table in a plain file is read once more for its names; for one on standard input,
/// which can be read only once, any such name may be written.
bool TableWrites(const std::string& name, std::string_view entry, const std::string& extension) {
  if (name == "-") return true;
  try {
    TableInput again(name);
    if (!again.size) return true;  // a pipe or device: read once, by the study
    ParameterTable table(again.stream, again.size, &again.buffer);
    StudySet set;
    while (table.Next(set)) {
      if (SetFileEntry(set.index, set.name, extension.c_str()) == entry) return true;
    }
    return false;
  } catch (const std::exception&) {
    return true;
  }
}

std::string TableReadProblem(const std::string& table, const std::system_error& e) {
  return std::string(kCommandName) + ": --table " + table +
         ": the table could not be read: " + e.code().message();
}

int RunStudyCommand(const BatchOptions& options, const BatchStreams& s) {
  StudyOptions study;
  study.format = options.format.value_or(RecordFormat::Csv);
  study.layout.study = true;
  study.listingDir = options.listingDir;
  study.pointsDir = options.pointsDir;
  study.jobs = options.jobs.value_or(std::max(1u, std::thread::hardware_concurrency()));
  // A table is CSV: its numbers have ".", whatever the locale.
  study.separator = '.';
  study.settings = options.settings;
  study.layout.settings = !options.settings.IsDefault();
  study.layout.solver = options.settings.solver != Solver::Stepping;
  study.layout.model = options.settings.model;

  std::optional<ParameterTable> table;
  std::optional<ParameterVary> vary;
  std::optional<TableInput> tableInput;
  try {
    if (options.table) {
      std::istream* in = &s.in;
      std::optional<std::size_t> size;
      const FileReadBuffer* source = nullptr;
      if (*options.table != "-") {
        tableInput.emplace(*options.table);
        in = &tableInput->stream;
        size = tableInput->size;
      } else if (&s.in == &std::cin) {
        // Through its descriptor, so that a read error is told with its reason: the
        // library's standard input takes one for the end of the text.
        tableInput.emplace(STDIN_FILENO);
        in = &tableInput->stream;
      }
      try {
        if (tableInput) source = &tableInput->buffer;
        table.emplace(*in, size, source, options.settings.model);
      } catch (const UsageError& e) {
        throw UsageError("--table " + *options.table + ": " + e.what());
      } catch (const std::system_error& e) {
        s.err << TableReadProblem(*options.table, e) << '\n';
        return kBatchRunError;
      }
      study.layout.carriedNames = table->CarriedNames();
      study.layout.settings = study.layout.settings || table->SetsSettings();
      study.layout.solver = study.layout.solver || table->SetsSolver();
    } else {
      std::vector<ParameterSteps> steps;
      for (const std::string& v : options.vary) {
        steps.push_back(ParseParameterSteps(v, options.settings.model));
        study.layout.settings = study.layout.settings || steps.back().parameter->setting;
      }
      // The base set: the five texts as one run reads them, with the locale's separator,
      // and the command's settings.
      RunInputs inputs;
      inputs.constants = options.settings.constants;
      inputs.secondDiode = options.settings.secondDiode;
      const auto parameters = StudyParameters(options.settings.model);
      for (std::size_t i = 0, text = 0; i < parameters.size(); ++i) {
        if (!parameters[i].setting) parameters[i].set(inputs, ParseReal(options.texts.at(text++)));
      }
      vary.emplace(inputs, std::move(steps));
    }
  } catch (const UsageError& e) {
    return ReportUsageError(s.err, e.what());
  } catch (const std::exception& e) {
    // A base text that is not a number fails as one run with it would.
    s.err << e.what() << '\n';
    return kBatchRunError;
  }
  try {
    for (const auto& [directory, option, extension] :
         {std::tuple{options.listingDir, "--listing-dir", ".txt"},
          std::tuple{options.pointsDir, "--points-dir", ".csv"}}) {
      if (!directory) continue;
      const NamedFile named{std::string(option) + " '" + *directory + "'", *directory};
      if (options.table) CheckTableOutsideSetFiles(*options.table, named, extension);
      // Only a name the study writes would take standard output's file away.
      const std::string ext = extension;
      const auto written = [&](std::string_view entry) {
        if (vary) {
          for (std::size_t i = 0; i < vary->Count(); ++i) {
            if (SetFileEntry(i, "", ext.c_str()) == entry) return true;
          }
          return false;
        }
        return TableWrites(*options.table, entry, ext);
      };
      CheckOutputOutsideSetFiles(named, extension, written);
    }
  } catch (const UsageError& e) {
    return ReportUsageError(s.err, e.what());
  }
  // A study that the lock refuses leaves nothing behind, not even the directories it made.
  std::vector<std::filesystem::path> made;
  for (const auto& directory : {options.listingDir, options.pointsDir}) {
    if (!directory) continue;
    std::error_code error;
    for (std::filesystem::path p = std::filesystem::absolute(*directory, error).lexically_normal();
         !error && !p.empty() && !std::filesystem::exists(p, error) && p != p.parent_path();
         p = p.parent_path()) {
      if (p.filename().empty()) continue;
      made.push_back(p);
    }
  }
  const auto removeMade = [&made] {
    // Deepest first; a directory that holds anything (another study's) stays.
    std::sort(made.begin(), made.end(),
              [](const auto& a, const auto& b) { return a.native().size() > b.native().size(); });
    for (const auto& directory : made) rmdir(directory.c_str());
  };
  if (!PrepareDirectory(options.listingDir, s.err) || !PrepareDirectory(options.pointsDir, s.err)) {
    return kBatchRunError;
  }
  std::optional<DirectoryLock> lock;
  try {
    std::vector<NamedFile> directories;
    if (options.listingDir) {
      directories.push_back({"--listing-dir '" + *options.listingDir + "'", *options.listingDir});
    }
    if (options.pointsDir) {
      directories.push_back({"--points-dir '" + *options.pointsDir + "'", *options.pointsDir});
    }
    lock.emplace(directories, options.wait);
  } catch (const DirectoryLockError& e) {
    removeMade();
    s.err << kCommandName << ": " << e.what() << '\n';
    return kBatchRunError;
  }
  try {
    // The study owns its directories from here on: an earlier study's files go aside.
    std::vector<SetFileDirectory> owned;
    if (options.listingDir) {
      owned.push_back(
          {{"--listing-dir '" + *options.listingDir + "'", *options.listingDir}, {".txt"}});
    }
    if (options.pointsDir) {
      owned.push_back(
          {{"--points-dir '" + *options.pointsDir + "'", *options.pointsDir}, {".csv"}});
    }
    MoveEarlierSetFiles(owned);
  } catch (const DirectoryLockError& e) {
    s.err << kCommandName << ": " << e.what() << '\n';
    return kBatchRunError;
  }

  std::optional<StudyProgress> progress;
  if (s.errIsTerminal && !options.quiet) progress.emplace(s.err, s.outIsTerminal);
  std::optional<InterruptRequest> interrupt;
  if (s.catchInterrupt) interrupt.emplace();

  StudySource& source = table ? static_cast<StudySource&>(*table) : *vary;
  StudyOutcome outcome;
  try {
    outcome = RunStudy(source, study, s.out, &s.err, progress ? &*progress : nullptr,
                       interrupt ? &interrupt->Requested() : nullptr);
  } catch (const EFCreateError& e) {
    // A directory made a moment ago that cannot be opened now.
    s.err << kCommandName << ": " << MessageWithReason(e) << '\n';
    return kBatchRunError;
  }
  if (outcome.sourceError) {
    try {
      std::rethrow_exception(outcome.sourceError);
    } catch (const std::system_error& e) {
      s.err << TableReadProblem(*options.table, e) << '\n';
    } catch (const std::exception& e) {
      s.err << kCommandName << ": --table " << *options.table << ": " << e.what() << '\n';
    }
    return kBatchRunError;
  }
  if (outcome.interrupted) {
    s.err << kCommandName << ": stopped after " << outcome.written << " complete rows\n";
    return kBatchInterrupted;
  }
  return outcome.failed > 0 ? kBatchRunError : kBatchSuccess;
}

/// `writeFailure` is set to the status that a failed write to standard output gives.
int RunCommandLine(int argc, const char* const* argv, const BatchStreams& streams,
                   int& writeFailure) {
  BatchOptions options;
  try {
    options = ParseBatchOptions(argc, argv);
  } catch (const UsageError& e) {
    return ReportUsageError(streams.err, e.what());
  }
  // Settings are checked before any run starts: a bad one is the command line's fault.
  try {
    // A fit's double-diode model is the fit's, not a run's: its runs are single-diode ones.
    RunSettings checked = options.settings;
    if (options.fit) checked.model = DiodeModel::Single;
    CheckRunSettings(checked);
  } catch (const ESettingError& e) {
    if (options.action == BatchOptions::Action::Run) return ReportUsageError(streams.err, e.what());
  }
  if (options.action != BatchOptions::Action::Run) {
    streams.out << options.helpText;
    streams.out.flush();
    return kBatchSuccess;
  }
  if (options.compare) {
    // As cmp and diff: 1 says the files differ, so trouble of any kind is 2.
    writeFailure = kCompareTrouble;
    try {
      return RunCompareCommand(options, streams);
    } catch (const UsageError& e) {
      return ReportUsageError(streams.err, e.what());
    }
  }
  if (options.fit) {
    try {
      CheckInputsReadOnce("--fit", options.texts);
    } catch (const UsageError& e) {
      return ReportUsageError(streams.err, e.what());
    }
    // The curves are read before the listing is saved; saved over one, it would be lost.
    if (options.listing) {
      std::vector<NamedFile> curves;
      for (const std::string& curve : options.texts) {
        if (curve != "-") curves.push_back({"the curve '" + curve + "'", curve});
      }
      try {
        CheckSeparateFiles({{"--listing '" + *options.listing + "'", *options.listing}}, curves);
      } catch (const UsageError& e) {
        return ReportUsageError(streams.err, e.what());
      }
    }
    return RunFitCommand(options, streams);
  }
  return options.IsStudy() ? RunStudyCommand(options, streams) : RunOnce(options, streams);
}

}  // namespace

int RunBatchCommand(int argc, const char* const* argv, const BatchStreams& streams) {
  CheckedOutput out(streams.out);
  int writeFailure = kBatchRunError;
  const int status =
      RunCommandLine(argc, argv,
                     BatchStreams{streams.in, out, streams.err, streams.errIsTerminal,
                                  streams.outIsTerminal, streams.catchInterrupt},
                     writeFailure);
  out.flush();
  if (!out.Failed()) return status;
  // The reader has gone: what it did not read does not matter to it, nor a word about it.
  if (out.Error() == EPIPE) return kBatchBrokenPipe;
  streams.err << kCommandName << ": " << out.Problem() << '\n';
  return writeFailure;
}

int RunBatchCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return RunBatchCommand(argc, argv, BatchStreams{std::cin, out, err});
}

}  // namespace solar
