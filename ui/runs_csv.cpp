#include "ui/runs_csv.h"

#include "core/delivered_power.h"
#include "measure/round_trip_number.h"

namespace solar {

std::string RunsCsv(std::span<const StoredRun> runs) {
  std::string csv;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const StoredRun& run = runs[r];
    csv += "# run " + std::to_string(r + 1);
    if (run.parametersKnown) {
      const CellParameters& p = run.parameters;
      csv += ": S=" + FormatRoundTrip(p.S) + " Jo=" + FormatRoundTrip(p.Jo) +
             " Jph=" + FormatRoundTrip(p.Jph) + " Rs=" + FormatRoundTrip(p.Rs) +
             " Rsh=" + FormatRoundTrip(p.Rsh);
    }
    csv += '\n';
  }
  csv += "run,V,I,P\n";
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::string number = std::to_string(r + 1);
    for (const IvPoint& point : runs[r].ListedPoints()) {
      csv.append(number)
          .append(",")
          .append(FormatRoundTrip(point.V))
          .append(",")
          .append(FormatRoundTrip(point.I))
          .append(",")
          .append(FormatRoundTrip(DeliveredPower(point)))
          .append("\n");
    }
  }
  return csv;
}

}  // namespace solar
