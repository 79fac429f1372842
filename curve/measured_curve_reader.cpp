#include "curve/measured_curve_reader.h"

namespace solar {

MeasuredCurve ReadMeasuredCurve(const std::string& path, const CurveReadOptions&) {
  throw CurveReadError(path + ": the readers are not built yet");
}

MeasuredCurve ReadMeasuredCurve(std::istream&, const std::string& name, const CurveReadOptions&) {
  throw CurveReadError(name + ": the readers are not built yet");
}

}  // namespace solar
