#include "ui/run_legend.h"

#include <array>
#include <string>

#include "measure/number_text.h"

namespace solar {
namespace {

// The ten colours of matplotlib's "tab10" cycle, chosen for telling curves apart on white.
constexpr std::array<QRgb, 10> kColours = {0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd,
                                           0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf};

}  // namespace

QColor RunColour(std::size_t index) {
  return QColor::fromRgb(kColours[index % kColours.size()]);
}

QString RunLegendText(const StoredRun& run, std::size_t index) {
  std::string text = std::to_string(index + 1);
  if (run.parametersKnown) {
    const CellParameters& p = run.parameters;
    text += ": S=" + FormatReal(p.S) + " Jo=" + FormatReal(p.Jo) + " Jph=" + FormatReal(p.Jph) +
            " Rs=" + FormatReal(p.Rs) + " Rsh=" + FormatReal(p.Rsh);
  }
  return QString::fromStdString(text);
}

}  // namespace solar
