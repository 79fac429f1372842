#include "measure/points_file.h"

#include "core/delivered_power.h"
#include "measure/round_trip_number.h"

namespace solar {

std::string PointsCsv(std::span<const IvPoint> points) {
  std::string text = "V,I,P\n";
  // About 60 bytes a line: three numbers of up to 24 characters and their separators.
  text.reserve(text.size() + points.size() * 64);
  for (const IvPoint& p : points) {
    text += FormatRoundTrip(p.V);
    text += ',';
    text += FormatRoundTrip(p.I);
    text += ',';
    text += FormatRoundTrip(DeliveredPower(p));
    text += '\n';
  }
  return text;
}

}  // namespace solar
