#include "ui/run_legend.h"

#include <string>

#include "measure/number_text.h"
#include "measure/run_settings_text.h"

namespace solar {

QString RunLegendText(const StoredRun& run, std::size_t index) {
  std::string text = std::to_string(index + 1);
  if (run.parametersKnown) {
    const CellParameters& p = run.parameters;
    text += ": S=" + FormatReal(p.S) + " Jo=" + FormatReal(p.Jo) + " Jph=" + FormatReal(p.Jph) +
            " Rs=" + FormatReal(p.Rs) + " Rsh=" + FormatReal(p.Rsh);
    const std::string settings = SettingAssignments(run.settings, FormatReal);
    if (!settings.empty()) text += " " + settings;
  }
  return QString::fromStdString(text);
}

QString OmittedRunsText(std::size_t count) {
  std::string text = "ほか " + std::to_string(count) + " 回の実行 (1";
  if (count > 1) text += "–" + std::to_string(count);
  return QString::fromStdString(text + ")");
}

}  // namespace solar
