// A measured curve of 1,000,000 points in the window's chart, offscreen: one wheel step of
// zoom and one step of pan, each with the full repaint that follows (goal: within 50 ms);
// the two halves of opening such a file, the reading off the window's thread and the
// taking of the read curve onto the chart on it; and how long the window leaves a key
// unanswered while such a file is opened from the import dialog's Enter until the curve is
// on the chart (goal: within 2 s), and while it is fitted until the fit dialog shows
// (goal for both: every key answered within 100 ms).
//
//   QT_QPA_PLATFORM=offscreen build/bench/ui/ui_large_curve_benchmark

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "curve/measured_curve_reader.h"
#include "ui/background_work.h"
#include "ui/fit_dialog.h"
#include "ui/import_dialog.h"
#include "ui/iv_chart.h"
#include "ui/main_form.h"
#include "ui/residual_plot.h"

namespace solar {
namespace {

constexpr int kPoints = 1000000;

/// A rig's dense sweep from −0.2 V to 0.8 V of a 0.5 cm² cell, with a little noise.
std::string WriteCurve(const QTemporaryDir& directory) {
  const std::string path = directory.filePath(QStringLiteral("dense.csv")).toStdString();
  std::ofstream out(path);
  out << "V,I\n";
  unsigned noise = 12345;
  for (int i = 0; i < kPoints; ++i) {
    const double V = -0.2 + 1.0 * i / (kPoints - 1);
    noise = noise * 1103515245u + 12345u;
    const double I = -0.005 + 1e-12 * 0.5 * std::expm1(V / 0.0388) + 1e-6 * ((noise >> 16) % 100);
    out << V << ',' << I << '\n';
  }
  return path;
}

class LargeCurveWindow {
 public:
  LargeCurveWindow() : previous_(QDir::currentPath()) {
    QDir::setCurrent(directory_.path());
    path_ = WriteCurve(directory_);
    form_ = std::make_unique<TForm1>();
    form_->show();
    QCoreApplication::processEvents();
  }
  ~LargeCurveWindow() {
    form_.reset();
    QDir::setCurrent(previous_);
  }
  TForm1& Form() { return *form_; }
  const std::string& Path() const { return path_; }

 private:
  QString previous_;
  QTemporaryDir directory_;
  std::string path_;
  std::unique_ptr<TForm1> form_;
};

LargeCurveWindow& Window() {
  static LargeCurveWindow window;
  return window;
}

void LoadOnce() {
  static bool loaded = false;
  if (loaded) return;
  Window().Form().Chart1->SetMeasuredCurve(ReadMeasuredCurve(Window().Path()));
  loaded = true;
}

void BM_ReadMillionPointCsv(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadMeasuredCurve(Window().Path()));
}
BENCHMARK(BM_ReadMillionPointCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TakeMillionPointCurveOntoTheChart(benchmark::State& state) {
  const MeasuredCurve curve = ReadMeasuredCurve(Window().Path());
  for (auto _ : state) {
    Window().Form().Chart1->SetMeasuredCurve(curve);
    Window().Form().repaint();
  }
}
BENCHMARK(BM_TakeMillionPointCurveOntoTheChart)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_ZoomStepWithMillionPoints(benchmark::State& state) {
  LoadOnce();
  IvChart& chart = *Window().Form().Chart1;
  chart.ShowAll();
  int step = 0;
  for (auto _ : state) {
    // In and out by turns, about the plot's centre, as the wheel does.
    const double factor = (step++ % 2 == 0) ? 0.85 : 1 / 0.85;
    chart.xAxis->scaleRange(factor);
    chart.yAxis->scaleRange(factor);
    chart.replot(QCustomPlot::rpImmediateRefresh);
  }
}
BENCHMARK(BM_ZoomStepWithMillionPoints)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanStepWithMillionPoints(benchmark::State& state) {
  LoadOnce();
  IvChart& chart = *Window().Form().Chart1;
  chart.ShowAll();
  int step = 0;
  for (auto _ : state) {
    const double shift = (step++ % 2 == 0 ? 0.02 : -0.02) * chart.xAxis->range().size();
    chart.xAxis->moveRange(shift);
    chart.replot(QCustomPlot::rpImmediateRefresh);
  }
}
BENCHMARK(BM_PanStepWithMillionPoints)->Unit(benchmark::kMillisecond)->UseRealTime();

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration span) {
  return std::chrono::duration<double, std::milli>(span).count();
}

/// Types into a field from a thread of its own, as a keyboard does whatever the window's
/// thread is busy with: a key every kKeyInterval, 'x' and Backspace by turns so that the
/// field's text stays as short as it was. For each key, the time from its posting until the
/// field's text has changed by it, which happens on the window's thread once its loop
/// turns again: the span the window left that key unanswered.
class Typist {
 public:
  static constexpr std::chrono::milliseconds kKeyInterval{2};

  explicit Typist(QLineEdit& field) : field_(field), text_(field.text()) {
    field_.deselect();
    field_.end(false);
    connection_ = QObject::connect(&field_, &QLineEdit::textChanged, [this] { answered(); });
    thread_ = std::thread([this] { type(); });
  }
  ~Typist() {
    stop();
    QObject::disconnect(connection_);
    field_.setText(text_);
  }

  /// Stops typing and waits for the keys still unanswered; the delays [ms] of every key.
  const std::vector<double>& Finish() {
    stop();
    while (true) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (posted_.empty()) break;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return delays_;
  }

 private:
  void stop() {
    typing_ = false;
    if (thread_.joinable()) thread_.join();
  }

  void type() {
    bool insert = true;
    for (auto next = Clock::now(); typing_; next += kKeyInterval) {
      std::this_thread::sleep_until(next);
      const auto key = insert ? Qt::Key_X : Qt::Key_Backspace;
      const QString text = insert ? QStringLiteral("x") : QString();
      insert = !insert;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(Clock::now());
      }
      // Posted events reach one receiver in the order they were posted.
      QCoreApplication::postEvent(&field_,
                                  new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
      QCoreApplication::postEvent(&field_,
                                  new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    }
  }

  void answered() {
    const auto now = Clock::now();
    const std::lock_guard<std::mutex> lock(mutex_);
    if (posted_.empty()) return;  // the text set back, not a key
    delays_.push_back(Milliseconds(now - posted_.front()));
    posted_.pop_front();
  }

  QLineEdit& field_;
  const QString text_;
  QMetaObject::Connection connection_;
  std::atomic<bool> typing_{true};
  std::mutex mutex_;
  std::deque<Clock::time_point> posted_;
  std::vector<double> delays_;
  std::thread thread_;
};

/// How long the window may leave a key unanswered [ms], and a curve take to reach the
/// chart [s].
constexpr double kKeyGoal = 100;
constexpr double kChartGoal = 2;
/// [ms] of typing on after the curve or the dialog has been drawn, for what the window's
/// thread does right after: layouts and queued replots.
constexpr int kTypingAfter = 300;

/// [s] after which a load or fit that never shows counts as failed.
constexpr int kGiveUp = 600;

/// Runs the window's event loop until `done` holds at a paint of a `Watched` widget, then
/// for kTypingAfter more; the time of that paint, or none after kGiveUp.
template <typename Watched>
std::optional<Clock::time_point> LoopUntilPainted(const std::function<bool()>& done) {
  struct Probe final : QObject {
    std::function<bool()> done;
    std::optional<Clock::time_point> painted;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (!painted && event->type() == QEvent::Paint && qobject_cast<Watched*>(watched) && done()) {
        painted = Clock::now();
      }
      return false;
    }
  } probe;
  probe.done = done;
  QCoreApplication::instance()->installEventFilter(&probe);
  QEventLoop loop;
  QTimer check;
  check.setInterval(5);
  const auto start = Clock::now();
  QObject::connect(&check, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    if ((probe.painted && now - *probe.painted > std::chrono::milliseconds(kTypingAfter)) ||
        now - start > std::chrono::seconds(kGiveUp)) {
      loop.quit();
    }
  });
  check.start();
  loop.exec();
  QCoreApplication::instance()->removeEventFilter(&probe);
  return probe.painted;
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index =
      static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size()))) - 1;
  return values[std::min(index, values.size() - 1)];
}

void ReportKeys(benchmark::State& state, const std::vector<double>& delays) {
  state.counters["keys"] = static_cast<double>(delays.size());
  state.counters["key_longest_ms"] =
      delays.empty() ? 0 : *std::max_element(delays.begin(), delays.end());
  state.counters["key_p99_ms"] = Percentile(delays, 0.99);
  state.counters["key_goal_ms"] = kKeyGoal;
}

// Enter on the import dialog, as the user gives it once the choices are shown, up to the
// chart's first paint with the new curve.
void BM_KeysWhileOpeningMillionPoints(benchmark::State& state) {
  TForm1& form = Window().Form();
  const QString fileName = QString::fromStdString(Window().Path());
  std::vector<double> delays;
  double longestToChart = 0;
  for (auto _ : state) {
    form.importFile(fileName);
    QCoreApplication::processEvents();
    QPointer<ImportDialog> dialog;
    for (ImportDialog* shown : form.findChildren<ImportDialog*>()) {
      if (shown->isVisible()) dialog = shown;
    }
    if (dialog == nullptr) {
      state.SkipWithError("no import dialog");
      return;
    }
    // The work's Finish, which takes the curve, runs right after the work says it is done.
    bool finished = false;
    const QMetaObject::Connection done = QObject::connect(
        &form.Work(), &BackgroundWork::busyChanged, [&](bool busy) { finished = !busy; });
    Typist typist(*form.Edit2);
    const auto enter = Clock::now();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog, &press);
    const auto painted = LoopUntilPainted<IvChart>([&] { return finished; });
    QObject::disconnect(done);
    const std::vector<double>& these = typist.Finish();
    if (!painted) {
      state.SkipWithError("the curve never reached the chart");
      return;
    }
    delays.insert(delays.end(), these.begin(), these.end());
    const double toChart = std::chrono::duration<double>(*painted - enter).count();
    longestToChart = std::max(longestToChart, toChart);
    state.SetIterationTime(toChart);
  }
  ReportKeys(state, delays);
  state.counters["to_chart_longest_s"] = longestToChart;
  state.counters["to_chart_goal_s"] = kChartGoal;
}
BENCHMARK(BM_KeysWhileOpeningMillionPoints)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// フィット on the loaded curve up to the fit dialog's paint of its residual plot with every
// dot drawn; once, since the fit of this curve takes most of a minute.
void BM_KeysWhileFittingMillionPoints(benchmark::State& state) {
  LoadOnce();
  TForm1& form = Window().Form();
  std::vector<double> delays;
  double longestToDialog = 0;
  for (auto _ : state) {
    Typist typist(*form.Edit2);
    const auto start = Clock::now();
    form.fit();
    const auto painted = LoopUntilPainted<ResidualPlot>([&form] {
      const auto* dialog = form.findChild<FitDialog*>();
      return dialog != nullptr && dialog->Residuals->DotsDrawn();
    });
    const std::vector<double>& these = typist.Finish();
    if (!painted) {
      state.SkipWithError("the fit dialog never showed its residuals");
      return;
    }
    delays.insert(delays.end(), these.begin(), these.end());
    const double toDialog = std::chrono::duration<double>(*painted - start).count();
    longestToDialog = std::max(longestToDialog, toDialog);
    state.SetIterationTime(toDialog);
    for (FitDialog* dialog : form.findChildren<FitDialog*>()) delete dialog;
  }
  ReportKeys(state, delays);
  state.counters["to_dialog_longest_s"] = longestToDialog;
}
BENCHMARK(BM_KeysWhileFittingMillionPoints)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
}  // namespace solar

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
