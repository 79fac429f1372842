/*
 * Records the measured curve's largest |I| and |V| and whether any point delivers power, then
 * checks a fitted circuit against fixed junction limits and those extents. Each check returns the
 * text of the rule it breaks, or nothing; Violation runs them in a fixed order and returns the
 * first. Every check is a negated comparison, so a NaN parameter fails it rather than passing.
 */
#include "fit/physical_domain.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace solar::fit {
namespace {

/// No measurement resolves a current to ten digits: a photocurrent below 0 by less than
/// this fraction of the largest measured current is 0 to the curve.
constexpr double kResolution = 1e-10;

// Three significant digits, enough for a reason message.
std::string Text(double v) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 3);
  return std::string(buffer, end.ptr);
}

}  // namespace

PhysicalDomain::PhysicalDomain(std::span<const IvPoint> points, std::optional<std::size_t> cells)
    : cells_(cells) {
  if (points.empty()) return;
  for (const IvPoint& p : points) {
    largestCurrent_ = std::max(largestCurrent_, std::fabs(p.I));
    curveVoltage_ = std::max(curveVoltage_, std::fabs(p.V));
    // Delivering power means a point at V > 0 with I < 0, the sign convention the photocurrent and
    // saturation checks rely on.
    delivers_ = delivers_ || (p.V > 0 && p.I < 0);
  }
}

std::optional<std::string> PhysicalDomain::IdealityFactor(double n) const {
  // Without the number of cells, a curve within one junction's voltage is one cell; beyond
  // it, a string of unknown length, whose n has no upper limit here.
  const std::optional<std::size_t> cells = cells_ ? cells_
                                           : curveVoltage_ <= kOneCellVoltage
                                               ? std::optional<std::size_t>(1)
                                               : std::nullopt;
  // With no cell count and a curve beyond kOneCellVoltage, count stays 1 and the upper limit below
  // is skipped. With 36 cells, n 30 gives 0.833 per cell and passes.
  const double count = static_cast<double>(cells.value_or(1));
  const double perCell = n / count;
  const std::string which = cells && *cells > 1 ? "n per cell " : "n ";
  if (!(perCell >= kLeastIdeality))
    return which + Text(perCell) + " is below " + Text(kLeastIdeality) +
           ", less than any junction's ideality factor";
  if (cells && !(perCell <= kMostIdeality))
    return which + Text(perCell) + " is above " + Text(kMostIdeality) +
           ", beyond any junction's ideality factor";
  return std::nullopt;
}

std::optional<std::string> PhysicalDomain::Photocurrent(double Iph, double noise) const {
  if (delivers_ && !(Iph > 0))
    return "the photocurrent " + Text(Iph) + " A is not above 0, though the curve delivers power";
  // The tolerance is the larger of the fit's noise and 1e-10 of the largest current: for 8 A and a
  // noise of 1e-4 A, an Iph down to −1e-4 A still passes.
  if (!(Iph >= -std::max(noise, kResolution * largestCurrent_)))
    return "the photocurrent " + Text(Iph) + " A is negative";
  // For a largest measured current of 8 A, any Iph above 24 A is refused.
  if (!(Iph <= kMostPhotocurrentRatio * largestCurrent_))
    return "the photocurrent " + Text(Iph) + " A is more than " + Text(kMostPhotocurrentRatio) +
           " times the largest measured current " + Text(largestCurrent_) +
           " A, which no point of the curve can show";
  return std::nullopt;
}

std::optional<std::string> PhysicalDomain::SaturationCurrent(double Io, double Iph) const {
  if (!(Io < Iph))
    return "the saturation current " + Text(Io) + " A is not below the photocurrent " + Text(Iph) +
           " A, so the cell's open-circuit voltage would be below n·Vt·ln 2, where no curve "
           "that delivers power ends";
  return std::nullopt;
}

std::optional<std::string> PhysicalDomain::SeriesResistance(double Rs) const {
  if (!(Rs >= 0)) return "Rs " + Text(Rs) + " Ω is negative";
  return std::nullopt;
}

std::optional<std::string> PhysicalDomain::ShuntResistance(double Gsh) const {
  if (!(Gsh >= 0)) return "1/Rsh " + Text(Gsh) + " S is negative";
  return std::nullopt;
}

std::optional<std::string> PhysicalDomain::Violation(const DiodeCircuit& c, double Vt, bool dark,
                                                     bool nHeld, double noise) const {
  // A held n is not judged. A dark circuit skips both the photocurrent and the saturation check,
  // and the saturation check runs only for a curve that delivers power.
  if (!nHeld)
    if (auto v = IdealityFactor(c.nVt / Vt)) return v;
  if (!dark) {
    if (auto v = Photocurrent(c.Iph, noise)) return v;
    if (delivers_)
      if (auto v = SaturationCurrent(c.Io, c.Iph)) return v;
  }
  if (auto v = SeriesResistance(c.Rs)) return v;
  if (auto v = ShuntResistance(c.Gsh)) return v;
  return std::nullopt;
}

}  // namespace solar::fit
