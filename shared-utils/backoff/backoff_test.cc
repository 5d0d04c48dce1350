/*
 * These tests pin the delays computed by Config::Backoff and the range of the random source behind
 * them. Since each jittered delay depends on a random draw, those cases repeat 200 times and check
 * bounds, while configs with zero jitter let the growth be compared with a formula.
 */
#include "shared-utils/backoff/backoff.h"

#include <gtest/gtest.h>

#include <cmath>

namespace trevalon::backoff {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(Backoff, DefaultConfigValues) {
  EXPECT_EQ(DefaultConfig.MaxDelay, seconds(120));
  EXPECT_EQ(DefaultConfig.BaseDelay, seconds(1));
  EXPECT_EQ(DefaultConfig.Factor, 1.6);
  EXPECT_EQ(DefaultConfig.Jitter, 0.2);
}

TEST(Backoff, DelaysStayWithinTheirJitteredRange) {
  struct Row {
    int retries;
    Duration low, high;  // [low, high)
  };
  // For two retries, 1 s × 1.6² = 2.56 s, and a 20% spread gives 2.048 s to 3.072 s. From 11
  // retries on, growth passes the 120 s cap, so the spread applies to 120 s. A count of -1 skips
  // growth but still gets jitter, unlike 0.
  const Row rows[] = {
      {0, seconds(1), seconds(1) + Duration(1)},  // exactly the base delay
      {-1, milliseconds(800), milliseconds(1200)},
      {1, milliseconds(1280), milliseconds(1920)},
      {2, milliseconds(2048), milliseconds(3072)},
      {11, seconds(96), seconds(144)},
      {50, seconds(96), seconds(144)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.retries);
    for (int i = 0; i < 200; ++i) {
      Duration d = DefaultConfig.Backoff(row.retries);
      ASSERT_GE(d, row.low);
      ASSERT_LT(d, row.high);
    }
  }
}

TEST(Backoff, WithoutJitterGrowsByTheFactorUpToTheCap) {
  Config c{seconds(120), seconds(1), 1.6, 0};
  for (int r = 1; r <= 15; ++r) {
    SCOPED_TRACE(r);
    double want = std::min(1e9 * std::pow(1.6, r), 120e9);
    // The loop multiplies step by step; allow the rounding of those steps.
    EXPECT_NEAR(static_cast<double>(c.Backoff(r).count()), want, 1e3);
  }
  EXPECT_EQ(c.Backoff(50), seconds(120));
  EXPECT_EQ(c.Backoff(-5), seconds(1));
}

TEST(Backoff, NegativeResultsBecomeZero) {
  Config c{seconds(10), seconds(1), 2, 5};  // a jitter above 1 can pull the delay below zero
  // Three doublings give 8 s, and the jitter multiplier runs from -4 up to 6, so many raw results
  // are negative.
  for (int i = 0; i < 200; ++i) EXPECT_GE(c.Backoff(3), Duration::zero());
}

TEST(Backoff, DefaultFloat64IsInTheUnitInterval) {
  for (int i = 0; i < 1000; ++i) {
    double f = DefaultFloat64();
    ASSERT_GE(f, 0.0);
    ASSERT_LT(f, 1.0);
  }
}

}  // namespace
}  // namespace trevalon::backoff
