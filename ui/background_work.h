#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace solar {

/// One piece of work at a time off the window's thread: a measured curve's reading or its
/// fit, so that the window repaints and takes typing meanwhile. The work runs on a thread
/// of its own and returns what is then to be done on the window's thread (Finish), which
/// the window's event loop calls once the work is done, unless it was cancelled. An error
/// the work or its Finish raises is shown in the error box, on the window's thread.
///
/// Cancelling forgets the work at once: its thread runs on to its end over its own copies
/// of what it reads, and its outcome is dropped. The work is therefore given everything it
/// reads by value.
class BackgroundWork final : public QObject {
  Q_OBJECT

 public:
  using Finish = std::function<void()>;
  using Work = std::function<Finish()>;

  explicit BackgroundWork(QObject* parent = nullptr);
  ~BackgroundWork() override;

  bool Busy() const { return current_ != nullptr; }

  /// Starts `work` unless some work is already under way; false then.
  bool Start(Work work);
  /// Forgets the work under way, if any: its Finish is never called.
  void Cancel();

  /// While `holding` answers true (a run of the window blocking its loop, whose boxes hand
  /// events over), a finished work waits.
  void SetHold(std::function<bool()> holding) { holding_ = std::move(holding); }

 signals:
  void busyChanged(bool busy);

 private:
  struct Shared;
  void poll();

  std::shared_ptr<Shared> current_;
  std::function<bool()> holding_;
  QTimer poll_;
};

}  // namespace solar
