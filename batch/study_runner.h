#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <iosfwd>
#include <optional>
#include <string>

#include "batch/run_record.h"

namespace solar {

class StudySource;
class StudyProgress;

enum class RecordFormat { Csv, Json };

struct StudyOptions {
  unsigned jobs = 1;  ///< threads that measure sets, from 1
  RecordFormat format = RecordFormat::Csv;
  RecordLayout layout;
  char separator = '.';                   ///< of the sets' number texts
  RunSettings settings;                   ///< of every set, but for a set's own n and T
  std::optional<std::string> listingDir;  ///< one listing file per set there
  std::optional<std::string> pointsDir;   ///< one points file per set there
};

struct StudyOutcome {
  std::size_t written = 0;  ///< rows written
  std::size_t failed = 0;   ///< of them, rows with an error
  bool interrupted = false;
  /// What the source raised (a read error of the table), after which no set was taken;
  /// the rows of the sets before it are written.
  std::exception_ptr sourceError;
};

/// A set's file name in its directory, as SetFileName without the directory.
std::string SetFileEntry(std::size_t index, const std::string& name, const char* extension);

/// The file a set's listing or points go to in a directory: the row number, 1-based and
/// at least six digits, then the set's name reduced to letters, digits, "-", "_" and ".",
/// then the extension: "000042-cell_7.txt". Nothing of the name can lead out of the
/// directory, and no two rows share a file.
std::string SetFileName(const std::string& directory, std::size_t index, const std::string& name,
                        const char* extension);

/// Where a study's rows go: each set's record made into a row on the thread that measured
/// it, then taken in input order on the thread that runs the study.
class StudyRows {
 public:
  virtual ~StudyRows() = default;
  /// Called once the study's directories are open, before any set is measured.
  virtual void Begin() {}
  /// The row of a set's record; called on every measuring thread at once.
  virtual std::string Row(const RunRecord& record) const = 0;
  /// Takes the next row in input order; false once the output can take no more.
  virtual bool Take(std::string&& row) = 0;
};

/// Measures every set of the source on `options.jobs` threads and hands one row per set to
/// `rows` in input order, as soon as it and every row before it are done; at most a few
/// rows per thread wait. Math-error reports, progress, files and `stop` as below; the
/// format and the layout of `options` are the rows' business.
StudyOutcome RunStudy(StudySource& source, const StudyOptions& options, StudyRows& rows,
                      std::ostream* notes = nullptr, StudyProgress* progress = nullptr,
                      const std::atomic<bool>* stop = nullptr);

/// Measures every set of the source on `options.jobs` threads and writes one row per set to
/// `out` in input order, after the header (CSV) or as one JSON object per line. Rows go out
/// as soon as they and every row before them are done; at most a few rows per thread wait,
/// so memory does not grow with the number of sets. The rows are the same, byte for byte,
/// whatever the number of threads.
///
/// A run's math-error report ("exp: OVERFLOW error", one per run at most) goes to `notes`
/// as "row N: TEXT", in row order, when notes are given; the progress line is drawn there
/// too.
///
/// The files of `options.listingDir` and `options.pointsDir` are saved by FileDirectory:
/// a link where a set's file goes is replaced, never followed. A directory that cannot be
/// opened raises EFCreateError before anything is written.
///
/// Once `stop` is set (Ctrl+C), no new set starts; the sets under way are finished and
/// written, and the output ends after a complete row.
StudyOutcome RunStudy(StudySource& source, const StudyOptions& options, std::ostream& out,
                      std::ostream* notes = nullptr, StudyProgress* progress = nullptr,
                      const std::atomic<bool>* stop = nullptr);

}  // namespace solar
