/*
 * Exercises a local Startup with a repeated request and a nested one, both from a single thread.
 */
#include "utils/startup/startup.h"

#include <gtest/gtest.h>

namespace trevalon {
namespace {

TEST(Startup, RunsOnceAndASecondRequestDoesNothing) {
  Startup startup;
  int runs = 0;
  startup.Run("pkg", [&] { ++runs; });
  startup.Run("pkg", [&] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(startup.Done());
}

TEST(StartupDeathTest, RequestWhileRunningStopsTheProcess) {
  Startup startup;
  // The inner Run finds its own thread id in runner_ and panics before locking mu_, which the
  // outer Run holds.
  EXPECT_DEATH(startup.Run("pkg", [&] { startup.Run("pkg", [] {}); }),
               "start-up of pkg requested while it runs");
}

}  // namespace
}  // namespace trevalon
