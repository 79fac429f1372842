/*
 * Tests AxisLabelPattern's Format. A table pairs a pattern and a value with the exact label it
 * must write, using "." as the decimal and "," as the group separator. Further tests pass other
 * separators, including one outside ASCII and an empty one. They also cover the largest double,
 * infinity and NaN.
 */
#include "ui/axis_label_pattern.h"

#include <gtest/gtest.h>

#include <QString>
#include <limits>

namespace solar {
namespace {

// One table row; on failure, why and pattern are streamed beside the mismatch to name the row.
struct LabelCase {
  const char* why;
  const char* pattern;
  double value;
  const char* label;
};

// The voltage pattern keeps at most twelve fraction digits and the current pattern six, as the
// 0.0012345678 → "0.001235" and 0.123456789012345 → "0.123456789012" rows show.
constexpr const char* kVoltage = "#,###0.############";
constexpr const char* kCurrent = "#,#####0.######";

// -0.01 + 9 * 0.001 sums to a double just off -0.001, and six fraction digits round it back to
// "-0.001".
const LabelCase kLabelCases[] = {
    {"a negative voltage carries a leading minus", kVoltage, -0.2, "-0.2"},
    {"zero has no separator and no fraction", kVoltage, 0, "0"},
    {"a small current keeps its significant digits", kCurrent, 0.001, "0.001"},
    {"the fixed minimum of the current axis", kCurrent, -0.01, "-0.01"},
    {"thousands are grouped in threes", kVoltage, 1234.5, "1,234.5"},
    {"and further groups follow every three digits", kCurrent, -1234567, "-1,234,567"},
    {"three digits need no separator", kVoltage, 999, "999"},
    {"the value is the nearest with six fraction digits", kCurrent, 0.0012345678, "0.001235"},
    {"a sum of steps one rounding off its label value still reads clean", kCurrent,
     -0.01 + 9 * 0.001, "-0.001"},
    {"a tick a rounding error below zero is zero, without a sign", kCurrent, -1.7e-18, "0"},
    {"twelve fraction digits on the voltage axis", kVoltage, 0.123456789012345, "0.123456789012"},
    {"a whole number loses its separator", kVoltage, 1.0000000000001, "1"},
    {"a pattern with two zero fraction digits always writes them", "0.00", 2.5, "2.50"},
    {"a pattern with two zero integer digits pads with zeros", "00.#", 3.25, "03.2"},
};

TEST(AxisLabelPattern, WritesTheNearestNumberByThePattern) {
  for (const LabelCase& c : kLabelCases) {
    EXPECT_EQ(AxisLabelPattern(c.pattern).Format(c.value, u'.', QStringLiteral(",")),
              QString::fromUtf8(c.label))
        << c.why << " (" << c.pattern << ")";
  }
}

TEST(AxisLabelPattern, UsesTheSystemSeparators) {
  const AxisLabelPattern pattern(kVoltage);
  EXPECT_EQ(pattern.Format(-1234.5, u',', QStringLiteral(".")), QStringLiteral("-1.234,5"));
  EXPECT_EQ(pattern.Format(1234567.25, u'.', QString(QChar(0x202F))),
            QString::fromUtf8("1\u202F234\u202F567.25"))
      << "a group separator outside ASCII, as some locales have";
  // An empty group separator leaves the digits ungrouped.
  EXPECT_EQ(pattern.Format(1234, u'.', QString()), QStringLiteral("1234"))
      << "a locale without group separator";
}

TEST(AxisLabelPattern, WritesTheLargestDoubleAndTheNonNumbers) {
  const AxisLabelPattern pattern(kCurrent);
  // The largest double has 309 integer digits, so grouping in threes makes 103 groups and the 102
  // separators counted below.
  const QString largest = pattern.Format(std::numeric_limits<double>::max(), u'.', ",");
  EXPECT_TRUE(largest.startsWith(QStringLiteral("179,769,313,486,231,570")))
      << largest.toStdString();
  EXPECT_EQ(largest.count(u','), 102);
  EXPECT_EQ(pattern.Format(std::numeric_limits<double>::infinity(), u'.', ","), "INF");
  EXPECT_EQ(pattern.Format(std::numeric_limits<double>::quiet_NaN(), u'.', ","), "NAN");
}

}  // namespace
}  // namespace solar
