#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <optional>

namespace solar {

/// The line a long study keeps up to date on a terminal: sets done, sets failed, the rate
/// and, where the share done is known, the time left. Redrawn in place with CR, at most
/// five times a second; cleared at the end so that the terminal is left as it was.
class StudyProgress {
 public:
  /// `sharedWithOutput`: the rows go to the same terminal, so the line is blanked out
  /// before each row and drawn again after it.
  explicit StudyProgress(std::ostream& terminal, bool sharedWithOutput = false);

  /// `fraction` is how far the sets reach, 0 to 1, or nothing when it cannot be told.
  void Update(std::size_t done, std::size_t failed, std::optional<double> fraction);
  /// Before a row is written to the output.
  void BeforeOutput();
  void Finish();

  /// The line's text, for the given state and seconds since the start.
  static std::string Text(std::size_t done, std::size_t failed, std::optional<double> fraction,
                          double seconds);

 private:
  using Clock = std::chrono::steady_clock;
  std::ostream& terminal_;
  Clock::time_point start_;
  Clock::time_point lastDrawn_;
  std::size_t width_ = 0;  ///< of the line drawn last, to blank it out
  bool sharedWithOutput_;
  bool drawn_ = false;  ///< the line is on the terminal now
  bool everDrawn_ = false;
};

}  // namespace solar
