#include "clientkit/platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace clientkit;

TEST(ClientClock, LongWaitsFollowTheInjectedClock) {
  CQvManualClock clock;
  CQvClockOverride use(&clock);
  CQvEvent never(FALSE);
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = WaitOnClock(never, 59000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  clock.Advance(58999);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(result.load(), -1);  // one millisecond short
  clock.Advance(1);
  waiter.join();
  EXPECT_EQ(result.load(), FALSE);

  CQvEvent set(FALSE);
  set.Set();
  EXPECT_TRUE(WaitOnClock(set, 5000));
  EXPECT_FALSE(set.Check());  // the wait took the signal

  std::atomic<bool> slept{false};
  std::thread sleeper([&] {
    SleepOnClock(76000);
    slept = true;
  });
  // The sleeper may read the clock after any of these steps.
  for (int i = 0; i < 1000 && !slept; ++i) {
    clock.Advance(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  sleeper.join();
  EXPECT_TRUE(slept);
}

TEST(ClientClock, TickCountWrapsAt32Bits) {
  CQvManualClock clock(0x100000005ull);
  CQvClockOverride use(&clock);
  EXPECT_EQ(GetTickCount(), 5u);
  EXPECT_EQ(timeGetTime(), 5u);
}
