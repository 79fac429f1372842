#include "measure/shown_runs_notice.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "measure/settings_notice.h"

namespace solar {
namespace {

std::string Described(const RunSettings& settings) {
  return settings.IsDefault() ? "初期値" : SettingsNotice(settings);
}

/// "は" and the settings, a blank between them where they begin with a Latin letter, as
/// Japanese text sets Latin words apart: "は初期値", "は n 1.2".
std::string Wa(const RunSettings& settings) {
  const std::string described = Described(settings);
  const bool latin = !described.empty() && static_cast<unsigned char>(described.front()) < 0x80;
  return (latin ? "は " : "は") + described;
}

/// "1–3,5": run numbers from 1, a stretch of consecutive runs as its first and last.
std::string RunNumbers(const std::vector<std::size_t>& indices) {
  std::string text;
  for (std::size_t i = 0; i < indices.size();) {
    std::size_t j = i;
    while (j + 1 < indices.size() && indices[j + 1] == indices[j] + 1) ++j;
    if (!text.empty()) text += ',';
    text += std::to_string(indices[i] + 1);
    if (j > i) text += "–" + std::to_string(indices[j] + 1);
    i = j + 1;
  }
  return text;
}

struct Group {
  RunSettings settings;
  std::vector<std::size_t> runs;  // indices, rising
};

}  // namespace

std::string ShownRunsNotice(std::span<const RunSettings> shown, const RunSettings& next) {
  const bool allNext =
      std::all_of(shown.begin(), shown.end(), [&](const RunSettings& s) { return s == next; });
  if (allNext) return next.IsDefault() ? std::string() : "設定: " + Described(next);

  std::vector<Group> groups;  // in the order of their first run
  for (std::size_t i = 0; i < shown.size(); ++i) {
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const Group& g) { return g.settings == shown[i]; });
    if (group == groups.end()) group = groups.insert(groups.end(), Group{shown[i], {}});
    group->runs.push_back(i);
  }
  std::string notice = "設定: ";
  if (groups.size() == 1) {
    notice += Described(groups.front().settings);
  } else {
    for (std::size_t g = 0; g < groups.size(); ++g) {
      if (g > 0) notice += "、";
      notice += "実行 " + RunNumbers(groups[g].runs) + " " + Wa(groups[g].settings);
    }
  }
  return notice + "（次の実行" + Wa(next) + "）";
}

}  // namespace solar
