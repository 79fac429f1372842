/*
 * Runs one piece of work on a detached thread and hands its Finish back to the window's thread
 * through a mutex-guarded Shared record, which a timer polls. Start makes a fresh Shared, keeps it
 * as current_ and gives the thread its own shared_ptr to it, so Cancel only drops the window's
 * reference while the thread still writes into a record nobody reads. poll takes the Finish once
 * done is set and runs it through ShowingErrors.
 */
#include "ui/background_work.h"

#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "ui/error_message_box.h"

namespace solar {
namespace {

// [ms] between looks at the work's state: well under what a user notices.
constexpr int kPollInterval = 15;

}  // namespace

struct BackgroundWork::Shared {
  std::mutex mutex;
  bool done = false;
  Finish finish;
};

BackgroundWork::BackgroundWork(QObject* parent) : QObject(parent) {
  poll_.setInterval(kPollInterval);
  connect(&poll_, &QTimer::timeout, this, &BackgroundWork::poll);
}

BackgroundWork::~BackgroundWork() = default;

bool BackgroundWork::Start(Work work) {
  if (Busy()) return false;
  auto shared = std::make_shared<Shared>();
  current_ = shared;
  // Detached: a cancelled work's thread must not hold up the window, nor its closing.
  std::thread([shared, work = std::move(work)] {
    Finish finish;
    try {
      finish = work();
    } catch (...) {
      // The exception travels as a Finish that rethrows it, so ShowingErrors shows it on the
      // window's thread.
      finish = [error = std::current_exception()] { std::rethrow_exception(error); };
    }
    const std::lock_guard<std::mutex> lock(shared->mutex);
    shared->finish = std::move(finish);
    shared->done = true;
  }).detach();
  poll_.start();
  emit busyChanged(true);
  return true;
}

void BackgroundWork::Cancel() {
  if (!Busy()) return;
  current_.reset();
  poll_.stop();
  emit busyChanged(false);
}

void BackgroundWork::poll() {
  // A finished work stays stored while holding_ answers true; a later tick picks it up.
  if (!current_ || (holding_ && holding_())) return;
  Finish finish;
  {
    const std::lock_guard<std::mutex> lock(current_->mutex);
    if (!current_->done) return;
    finish = std::move(current_->finish);
  }
  // The work is forgotten before its Finish runs, so Busy() is already false and a Finish may
  // Start new work.
  current_.reset();
  poll_.stop();
  emit busyChanged(false);
  if (finish) ShowingErrors(finish);
}

}  // namespace solar
