#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "base/QvClock.h"
#include "base/utils_text.h"

namespace {

TEST(MsCount, StartsBetween1000And1999AndFollowsTheClock) {
  // The start is taken once per process: check it in a fresh one.
  EXPECT_EXIT(
      {
        CQvManualClock clock(100250);
        CQvClockOverride use(&clock);
        bool ok = GetMsCount() == 1250;
        clock.Advance(700);
        ok = ok && GetMsCount() == 1950;
        clock.Advance(100);  // into the next second of the clock
        ok = ok && GetMsCount() == 2050;
        clock.Advance(3600 * 1000);
        ok = ok && GetMsCount() == 3602050;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(MsCount, DifferencesAreElapsedTimeAcrossTheWrap) {
  CQvManualClock clock(5000);
  CQvClockOverride use(&clock);
  DWORD before = GetMsCount();
  clock.Advance(1234);
  EXPECT_EQ(GetMsCount() - before, 1234u);
  EXPECT_EQ(GetAbsMSCount(), 6234u);

  CQvManualClock late((1ull << 32) - 10);
  CQvClockOverride useLate(&late);
  DWORD abs = GetAbsMSCount();
  EXPECT_EQ(abs, 0xFFFFFFF6u);
  late.Advance(25);
  EXPECT_EQ(GetAbsMSCount(), 15u);
  EXPECT_EQ(GetAbsMSCount() - abs, 25u);
}

TEST(SleepMs, SleepsRealTime) {
  auto start = std::chrono::steady_clock::now();
  SleepMs(20);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_GE(took.count(), 20);
  SleepMs(0);
}

}  // namespace
