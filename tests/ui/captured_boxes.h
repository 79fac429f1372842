#pragma once

#include <QString>
#include <vector>

#include "ui/stop_box.h"

namespace solar::test {

/// Captures every stop box shown while it lives, instead of blocking on a modal box.
class CapturedBoxes {
 public:
  struct Box {
    QString caption;
    QString text;
    QString details;  ///< behind "Show Details...", empty for a box without them
  };

  CapturedBoxes()
      : previous_(SetStopBoxHandler(
            [this](const QString& caption, const QString& text, const QString& details) {
              boxes_.push_back({caption, text, details});
            })) {}
  ~CapturedBoxes() { SetStopBoxHandler(previous_); }
  CapturedBoxes(const CapturedBoxes&) = delete;
  CapturedBoxes& operator=(const CapturedBoxes&) = delete;

  std::size_t Size() const { return boxes_.size(); }
  const Box& At(std::size_t i) const { return boxes_.at(i); }
  void Clear() { boxes_.clear(); }

 private:
  std::vector<Box> boxes_;
  StopBoxHandler previous_;
};

}  // namespace solar::test
