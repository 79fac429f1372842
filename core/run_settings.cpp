#include "core/run_settings.h"

#include <cmath>
#include <string>
#include <string_view>

#include "core/setting_error.h"

namespace solar {
namespace {

// The settings as the window's dialog names them; every message starts with the name.
constexpr std::string_view kIdealityFactor = "理想係数 n";
constexpr std::string_view kTemperature = "温度 T";
constexpr std::string_view kBoltzmann = "ボルツマン定数 k";
constexpr std::string_view kCharge = "電気素量 q";
constexpr std::string_view kLightPower = "入射光の電力密度 Pin";
constexpr std::string_view kStart = "掃引の開始電圧";
constexpr std::string_view kEnd = "掃引の終了電圧";
constexpr std::string_view kStep = "掃引の電圧刻み";
constexpr std::string_view kSecondSaturation = "第二ダイオードの飽和電流密度 Jo2";
constexpr std::string_view kSecondIdeality = "第二ダイオードの理想係数 n2";

// As in the program's other messages, a blank stands only between a Latin name or number
// and the Japanese text around it.
[[noreturn]] void Reject(std::string_view name, std::string_view rule) {
  const auto latin = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  std::string message(name);
  if (latin(name.back())) message += ' ';
  message += "は";
  if (latin(rule.front())) message += ' ';
  message.append(rule);
  throw ESettingError(message);
}

void CheckFinite(double value, std::string_view name) {
  if (!std::isfinite(value)) Reject(name, "有限の数でなければなりません");
}

void CheckPositive(double value, std::string_view name) {
  CheckFinite(value, name);
  if (!(value > 0)) Reject(name, "0 より大きくなければなりません");
}

}  // namespace

std::uint64_t CountSweepPoints(const SweepRange& sweep, std::uint64_t limit) {
  std::uint64_t points = 0;
  for (double V = sweep.start; V <= sweep.end && points <= limit;
       V = NextSweepVoltage(V, sweep.step)) {
    ++points;
  }
  return points;
}

void CheckRunSettings(const RunSettings& settings) {
  const ModelConstants& c = settings.constants;
  CheckPositive(c.n, kIdealityFactor);
  CheckPositive(c.T, kTemperature);
  CheckPositive(c.k, kBoltzmann);
  CheckPositive(c.q, kCharge);
  CheckPositive(c.Pin, kLightPower);

  const SweepRange& s = settings.sweep;
  CheckFinite(s.start, kStart);
  CheckFinite(s.end, kEnd);
  CheckPositive(s.step, kStep);
  if (s.end < s.start) Reject(kEnd, "開始電圧以上でなければなりません");
  // The default grid's 1200 points need no count; a study checks its settings once a set.
  if (s != SweepRange{} && CountSweepPoints(s) > kMaxSweepPoints) {
    Reject("掃引の点数", std::to_string(kMaxSweepPoints) + " 以下でなければなりません");
  }
  if (settings.model == DiodeModel::Double) {
    CheckFinite(settings.secondDiode.Jo2, kSecondSaturation);
    CheckPositive(settings.secondDiode.n2, kSecondIdeality);
    if (settings.solver != Solver::Exact) Reject("二ダイオードモデル", "解法 厳密解 で計算します");
  }
}

}  // namespace solar
