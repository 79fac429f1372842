#pragma once

#include <span>
#include <string>

#include "core/iv_point.h"

namespace solar {

/// The listed points of a run for other programs: UTF-8, LF line ends, the header "V,I,P"
/// and one line per point with V [V], I [A] and the delivered power P = −V·I [W] (as Pmax
/// is formed), each in its shortest round-trip form with ".".
std::string PointsCsv(std::span<const IvPoint> points);

}  // namespace solar
