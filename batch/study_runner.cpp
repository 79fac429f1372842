#include "batch/study_runner.h"

#include <fpu_control.h>

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "batch/set_measurement.h"
#include "batch/study_progress.h"
#include "batch/study_source.h"
#include "core/math_error_report.h"
#include "measure/atomic_file.h"

namespace solar {
namespace {

// How many rows, per thread, may be done and waiting for an earlier one: enough that a
// slow set does not stall the other threads, few enough that memory stays small.
constexpr std::size_t kWaitingRowsPerJob = 8;

constexpr auto kProgressInterval = std::chrono::milliseconds(200);

std::string SafeName(const std::string& name) {
  std::string safe;
  for (const char c : name) {
    if (safe.size() >= 64) break;
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    safe += plain ? c : '_';
  }
  return safe;
}

/// Keeps a run's math-error report for the writer, who shows it beside the run's row: from
/// a worker thread it would cut into the progress line and into other runs' reports.
class KeptReport final : public MathErrorReport {
 public:
  void Show(std::string_view text) override { kept.append(text); }
  std::string kept;
};

/// What the threads share; every member is guarded by `mutex`.
struct Schedule {
  std::mutex mutex;
  std::condition_variable rowDone;               ///< the writer waits for the next row
  std::condition_variable roomFreed;             ///< a thread waits for room in the window
  std::vector<std::optional<std::string>> rows;  ///< the window, by index modulo its size
  std::vector<bool> failed;
  std::vector<std::string> reports;  ///< the run's math-error report, if it made one
  std::size_t taken = 0;             ///< sets handed to threads
  std::size_t written = 0;           ///< rows written out
  bool sourceEnded = false;
  std::exception_ptr sourceError;  ///< why the source ended early, if it failed
  std::optional<double> fraction;  ///< the source's, after its last set taken
  unsigned running = 0;            ///< threads not yet finished
};

}  // namespace

std::string SetFileEntry(std::size_t index, const std::string& name, const char* extension) {
  char number[32];
  std::snprintf(number, sizeof number, "%06zu", index + 1);
  std::string file = number;
  const std::string safe = SafeName(name);
  if (!safe.empty()) file.append("-").append(safe);
  return file.append(extension);
}

std::string SetFileName(const std::string& directory, std::size_t index, const std::string& name,
                        const char* extension) {
  std::string file = directory;
  if (!file.empty() && file.back() != '/') file += '/';
  return file + SetFileEntry(index, name, extension);
}

namespace {

/// CSV or JSON lines on a stream, each flushed as it goes.
class StreamRows final : public StudyRows {
 public:
  StreamRows(const StudyOptions& options, std::ostream& out) : options_(options), out_(out) {}
  std::string Row(const RunRecord& record) const override {
    std::string row;
    if (options_.format == RecordFormat::Csv) {
      AppendCsvRow(row, record, options_.layout);
    } else {
      row = JsonLine(record, options_.layout);
    }
    return row;
  }
  void Begin() override {
    if (options_.format == RecordFormat::Csv) out_ << CsvHeader(options_.layout);
    out_.flush();
  }
  bool Take(std::string&& row) override {
    // Row by row, so that a reader (a pipe into head, a plot that follows the file) sees
    // each row as soon as it is complete.
    out_ << row;
    out_.flush();
    return static_cast<bool>(out_);
  }

 private:
  const StudyOptions& options_;
  std::ostream& out_;
};

}  // namespace

StudyOutcome RunStudy(StudySource& source, const StudyOptions& options, std::ostream& out,
                      std::ostream* notes, StudyProgress* progress, const std::atomic<bool>* stop) {
  StreamRows rows(options, out);
  StudyOutcome outcome = RunStudy(source, options, rows, notes, progress, stop);
  out.flush();
  return outcome;
}

StudyOutcome RunStudy(StudySource& source, const StudyOptions& options, StudyRows& rows,
                      std::ostream* notes, StudyProgress* progress, const std::atomic<bool>* stop) {
  // Set when the output cannot take more rows (a closed pipe, a full disk): measuring on
  // would only make rows that go nowhere.
  std::atomic<bool> outputFailed{false};
  const auto interrupted = [stop] { return stop != nullptr && stop->load(); };
  const auto stopped = [&] { return interrupted() || outputFailed.load(); };
  const unsigned jobs = options.jobs == 0 ? 1 : options.jobs;
  const std::size_t window = kWaitingRowsPerJob * jobs;

  // Opened once: every set's file goes into these very directories, whatever their names
  // come to lead to while the study runs.
  std::optional<FileDirectory> listingDirectory;
  std::optional<FileDirectory> pointsDirectory;
  if (options.listingDir) listingDirectory.emplace(*options.listingDir);
  if (options.pointsDir) pointsDirectory.emplace(*options.pointsDir);

  Schedule schedule;
  std::mutex sourceMutex;  ///< guards the source, which only the workers use
  schedule.rows.resize(window);
  schedule.failed.resize(window);
  schedule.reports.resize(window);
  schedule.running = jobs;

  // Every thread computes with the floating-point control word of the one that starts the
  // study, whatever a new thread would start with, so that N threads give one thread's bits.
  fpu_control_t control;
  _FPU_GETCW(control);

  const auto work = [&] {
    _FPU_SETCW(control);
    KeptReport report;
    InstallMathErrorReport(&report);
    SetMeasurement measurement(options.separator, options.settings);
    StudySet set;
    for (;;) {
      // One reader at a time, so that the sets are numbered in the source's order; but the
      // read itself holds no lock the writer needs, so that a table coming slowly down a
      // pipe never holds back the rows that are done.
      std::unique_lock sourceLock(sourceMutex);
      {
        std::unique_lock lock(schedule.mutex);
        schedule.roomFreed.wait(lock, [&] {
          return schedule.sourceEnded || stopped() || schedule.taken < schedule.written + window;
        });
        if (schedule.sourceEnded || stopped()) break;
      }
      bool got = false;
      std::exception_ptr error;
      try {
        got = source.Next(set);
      } catch (...) {
        // A read error ends the sets here; the main thread reports it after the rows of
        // every set taken so far.
        error = std::current_exception();
      }
      const std::optional<double> fraction = source.Fraction();
      {
        std::lock_guard lock(schedule.mutex);
        schedule.fraction = fraction;
        if (!got) {
          schedule.sourceEnded = true;
          schedule.sourceError = error;
          schedule.roomFreed.notify_all();
          break;
        }
        set.index = schedule.taken++;
      }
      sourceLock.unlock();
      SetFiles files;
      if (listingDirectory) {
        files.listing = SetFileEntry(set.index, set.name, ".txt");
        files.listingDirectory = &*listingDirectory;
      }
      if (pointsDirectory) {
        files.points = SetFileEntry(set.index, set.name, ".csv");
        files.pointsDirectory = &*pointsDirectory;
      }
      report.kept.clear();
      const RunRecord record = measurement.Measure(set, files);
      std::string row = rows.Row(record);
      std::lock_guard lock(schedule.mutex);
      schedule.rows[set.index % window] = std::move(row);
      schedule.failed[set.index % window] = !record.error.empty();
      schedule.reports[set.index % window] = std::move(report.kept);
      schedule.rowDone.notify_one();
    }
    InstallMathErrorReport(nullptr);
    std::lock_guard lock(schedule.mutex);
    --schedule.running;
    schedule.rowDone.notify_one();
    schedule.roomFreed.notify_all();
  };

  rows.Begin();
  std::vector<std::jthread> threads;
  threads.reserve(jobs);
  for (unsigned i = 0; i < jobs; ++i) threads.emplace_back(work);

  StudyOutcome outcome;
  std::string row;
  std::string mathReport;
  for (;;) {
    bool failed = false;
    std::optional<double> fraction;
    std::size_t taken = 0;
    {
      std::unique_lock lock(schedule.mutex);
      auto& next = schedule.rows[schedule.written % window];
      // Wakes up now and then to redraw the progress line and to pass Ctrl+C on to
      // threads that wait for room.
      while (!next && schedule.running > 0) {
        if (stopped()) schedule.roomFreed.notify_all();
        schedule.rowDone.wait_for(lock, kProgressInterval);
        if (!next && progress != nullptr) {
          progress->Update(outcome.written, outcome.failed, schedule.fraction);
        }
      }
      if (!next) break;  // every thread has finished, and every row taken is written
      row = std::move(*next);
      next.reset();
      failed = schedule.failed[schedule.written % window];
      mathReport = std::move(schedule.reports[schedule.written % window]);
      schedule.reports[schedule.written % window].clear();
      ++schedule.written;
      taken = schedule.taken;
      fraction = schedule.fraction;
      schedule.roomFreed.notify_one();
    }
    if (!mathReport.empty() && notes != nullptr) {
      if (progress != nullptr) progress->Finish();
      *notes << "row " << outcome.written + 1 << ": " << mathReport << '\n';
      notes->flush();
    }
    if (progress != nullptr) progress->BeforeOutput();
    if (!rows.Take(std::move(row))) outputFailed.store(true);
    ++outcome.written;
    if (failed) ++outcome.failed;
    if (progress != nullptr) {
      // The source tells how far the sets handed out reach; the rows written lag behind.
      if (fraction && taken > 0) {
        *fraction *= static_cast<double>(outcome.written) / static_cast<double>(taken);
      }
      progress->Update(outcome.written, outcome.failed, fraction);
    }
  }
  threads.clear();  // joins
  if (progress != nullptr) progress->Finish();
  outcome.interrupted = interrupted();
  outcome.sourceError = schedule.sourceError;
  return outcome;
}

}  // namespace solar
