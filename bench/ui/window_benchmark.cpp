// The span from a press of the measure button to the fully repainted window, offscreen:
// with 1 run stored, and with 100 runs stored (120,000 points in the chart and lines in
// the memo). The cost of a run must not grow with what is stored, so the 100-run span
// should stay within 2 × the 1-run span, and the 1-run span within 3 × one plain full
// repaint of the same window. Each press reports where its time went: the run itself
// (sweep, listing text, file), the memo, the point store and the repaint. The benchmark
// takes the press apart itself, calling the steps of TForm1::Button1Click in its order
// and timing each, so the window carries no timing code. The file's share
// of the run is timed apart, by saving the same listing once more after the press (not
// counted in the press): the save writes the whole listing and waits for the device, so on
// a disk its cost is the device's as much as the program's.
//
//   QT_QPA_PLATFORM=offscreen build/bench/ui/ui_benchmark

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "measure/measurement_listing.h"
#include "measure/measurement_run.h"
#include "ui/input_discard.h"
#include "ui/iv_chart.h"
#include "ui/listing_memo.h"
#include "ui/main_form.h"

namespace solar {
namespace {

/// A shown window whose listing file goes to a directory of its own.
class BenchWindow {
 public:
  BenchWindow() : previous_(QDir::currentPath()) {
    QDir::setCurrent(directory_.path());
    form_ = std::make_unique<TForm1>();
    form_->show();
    QCoreApplication::processEvents();
  }
  ~BenchWindow() {
    form_.reset();
    QDir::setCurrent(previous_);
  }
  TForm1& Form() { return *form_; }

  /// Seconds one more save of the listing takes, to the file a press saves to.
  double TimeSave() {
    const auto start = std::chrono::steady_clock::now();
    form_->Listing().Save("Memo.txt");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  /// Where one press spent its time [s].
  struct PressTimings {
    double run = 0;      ///< MeasurementRun::Execute: the sweep, the listing text, the file
    double memo = 0;     ///< showing the run's lines in the memo
    double store = 0;    ///< handing the stored points to the chart's series
    double repaint = 0;  ///< drawing the chart and repainting the window
  };

  /// One press: the steps of TForm1::Button1Click, in its order, each timed; then
  /// whatever is still pending.
  PressTimings Press() {
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point from) {
      return std::chrono::duration<double>(Clock::now() - from).count();
    };
    PressTimings t;
    Clock::time_point start = Clock::now();
    form_->ListingView().TakeUserEdits();
    form_->Chart1->StartRun();
    form_->Run().Execute(Utf8(form_->Edit1), Utf8(form_->Edit2), Utf8(form_->Edit3),
                         Utf8(form_->Edit4), Utf8(form_->Edit5));
    form_->SaveListing();
    form_->Chart1->FinishRun(form_->Run().Parameters(), form_->Run().Settings());
    t.run = since(start);
    start = Clock::now();
    form_->ListingView().ShowAppended();
    t.memo = since(start);
    start = Clock::now();
    form_->Chart1->FeedSeries();
    t.store = since(start);
    start = Clock::now();
    form_->Chart1->replot();
    DeliverPendingEventsDroppingInput();
    QCoreApplication::processEvents();
    t.repaint = since(start);
    return t;
  }

 private:
  static std::string Utf8(const QLineEdit* field) { return field->text().toStdString(); }

  QString previous_;
  QTemporaryDir directory_;
  std::unique_ptr<TForm1> form_;
};

double PeakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;  // ru_maxrss is in KiB on Linux
}

struct PhaseSums {
  double run = 0, memo = 0, store = 0, repaint = 0, save = 0;
  void Add(const BenchWindow::PressTimings& t) {
    run += t.run;
    memo += t.memo;
    store += t.store;
    repaint += t.repaint;
  }
  void Report(benchmark::State& state) const {
    const auto average = benchmark::Counter::kAvgIterations;
    state.counters["run_ms"] = benchmark::Counter(run * 1e3, average);
    state.counters["memo_ms"] = benchmark::Counter(memo * 1e3, average);
    state.counters["store_ms"] = benchmark::Counter(store * 1e3, average);
    state.counters["repaint_ms"] = benchmark::Counter(repaint * 1e3, average);
    state.counters["file_ms"] = benchmark::Counter(save * 1e3, average);
  }
};

// The first press of a fresh window: afterwards it holds 1 run.
void BM_PressWith1RunStored(benchmark::State& state) {
  std::unique_ptr<BenchWindow> window;
  PhaseSums phases;
  for (auto _ : state) {
    state.PauseTiming();
    window.reset();
    window = std::make_unique<BenchWindow>();
    state.ResumeTiming();
    const BenchWindow::PressTimings timings = window->Press();
    state.PauseTiming();
    phases.Add(timings);
    phases.save += window->TimeSave();
    state.ResumeTiming();
  }
  phases.Report(state);
  state.counters["points"] = static_cast<double>(window->Form().Chart1->Store().Size());
}
BENCHMARK(BM_PressWith1RunStored)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// Presses onto 99 stored runs: afterwards the window holds 100 (and a few more as the
// iterations go on). The goal's figure repeats the initial inputs; a study that changes a
// parameter from run to run (the shunt resistance here) is timed as well, since there the
// stored curves no longer cover one another in the chart.
void PressWith100RunsStored(benchmark::State& state, bool differentRuns) {
  BenchWindow window;
  int run = 0;
  const auto press = [&] {
    if (differentRuns) window.Form().Edit5->setText(QString::number(50000 - 400 * run));
    ++run;
    return window.Press();
  };
  for (int i = 0; i < 99; ++i) press();
  PhaseSums phases;
  for (auto _ : state) {
    const BenchWindow::PressTimings timings = press();
    state.PauseTiming();
    phases.Add(timings);
    phases.save += window.TimeSave();
    state.ResumeTiming();
  }
  phases.Report(state);
  state.counters["points"] = static_cast<double>(window.Form().Chart1->Store().Size());
  state.counters["memo_lines"] = window.Form().Memo1->document()->blockCount();
  state.counters["peak_rss_MB"] = PeakResidentMegabytes();
}
void BM_PressWith100RunsStored(benchmark::State& state) {
  PressWith100RunsStored(state, false);
}
void BM_PressWith100DifferentRunsStored(benchmark::State& state) {
  PressWith100RunsStored(state, true);
}
BENCHMARK(BM_PressWith100RunsStored)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PressWith100DifferentRunsStored)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// One plain full repaint of the window holding 1 run: the chart drawn anew and every
// control painted.
void BM_PlainRepaintWith1RunStored(benchmark::State& state) {
  BenchWindow window;
  window.Press();
  for (auto _ : state) {
    window.Form().Chart1->replot();
    window.Form().repaint();
  }
}
BENCHMARK(BM_PlainRepaintWith1RunStored)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The console report, and the two goals as ratios of this one run's figures.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // In the benchmarks' own unit, milliseconds, as the counters are.
      milliseconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
      for (const char* phase : {"file_ms", "run_ms", "repaint_ms"}) {
        const auto counter = run.counters.find(phase);
        if (counter != run.counters.end()) {
          phaseMilliseconds_[phase][run.benchmark_name()] = counter->second.value;
        }
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double one = Lookup("BM_PressWith1RunStored");
    const double hundred = Lookup("BM_PressWith100RunsStored");
    const double repaint = Lookup("BM_PlainRepaintWith1RunStored");
    if (one <= 0 || hundred <= 0 || repaint <= 0) return;
    const auto verdict = [](double ratio, double goal) {
      return ratio <= goal ? "met" : "NOT met";
    };
    std::printf("press with 100 runs / press with 1 run = %.2f (goal: at most 2, %s)\n",
                hundred / one, verdict(hundred / one, 2));
    std::printf("press with 1 run / plain full repaint = %.2f (goal: at most 3, %s)\n",
                one / repaint, verdict(one / repaint, 3));
    // The same ratios with the listing file left out, to tell the program's own growth from
    // the device's: the file is rewritten whole and flushed on every press.
    const double oneFile = Lookup(phaseMilliseconds_["file_ms"], "BM_PressWith1RunStored");
    const double hundredFile = Lookup(phaseMilliseconds_["file_ms"], "BM_PressWith100RunsStored");
    std::printf("without the listing file: 100 runs / 1 run = %.2f, 1 run / repaint = %.2f\n",
                (hundred - hundredFile) / (one - oneFile), (one - oneFile) / repaint);
    // What no memo or store can save: the run itself (the sweep, the listing text and the
    // file) and the press's own repaint.
    const double oneRun = Lookup(phaseMilliseconds_["run_ms"], "BM_PressWith1RunStored");
    const double oneRepaint = Lookup(phaseMilliseconds_["repaint_ms"], "BM_PressWith1RunStored");
    std::printf(
        "run and repaint of the 1-run press alone / plain repaint = %.2f"
        " (%.2f without the file)\n",
        (oneRun + oneRepaint) / repaint, (oneRun - oneFile + oneRepaint) / repaint);
  }

 private:
  static double Lookup(const std::map<std::string, double>& table, const std::string& prefix) {
    for (const auto& [name, time] : table) {
      if (name.rfind(prefix, 0) == 0) return time;
    }
    return 0;
  }
  double Lookup(const std::string& prefix) const { return Lookup(milliseconds_, prefix); }
  std::map<std::string, double> milliseconds_;
  std::map<std::string, std::map<std::string, double>> phaseMilliseconds_;
};

}  // namespace
}  // namespace solar

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  solar::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
