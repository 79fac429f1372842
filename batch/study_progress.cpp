/*
 * Keeps a single status line on a terminal by rewriting it in place. Update computes the text with
 * Text and draws it at most once per interval, padding with spaces over whatever was longer
 * before. Finish erases the drawn line, and BeforeOutput erases it only when rows share the
 * terminal.
 */
#include "batch/study_progress.h"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

namespace solar {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(200);

// Rounds up to whole seconds: 75.2 becomes 76, shown as "1m16s"; 3726 shows as "1h02m", dropping
// seconds.
std::string Duration(double seconds) {
  const auto s = static_cast<long long>(std::ceil(seconds));
  char text[32];
  if (s < 60) {
    std::snprintf(text, sizeof text, "%llds", s);
  } else if (s < 3600) {
    std::snprintf(text, sizeof text, "%lldm%02llds", s / 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lldh%02lldm", s / 3600, s / 60 % 60);
  }
  return text;
}

}  // namespace

StudyProgress::StudyProgress(std::ostream& terminal, bool sharedWithOutput)
    : terminal_(terminal),
      start_(Clock::now()),
      lastDrawn_(start_),
      sharedWithOutput_(sharedWithOutput) {}

std::string StudyProgress::Text(std::size_t done, std::size_t failed,
                                std::optional<double> fraction, double seconds) {
  std::string text = std::to_string(done) + " sets done, " + std::to_string(failed) + " failed";
  if (seconds > 0) {
    char rate[32];
    std::snprintf(rate, sizeof rate, ", %.0f sets/s", static_cast<double>(done) / seconds);
    text += rate;
  }
  if (fraction && *fraction > 0 && done > 0) {
    // Assumes a steady pace: 30 s elapsed at fraction 0.25 gives 30 × 0.75 / 0.25 = 90 s, shown as
    // "1m30s".
    const double left = seconds * (1 - *fraction) / *fraction;
    text += ", " + Duration(left) + " left";
  }
  return text;
}

void StudyProgress::Update(std::size_t done, std::size_t failed, std::optional<double> fraction) {
  const Clock::time_point now = Clock::now();
  // The first call always draws; later calls within the interval are skipped.
  if (everDrawn_ && now - lastDrawn_ < kRedrawInterval) return;
  lastDrawn_ = now;
  const std::string text =
      Text(done, failed, fraction, std::chrono::duration<double>(now - start_).count());
  terminal_ << '\r' << text;
  // Spaces cover the tail of a longer line drawn before.
  if (text.size() < width_) terminal_ << std::string(width_ - text.size(), ' ');
  terminal_.flush();
  width_ = text.size();
  drawn_ = true;
  everDrawn_ = true;
}

void StudyProgress::BeforeOutput() {
  if (sharedWithOutput_) Finish();
}

void StudyProgress::Finish() {
  if (!drawn_) return;
  terminal_ << '\r' << std::string(width_, ' ') << '\r';
  terminal_.flush();
  drawn_ = false;
}

}  // namespace solar
