/*
 * Writes a run's listed points as CSV text, with a leading comment line that names the settings
 * where they differ from the defaults.
 */
#include "batch/points_file.h"

#include "core/delivered_power.h"
#include "measure/model_name.h"
#include "measure/round_trip_number.h"
#include "measure/solver_name.h"

namespace solar {

std::string PointsCsv(std::span<const IvPoint> points, const RunSettings& settings) {
  std::string text;
  if (!settings.IsDefault()) {
    const ModelConstants& c = settings.constants;
    const SweepRange& s = settings.sweep;
    text += "# n=" + FormatRoundTrip(c.n) + ",T=" + FormatRoundTrip(c.T) +
            ",k=" + FormatRoundTrip(c.k) + ",q=" + FormatRoundTrip(c.q) +
            ",Pin=" + FormatRoundTrip(c.Pin) + ",sweep=" + FormatRoundTrip(s.start) + ':' +
            FormatRoundTrip(s.end) + ':' + FormatRoundTrip(s.step);
    // The solver and the double-diode values are added only where they differ from the stepping
    // search and the single-diode model.
    if (settings.solver != Solver::Stepping)
      text += ",solver=" + std::string(SolverName(settings.solver));
    if (settings.model == DiodeModel::Double) {
      text += ",model=" + std::string(ModelName(settings.model)) +
              ",Jo2=" + FormatRoundTrip(settings.secondDiode.Jo2) +
              ",n2=" + FormatRoundTrip(settings.secondDiode.n2);
    }
    text += '\n';
  }
  text += "V,I,P\n";
  // About 60 bytes a line: three numbers of up to 24 characters and their separators.
  text.reserve(text.size() + points.size() * 64);
  for (const IvPoint& p : points) {
    text += FormatRoundTrip(p.V);
    text += ',';
    text += FormatRoundTrip(p.I);
    text += ',';
    // P comes from DeliveredPower, the way Pmax is formed, and not from the two numbers written
    // before it.
    text += FormatRoundTrip(DeliveredPower(p));
    text += '\n';
  }
  return text;
}

}  // namespace solar
