/*
 * Turns the RMSEs of the single- and double-diode fits of the same points back into sums of
 * squares, scores each model with AIC and BIC, runs the nested-model F-test on the drop in that
 * sum, and writes the verdict as one sentence. The two helpers format numbers for that sentence
 * only.
 */
#include "fit/model_comparison.h"

#include <boost/math/distributions/fisher_f.hpp>
#include <charconv>
#include <cmath>
#include <limits>

namespace solar {
namespace {

std::string Digits(double v, int digits) {
  char buffer[32];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, digits);
  return std::string(buffer, end.ptr);
}

// Probabilities of 1e-3 and above get two significant digits; smaller ones get one digit after the
// point in scientific form, as 4.1e-04.
std::string Probability(double p) {
  if (p >= 1e-3) return Digits(p, 2);
  char buffer[32];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, p, std::chars_format::scientific, 1);
  return std::string(buffer, end.ptr);
}

}  // namespace

ModelComparison CompareModels(std::size_t points, std::size_t singleParameters,
                              std::size_t doubleParameters, double rmseSingle, double rmseDouble) {
  ModelComparison c;
  c.points = points;
  c.singleParameters = singleParameters;
  c.doubleParameters = doubleParameters;
  c.rmseSingle = rmseSingle;
  c.rmseDouble = rmseDouble;
  const auto m = static_cast<double>(points);
  const auto p1 = static_cast<double>(singleParameters);
  const auto p2 = static_cast<double>(doubleParameters);
  // RMSE squared times m recovers each sum of squares: an RMSE of 1e-3 A over 100 points gives
  // 1e-4.
  const double ssr1 = rmseSingle * rmseSingle * m, ssr2 = rmseDouble * rmseDouble * m;
  // A sum of squares of 0 (a curve the model holds exactly) has the criteria at −∞.
  const auto criterion = [m](double ssr, double penalty) {
    return ssr > 0 ? m * std::log(ssr / m) + penalty : -std::numeric_limits<double>::infinity();
  };
  c.aicSingle = criterion(ssr1, 2 * p1);
  c.aicDouble = criterion(ssr2, 2 * p2);
  c.bicSingle = criterion(ssr1, p1 * std::log(m));
  c.bicDouble = criterion(ssr2, p2 * std::log(m));

  const double d1 = p2 - p1, d2 = m - p2;
  const double gain = ssr1 - ssr2;
  // A gain that is not positive, NaN included, means the second diode explains nothing, so F is 0
  // and p is 1. A gain that reaches a zero sum for the double fit gives F at +∞ and p at 0.
  if (!(gain > 0)) {
    c.F = 0;
    c.p = 1;
  } else if (!(ssr2 > 0)) {
    c.F = std::numeric_limits<double>::infinity();
    c.p = 0;
  } else {
    c.F = (gain / d1) / (ssr2 / d2);
    // Boost.Math's F distribution: its complement is the upper tail, accurate far into it.
    const boost::math::fisher_f_distribution<double> distribution(d1, d2);
    c.p = boost::math::cdf(boost::math::complement(distribution, c.F));
  }
  c.justified = c.p < kJustifiedLevel;

  // The percentage drop in RMSE: 2.0e-3 to 1.9e-3 gives 5, written with two significant digits,
  // and three from 10 % up.
  const double lowered = rmseSingle > 0 ? 100 * (rmseSingle - rmseDouble) / rmseSingle : 0;
  std::string sentence = lowered > 0 ? "the second diode lowers the RMSE by " +
                                           Digits(lowered, lowered >= 10 ? 3 : 2) + " %"
                                     : "the second diode does not lower the RMSE";
  sentence += c.justified ? " and is justified" : " and is not justified by these points";
  sentence += " (F = " + Digits(c.F, 3) + ", p = " + Probability(c.p) + ")";
  c.sentence = sentence;
  return c;
}

}  // namespace solar
