#include "clientkit/platform/PeriodicTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace clientkit;
using Clock = std::chrono::steady_clock;

TEST(PeriodicTimer, The33msTickKeepsItsPeriod) {
  CQvEvent tick(FALSE);
  CPeriodicTimer timer;
  ASSERT_TRUE(timer.Start(33, &tick));
  EXPECT_FALSE(timer.Start(33, &tick));  // already running
  // Wait out the first tick, then count whole periods.
  ASSERT_TRUE(tick.TimedWait(1000));
  const auto start = Clock::now();
  int seen = 0;
  while (seen < 30) {
    ASSERT_TRUE(tick.TimedWait(1000)) << "tick " << seen;
    ++seen;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  timer.Stop();
  // 30 periods are 990 ms; fixed steps keep the sum close even when single
  // ticks run late on a loaded machine.
  EXPECT_GE(ms, 900);
  EXPECT_LE(ms, 1300);
}

TEST(PeriodicTimer, StopEndsTheTicks) {
  std::atomic<int> calls{0};
  CPeriodicTimer timer;
  EXPECT_FALSE(timer.Start(0, [&] { ++calls; }));
  ASSERT_TRUE(timer.Start(5, [&] { ++calls; }));
  while (calls < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  timer.Stop();
  const int after = calls;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(calls.load(), after);
  EXPECT_FALSE(timer.Running());
  ASSERT_TRUE(timer.Start(5, [&] { ++calls; }));  // startable again
  timer.Stop();
}
