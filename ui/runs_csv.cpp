/*
 * Builds the CSV text of stored runs in one string, in three parts: a comment line per run naming
 * its parameters and non-default settings, then one table of every run's listed points keyed by
 * run number, then, when given, the measured curve as a block of its own. AppendRow writes the
 * V,I,P columns both tables share, and CommentSafe keeps a file name inside its comment line.
 */
#include "ui/runs_csv.h"

#include "core/delivered_power.h"
#include "curve/measured_curve.h"
#include "measure/round_trip_number.h"
#include "measure/run_settings_text.h"
#include "ui/measured_curve_series.h"

namespace solar {
namespace {

void AppendRow(std::string& csv, const IvPoint& point) {
  csv.append(FormatRoundTrip(point.V))
      .append(",")
      .append(FormatRoundTrip(point.I))
      .append(",")
      .append(FormatRoundTrip(DeliveredPower(point)))
      .append("\n");
}

// A file name may hold a line end, which would end the comment line and start a row.
std::string CommentSafe(std::string text) {
  for (char& c : text) {
    // Only control bytes are replaced: "a\nb.csv" becomes "a?b.csv", while bytes from 0x80 up,
    // such as UTF-8 letters, pass because the cast makes them unsigned.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

void AppendMeasured(std::string& csv, const MeasuredCurve& curve) {
  csv += "\n# measured: " + CommentSafe(MeasuredCurveName(curve).toStdString()) + " (" +
         std::to_string(curve.points.size()) + " points)\n";
  csv += "V,I,P\n";
  for (const IvPoint& point : curve.points) AppendRow(csv, point);
}

}  // namespace

std::string RunsCsv(std::span<const StoredRun> runs, const MeasuredCurve* measured) {
  std::string csv;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const StoredRun& run = runs[r];
    csv += "# run " + std::to_string(r + 1);
    // A run without known parameters gets the bare line "# run 3".
    if (run.parametersKnown) {
      const CellParameters& p = run.parameters;
      csv += ": S=" + FormatRoundTrip(p.S) + " Jo=" + FormatRoundTrip(p.Jo) +
             " Jph=" + FormatRoundTrip(p.Jph) + " Rs=" + FormatRoundTrip(p.Rs) +
             " Rsh=" + FormatRoundTrip(p.Rsh);
      const std::string settings = SettingAssignments(run.settings, FormatRoundTrip);
      if (!settings.empty()) csv += " " + settings;
    }
    csv += '\n';
  }
  // The single header follows every comment line, so the rows form one table after the comments.
  csv += "run,V,I,P\n";
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::string number = std::to_string(r + 1);
    // Rows come from ListedPoints, not from every point the run holds.
    for (const IvPoint& point : runs[r].ListedPoints()) {
      csv.append(number).append(",");
      AppendRow(csv, point);
    }
  }
  if (measured != nullptr) AppendMeasured(csv, *measured);
  return csv;
}

}  // namespace solar
