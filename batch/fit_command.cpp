#include "batch/fit_command.h"

#include <fpu_control.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_command.h"
#include "batch/batch_options.h"
#include "batch/double_diode_report.h"
#include "batch/fit_one_file.h"
#include "batch/fit_record.h"
#include "batch/output_file.h"
#include "batch/set_measurement.h"
#include "core/math_error_report.h"
#include "curve/file_read_buffer.h"
#include "curve/fitted_cell.h"
#include "curve/measured_curve_reader.h"
#include "fit/cell_fit.h"
#include "measure/measurement_listing.h"
#include "measure/number_text.h"

namespace solar {
namespace {

void Write(std::ostream& out, RecordFormat format, bool text, const FitRecord& record, bool first,
           bool choosing) {
  if (text) {
    if (!first) out << '\n';
    out << FitReport(record);
    if (record.doubleFit) out << DoubleDiodeReport(*record.doubleFit, choosing);
  } else if (format == RecordFormat::Csv) {
    std::string row;
    AppendFitCsvRow(row, record);
    out << row;
  } else {
    out << (record.doubleFit ? WithDoubleDiodeJson(FitJsonLine(record), *record.doubleFit, choosing)
                             : FitJsonLine(record));
  }
  out.flush();
}

}  // namespace

int RunFitCommand(const BatchOptions& options, const BatchStreams& s) {
  FitJob job;
  job.read = options.curve;
  // A listing file holds the locale's separator, as the window and the one run write it.
  job.read.listingSeparator = DecimalSeparator();
  job.fit.S = options.area.value_or(1.0);
  job.fit.constants = options.settings.constants;
  job.fit.fixedN = options.fixedN;
  job.fit.loss = options.loss;
  job.fit.cells = options.cells;
  job.base = options.settings;
  // The fitted single-diode cell is run as always; the double-diode fit is reported beside it.
  job.base.model = DiodeModel::Single;
  if (options.settings.model == DiodeModel::Double) job.secondDiode = options.secondDiodeFit;
  job.sweepGiven = options.settings.sweep != SweepRange{};
  job.in = &s.in;
  // Through its descriptor, as --table - reads it, so that a read error is told with its
  // reason: the library's standard input takes one for the end of the text.
  std::optional<FileReadBuffer> standardInput;
  if (&s.in == &std::cin) job.standardInput = &standardInput.emplace(STDIN_FILENO);
  job.keepListing = options.listing.has_value();

  const std::vector<std::string>& files = options.texts;
  const bool text = !options.format.has_value();
  const RecordFormat format = options.format.value_or(RecordFormat::Csv);
  if (!text && format == RecordFormat::Csv) s.out << FitCsvHeader();

  std::vector<std::optional<FileOutcome>> done(files.size());
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t taken = 0;

  // Every thread computes with the floating-point control word of the one that starts the
  // fits, so that N threads give one thread's bits.
  fpu_control_t control;
  _FPU_GETCW(control);
  const auto work = [&] {
    _FPU_SETCW(control);
    for (;;) {
      std::size_t i;
      {
        std::lock_guard lock(mutex);
        if (taken >= files.size()) return;
        i = taken++;
      }
      FileOutcome outcome = FitOneFile(files[i], job);
      std::lock_guard lock(mutex);
      done[i] = std::move(outcome);
      finished.notify_all();
    }
  };
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t jobs = std::min<std::size_t>(options.jobs.value_or(hardware),
                                                 std::max<std::size_t>(files.size(), 1));
  std::vector<std::jthread> threads;
  threads.reserve(jobs);
  for (std::size_t t = 0; t < jobs; ++t) threads.emplace_back(work);

  bool failed = false;
  std::string listing = std::string(kListingHeader) + "\r\n";
  bool listed = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    FileOutcome outcome;
    {
      std::unique_lock lock(mutex);
      finished.wait(lock, [&] { return done[i].has_value(); });
      outcome = std::move(*done[i]);
      done[i].reset();
    }
    failed = failed || !outcome.record.error.empty();
    Write(s.out, format, text, outcome.record, i == 0, options.modelAuto);
    if (outcome.listing) {
      listing += outcome.listing->Text();
      listed = true;
    }
  }
  threads.clear();  // joins

  if (options.listing && listed) {
    try {
      WriteOutputFile(*options.listing, listing, &s.out);
    } catch (const std::exception& e) {
      s.err << MessageWithReason(e) << '\n';
      failed = true;
    }
  }
  return failed ? kBatchRunError : kBatchSuccess;
}

}  // namespace solar
