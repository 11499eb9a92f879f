/*
 * Checks the platform clock in its two modes: virtual, where time stands still until a test steps
 * it, and real. The mode is global, so each test that goes virtual switches back to real before it
 * ends.
 */
#include "platform/foundation/clock.h"

#include <gtest/gtest.h>

TEST(Clock, VirtualTimeMovesOnlyWhenStepped) {
  platform::clock_use_virtual();
  const int64_t start = platform::clock_now_ms();
  const int64_t wall = platform::clock_wall_seconds();
  EXPECT_EQ(platform::clock_now_ms(), start);
  platform::clock_advance_ms(10'500);
  EXPECT_EQ(platform::clock_now_ms(), start + 10'500);
  // A step of 10.5 s adds 10 or 11 whole seconds, depending on the fraction the clock started
  // from, hence the lower bound.
  EXPECT_GE(platform::clock_wall_seconds(), wall + 10);
  platform::clock_use_real();
  EXPECT_FALSE(platform::clock_is_virtual());
}

TEST(Clock, VirtualWallTimeCanBeSetAndMovesWithTheSteps) {
  platform::clock_use_virtual();
  const int64_t start = platform::clock_now_ms();
  platform::clock_set_virtual_wall_seconds(1'400'520'600);
  EXPECT_EQ(platform::clock_wall_seconds(), 1'400'520'600);
  EXPECT_EQ(platform::clock_now_ms(), start);
  platform::clock_advance_ms(86'400'000);
  EXPECT_EQ(platform::clock_wall_seconds(), 1'400'520'600 + 86'400);
  platform::clock_use_real();
}

TEST(Clock, RealTimeIsMonotonic) {
  platform::clock_use_real();
  const int64_t a = platform::clock_now_ms();
  const int64_t b = platform::clock_now_ms();
  EXPECT_LE(a, b);
}
