#pragma once

#include <span>
#include <string>

#include "core/iv_point.h"
#include "core/run_settings.h"

namespace solar {

/// The listed points of a run for other programs: UTF-8, LF line ends, the header "V,I,P"
/// and one line per point with V [V], I [A] and the delivered power P = −V·I [W] (as Pmax
/// is formed), each in its shortest round-trip form with ".". Points of settings other than
/// the defaults are preceded by a comment line that names them all:
/// "# n=1.2,T=320,k=1.3807e-23,q=1.6022e-19,Pin=0.1,sweep=0:0.9:0.001".
std::string PointsCsv(std::span<const IvPoint> points, const RunSettings& settings = {});

}  // namespace solar
