#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/run_record.h"
#include "batch/study_set.h"
#include "core/iv_point.h"
#include "core/run_settings.h"

namespace solar {

class FileDirectory;
class ResultSink;

/// Where a run's files go; nothing for a file not asked for.
struct SetFiles {
  std::optional<std::string> listing;  ///< the listing file (code page 932, CR LF)
  std::optional<std::string> points;   ///< the points file; "-" for `pointsText`
  /// Where given, the file above is an entry of this directory, saved by
  /// FileDirectory::Save (a link there is replaced, never followed); otherwise a name the
  /// user gave, saved by SaveFileAtomically. Not owned.
  const FileDirectory* listingDirectory = nullptr;
  const FileDirectory* pointsDirectory = nullptr;
  /// Where given, saves a file above that is no directory's entry, in place of
  /// SaveFileAtomically: one run's outputs by their own rules (WriteOutputFile).
  std::function<void(const std::string& name, std::string_view bytes)> save;
};

/// An error's message for the batch command: what() and, for a file error that knows it,
/// ": " and the system's reason ("Permission denied").
std::string MessageWithReason(const std::exception& error);

/// Measures sets one after another, each as a fresh window's first run would: a new
/// listing, a new figure tracking. One per thread; it keeps only buffers between sets.
class SetMeasurement {
 public:
  /// Texts are read with `separator` as the decimal separator. Every set runs with
  /// `settings`, its own n and T in place of theirs.
  explicit SetMeasurement(char separator, const RunSettings& settings = {})
      : separator_(separator), settings_(settings) {}

  /// Runs the set and tells `results` (when given) the result texts as the run makes them,
  /// before any file is saved. A points file is written once the figures are computed;
  /// with "-" its text goes to `pointsText` instead. Never throws for what a run or its
  /// files do: every error becomes the record's error.
  RunRecord Measure(const StudySet& set, const SetFiles& files, ResultSink* results = nullptr,
                    std::string* pointsText = nullptr);

 private:
  char separator_;
  RunSettings settings_;
  std::vector<IvPoint> points_;
};

}  // namespace solar
