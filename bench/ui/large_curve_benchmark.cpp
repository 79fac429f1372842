// A measured curve of 1,000,000 points in the window's chart, offscreen: one wheel step of
// zoom and one step of pan, each with the full repaint that follows (goal: within 50 ms);
// and the two halves of opening such a file, the reading off the window's thread and the
// taking of the read curve onto the chart on it (goal together: within 2 s).
//
//   QT_QPA_PLATFORM=offscreen build/bench/ui/ui_large_curve_benchmark

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "curve/measured_curve_reader.h"
#include "ui/iv_chart.h"
#include "ui/main_form.h"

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

}  // namespace
}  // namespace solar

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
