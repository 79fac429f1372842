#include "ui/point_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace solar {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// Points are told apart by their current, which here numbers them in the order added.
std::vector<double> CurrentsInStoreOrder(const PointStore& store) {
  std::vector<double> order;
  for (const IvPoint& point : store.Points()) order.push_back(point.I);
  return order;
}

struct OrderCase {
  const char* why;
  std::vector<double> voltages;  // added in this order; point k gets current k
  std::vector<double> expected;  // currents in store order
};

const OrderCase kOrderCases[] = {
    {"ascending voltages are appended", {-0.2, -0.199, -0.198}, {0, 1, 2}},
    {"the two first points of a run share a voltage and keep their order",
     {-0.2, -0.2, -0.199},
     {0, 1, 2}},
    {"a second run lands after the stored points of the same voltage",
     {-0.2, -0.2, 0.5, 0.999, -0.2, -0.2, 0.5, 0.999},
     {0, 1, 4, 5, 2, 6, 3, 7}},
    {"a voltage below every stored one goes to the front", {0.1, 0.2, -0.5}, {2, 0, 1}},
    {"a voltage between stored ones goes after the last one not greater",
     {0.1, 0.3, 0.2, 0.2},
     {0, 2, 3, 1}},
    {"descending voltages end up reversed", {3, 2, 1}, {2, 1, 0}},
    {"negative and positive zero are the same voltage", {0.0, -0.0, 0.0}, {0, 1, 2}},
    {"a NaN voltage, greater than nothing, is appended and stays where it lands",
     {0.5, kNaN, 0.1, 0.7},
     {0, 1, 2, 3}},
};

TEST(PointStore, KeepsVoltageOrderAndTheOrderOfEqualVoltages) {
  for (const OrderCase& c : kOrderCases) {
    PointStore store;
    for (std::size_t k = 0; k < c.voltages.size(); ++k) {
      store.Add(c.voltages[k], static_cast<double>(k));
    }
    EXPECT_EQ(CurrentsInStoreOrder(store), c.expected) << c.why;
    EXPECT_EQ(store.Size(), c.voltages.size()) << c.why;
  }
}

/// The placement rule as written: walk back from the end over every stored point whose
/// voltage is greater, and insert there.
void PlaceOneByOne(std::vector<IvPoint>& points, IvPoint point) {
  std::size_t position = points.size();
  if (!points.empty() && point.V < points.back().V) {
    while (position > 0 && points[position - 1].V > point.V) --position;
  }
  points.insert(points.begin() + static_cast<std::ptrdiff_t>(position), point);
}

// Runs of a sweep-like grid with repeated voltages, read back at random moments, must give
// exactly what placing the points one by one gives.
TEST(PointStore, MatchesPlacingThePointsOneByOne) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> voltageStep(0, 40);
  std::uniform_int_distribution<int> readNow(0, 15);
  for (int trial = 0; trial < 20; ++trial) {
    PointStore store;
    std::vector<IvPoint> expected;
    double current = 0;
    for (int run = 0; run < 4; ++run) {
      // Each run starts low and mostly climbs, like a sweep, with some steps back; voltages
      // on a grid of millivolts, so that runs share many of them exactly.
      int millivolts = -200;
      for (int i = 0; i < 60; ++i) {
        millivolts += voltageStep(random) - 5;
        const double V = millivolts * 0.001;
        store.Add(V, current);
        PlaceOneByOne(expected, {V, current});
        current += 1;
        if (readNow(random) == 0) {
          ASSERT_EQ(store.Points(), expected) << trial;
        }
      }
    }
    ASSERT_EQ(store.Points(), expected) << trial;
  }
}

TEST(PointStore, SpansTheStoredVoltagesThatAreNumbers) {
  PointStore store;
  double lowest = 0, highest = 0;
  EXPECT_FALSE(store.VoltageSpan(lowest, highest)) << "an empty store has no span";

  store.Add(0.3, 0);
  store.Add(-0.2, 0);
  store.Add(0.999, -0.02);  // a current outside the chart's range still counts
  ASSERT_TRUE(store.VoltageSpan(lowest, highest));
  EXPECT_EQ(lowest, -0.2);
  EXPECT_EQ(highest, 0.999);

  store.Add(kNaN, 0);
  store.Add(-0.3, 0);  // lands after the NaN, not at the front
  ASSERT_TRUE(store.VoltageSpan(lowest, highest));
  EXPECT_EQ(lowest, -0.3);
  EXPECT_EQ(highest, 0.999);
}

}  // namespace
}  // namespace solar
