#include "curve/fitted_cell.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "core/crossing_not_found.h"
#include "core/error.h"
#include "core/no_operating_point.h"
#include "measure/measure_errors.h"
#include "measure/measurement_listing.h"
#include "measure/measurement_run.h"
#include "measure/number_text.h"
#include "measure/result_sink.h"
#include "measure/round_trip_number.h"

namespace solar {
namespace {

/// The shunt current a stand-in for Rsh at infinity may carry at any measured point, as a
/// fraction of the short-circuit current: far below any measurement's resolution.
constexpr double kNegligibleShunt = 1e-9;
/// The sweep's step [V] where the default grid does not cover the curve: the default's.
constexpr double kFineStep = 0.001;
/// At most this many points in a sweep made for the fitted cell: a run of well under a
/// second, a tenth of the settings' limit.
constexpr double kMostFittedSweepPoints = 100'000;

/// FormatReal with "." whatever the shared separator: the settings' numbers are read so.
std::string DotText(double x) {
  std::string text = FormatReal(x);
  const char separator = DecimalSeparator();
  if (separator != '.') std::replace(text.begin(), text.end(), separator, '.');
  return text;
}

/// The value a text with "." stands for, as the settings read it.
double DotValue(const std::string& text) {
  return ParseReal(text, '.');
}

/// The nearest power of ten at or above x > 0.
double PowerOfTenAbove(double x) {
  return std::pow(10.0, std::ceil(std::log10(x)));
}

/// The smallest of 1, 2 and 5 times a power of ten at or above x > 0.
double RoundStepAbove(double x) {
  const double decade = std::pow(10.0, std::floor(std::log10(x)));
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * decade >= x) return m * decade;
  }
  return 10 * decade;
}

/// The fitted cell's open-circuit voltage [V] in double: the root of
/// Jph·S = Io·(exp(V/Vt) − 1) + V/Rsh, where the series resistance carries no current.
std::optional<double> OpenCircuitVoltage(const CellFit& fit, const ModelConstants& c, double n) {
  const double Iph = fit.Jph.value * fit.S.value;
  const double Io = fit.Jo.value * fit.S.value;
  const double Vt = n * c.k * c.T / c.q;
  if (!(Iph > 0) || !(Io > 0) || !(Vt > 0)) return std::nullopt;
  // The diode alone (no shunt) gives the upper end; a shunt only lowers the voltage.
  double high = Vt * std::log1p(Iph / Io);
  double low = 0;
  if (!std::isfinite(high)) return std::nullopt;
  const bool shunt = fit.Rsh.bound != FitBound::Infinity && fit.Rsh.value > 0;
  if (!shunt) return high;
  for (int i = 0; i < 200 && high - low > 1e-15 * high; ++i) {
    const double mid = 0.5 * (low + high);
    const double f = Io * std::expm1(mid / Vt) + mid / fit.Rsh.value - Iph;
    (f > 0 ? high : low) = mid;
  }
  return 0.5 * (low + high);
}

/// A grid from below 0 V and `Vmin` [V] to beyond `high` [V], with round ends and the
/// default's step where that keeps it short enough, each number as --sweep reads it.
SweepRange SweepAround(double Vmin, double high) {
  const double low = std::min(Vmin, 0.0);
  const double width = high - low > 0 ? high - low : 1.0;
  double step = kFineStep;
  if (width / step > kMostFittedSweepPoints) step = RoundStepAbove(width / kMostFittedSweepPoints);
  // Round ends a little outside the range, with more than a step beyond the crossing.
  const double margin = std::max(0.02 * width, 2 * step);
  const double unit = std::pow(10.0, std::floor(std::log10(width)) - 1);
  const double start = std::floor((low - margin) / unit) * unit;
  const double end = std::ceil((high + margin) / unit) * unit;
  // As --sweep reads its texts, so that the command line gives this very grid.
  SweepRange sweep;
  sweep.start = DotValue(DotText(start));
  sweep.end = DotValue(DotText(end));
  sweep.step = DotValue(DotText(step));
  return sweep;
}

/// The run's error in the report's English; the window shows the Japanese originals.
std::string EnglishOf(const std::exception& e) {
  if (const auto* p = dynamic_cast<const ENoOperatingPoint*>(&e))
    return "no operating point at " + DotText(p->Voltage()) + " V";
  if (dynamic_cast<const EInvalidOp*>(&e) != nullptr) return "invalid floating-point operation";
  if (dynamic_cast<const EZeroDivide*>(&e) != nullptr) return "floating-point division by zero";
  if (dynamic_cast<const EOverflow*>(&e) != nullptr) return "floating-point overflow";
  if (dynamic_cast<const ECrossingNotFound*>(&e) != nullptr) {
    const std::string what = e.what();
    if (what == kOpenCircuitNotFound) return "the open-circuit voltage lies outside the sweep";
    if (what == kShortCircuitNotFound) return "the short-circuit current lies outside the sweep";
  }
  if (dynamic_cast<const EConvertError*>(&e) != nullptr) {
    const std::string what = e.what();
    const std::string tail = " は浮動小数点数ではありません";
    if (what.size() > tail.size() && what.ends_with(tail))
      return what.substr(0, what.size() - tail.size()) + " is not a floating-point number";
  }
  return e.what();
}

/// Passes nothing on; keeps the fact that the figures were made.
class KeepingSink final : public ResultSink {
 public:
  void ShowResults(const ResultTexts& texts) override { shown = texts; }
  std::optional<ResultTexts> shown;
};

}  // namespace

void WarnOfLostDigits(CellFit& fit, double areaCm2) {
  std::vector<std::string> lost;
  for (const auto& [density, division] :
       {std::pair{fit.Jph.value, "Jph = Iph / S"}, std::pair{fit.Jo.value, "Jo = Io / S"}}) {
    if (density != 0 && std::fabs(density) < std::numeric_limits<double>::min()) {
      lost.push_back("the area S " + FormatRoundTrip(areaCm2) + " cm\xC2\xB2 is so large that " +
                     division + " = " + FormatRoundTrip(density) +
                     " A/cm\xC2\xB2 is subnormal: it has lost digits");
    }
  }
  fit.warnings.insert(fit.warnings.begin(), lost.begin(), lost.end());
}

FittedCellTexts TextsOfFit(const CellFit& fit, std::span<const IvPoint> measured) {
  FittedCellTexts texts;
  texts.S = FormatReal(fit.S.value);
  texts.Jo = FormatReal(fit.Jo.value);
  texts.Jph = FormatReal(fit.Jph.value);
  texts.Rs = FormatReal(fit.Rs.bound == FitBound::Zero ? 0.0 : fit.Rs.value);
  // A string of cells runs as one cell with the string's n: N times n per cell.
  texts.n = DotText(fit.n.value * static_cast<double>(fit.cells.value_or(1)));
  if (fit.Rsh.bound != FitBound::Infinity) {
    texts.Rsh = FormatReal(fit.Rsh.value);
    return texts;
  }
  // No shunt: a round resistance whose current (V − I·Rs)/Rsh stays below a billionth of
  // the short-circuit current at every measured point, so no figure text can show it.
  const double Rs = fit.Rs.bound == FitBound::Zero ? 0.0 : fit.Rs.value;
  double junction = 0;  // the largest |V − I·Rs| [V]
  double largest = 0;   // the largest measured |I| [A]
  for (const IvPoint& p : measured) {
    junction = std::max(junction, std::fabs(p.V - p.I * Rs));
    largest = std::max(largest, std::fabs(p.I));
  }
  const double Iph = std::fabs(fit.Jph.value * fit.S.value);
  const double Isc = Iph > 0 ? Iph : (largest > 0 ? largest : 1.0);
  double Rsh = PowerOfTenAbove(std::max(junction, 1.0) / (kNegligibleShunt * Isc));
  if (!std::isfinite(Rsh) || Rsh > 1e300) Rsh = 1e300;
  texts.Rsh = FormatReal(Rsh);
  texts.shuntStandIn = true;
  return texts;
}

RunSettings SettingsOfFit(const CellFit& fit, std::span<const IvPoint> measured,
                          const RunSettings& base) {
  RunSettings settings = base;
  // The n the texts carry, read as --n reads it: the run then is the one the command gives.
  const double n = DotValue(DotText(fit.n.value * static_cast<double>(fit.cells.value_or(1))));
  settings.constants.n = n;

  double Vmin = 0, Vmax = 0;
  for (const IvPoint& p : measured) {
    Vmin = std::min(Vmin, p.V);
    Vmax = std::max(Vmax, p.V);
  }
  const std::optional<double> Voc = OpenCircuitVoltage(fit, settings.constants, n);
  const double high = std::max(Vmax, Voc.value_or(Vmax));

  const SweepRange standard;
  // The default grid's last voltage, 0.999000000000001 V (docs/numerics.md): a listing of
  // the default grid is covered by it. The crossing needs a point beyond Voc.
  static const double lastStandard = [] {
    const SweepRange grid;
    double V = grid.start;
    for (double next = V; next <= grid.end; next = NextSweepVoltage(next, grid.step)) V = next;
    return V;
  }();
  const bool covered = Vmin >= standard.start && Vmax <= lastStandard &&
                       (!Voc || (*Voc > standard.start && *Voc < lastStandard - 0.005));
  if (covered) {
    settings.sweep = standard;
    return settings;
  }
  settings.sweep = SweepAround(Vmin, high);
  return settings;
}

FittedCellRun RunFittedCell(const FittedCellTexts& texts, const RunSettings& settings,
                            MeasurementListing* listing) {
  FittedCellRun outcome;
  outcome.settings = settings;
  KeepingSink sink;
  std::optional<MeasurementRun> run;
  if (listing != nullptr) {
    run.emplace(*listing, nullptr, &sink, std::nullopt);
  } else {
    run.emplace(nullptr, &sink);
  }
  try {
    run->SetSettings(settings);
    run->Execute(texts.S, texts.Jo, texts.Jph, texts.Rs, texts.Rsh);
  } catch (const std::exception& e) {
    outcome.error = EnglishOf(e);
  }
  if (sink.shown) {
    outcome.values = ResultValuesOf(run->Figures());
    outcome.texts = sink.shown;
  }
  return outcome;
}

FittedCellRun RunFittedCellOf(const CellFit& fit, const FittedCellTexts& texts,
                              std::span<const IvPoint> measured, const RunSettings& settings,
                              MeasurementListing* listing) {
  auto attempt = [&](const RunSettings& s) {
    if (listing != nullptr) listing->SetText({});
    return RunFittedCell(texts, s, listing);
  };
  FittedCellRun run = attempt(settings);
  if (!run.error.empty() && settings.sweep == SweepRange{}) {
    // The default grid reaches 1 V, which may lie far beyond the curve and its Voc, where
    // the cell's current is beyond what the stepping search can reach.
    double Vmin = 0, Vmax = 0;
    for (const IvPoint& p : measured) {
      Vmin = std::min(Vmin, p.V);
      Vmax = std::max(Vmax, p.V);
    }
    const double high = std::max(Vmax, fit.Voc.value_or(Vmax));
    RunSettings around = settings;
    around.sweep = SweepAround(Vmin, high);
    if (!(around.sweep == settings.sweep)) {
      FittedCellRun second = attempt(around);
      if (second.error.empty()) {
        second.note = "the stepping search cannot run the default sweep (" + run.error +
                      "): the fitted cell runs over the curve's own voltages";
        return second;
      }
      run = std::move(second);
    }
  }
  if (!run.error.empty() && run.settings.solver == Solver::Stepping) {
    RunSettings exact = run.settings;
    exact.solver = Solver::Exact;
    FittedCellRun third = attempt(exact);
    if (third.error.empty()) {
      third.note = "the stepping search cannot run the fitted cell (" + run.error +
                   "): the figures come from the exact solver";
      return third;
    }
    run = std::move(third);
  }
  if (!run.error.empty() && listing != nullptr) listing->SetText({});
  return run;
}

}  // namespace solar
