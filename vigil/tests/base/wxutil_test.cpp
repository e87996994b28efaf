/*
 * Checks the lock, event, worker-thread and timer wrappers with real threads and real time.
 * Blocking calls are measured with MsSince: lower bounds are exact, while upper bounds are
 * generous because the machine may be busy. AssertLines counts the lines of the assertion log, so
 * a test can tell a failure that is reported from one that is silent; tests that count lines set
 * up a CTestRoot first. Small CQvThread subclasses play a worker that answers, one that quits and
 * one that ignores requests.
 */
#include "base/wxutil_linux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "support/TestRoot.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock is not moved by changes of the system time. The cast cuts fractions off, so a
// result of 30 means that at least 30 ms have passed.
long MsSince(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

int AssertLines() {
  std::string text = vigiltest::ReadFile(QvAssertLogPath());
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A lock taken on one thread and let go on another: the analysis follows a
// lock within one thread only.
void LockUnchecked(CQvCritSec& cs) NO_THREAD_SAFETY_ANALYSIS { cs.Lock(); }
void UnlockUnchecked(CQvCritSec& cs) NO_THREAD_SAFETY_ANALYSIS { cs.Unlock(); }
// The lock is held afterwards only if this returns TRUE, so an unlock belongs to that case alone.
BOOL LockWithinUnchecked(CQvCritSec& cs, DWORD ms) NO_THREAD_SAFETY_ANALYSIS { return cs.LockWithin(ms); }

// Scheduling slack for upper bounds: the suite runs in parallel under sanitizers.
constexpr long kSlackMs = 700;

TEST(ClockAddMs, CarriesAndRefuses) {
  vigiltest::CTestRoot root;
  // Milliseconds split into seconds and nanoseconds with a carry: 10.5 s plus 2500 ms gives 12 s
  // and 1000000000 ns, which becomes 13 and 0. INFINITE has no special meaning here and counts as
  // 4294967295 ms.
  struct Case {
    long sec, nsec;
    DWORD ms;
    long wantSec, wantNsec;
  } cases[] = {
      {10, 0, 0, 10, 0},
      {10, 999000000, 999, 11, 998000000},
      {10, 999000000, 1, 11, 0},
      {10, 500000000, 2500, 13, 0},
      {0, 0, INFINITE, 4294967, 295000000},
  };
  for (const Case& c : cases) {
    timespec ts{c.sec, c.nsec};
    EXPECT_EQ(clock_add_ms(&ts, c.ms), 0);
    EXPECT_EQ(ts.tv_sec, c.wantSec) << c.ms;
    EXPECT_EQ(ts.tv_nsec, c.wantNsec) << c.ms;
  }
  EXPECT_EQ(clock_add_ms(nullptr, 5), -1);
  EXPECT_EQ(ClockAddMs(nullptr, 5), -1);
  // The null calls fail by return value alone and write nothing to the log.
  EXPECT_EQ(AssertLines(), 0);

  // A deadline that was not normalised is still moved, and reported.
  timespec bad{1, 2100000000L};
  EXPECT_EQ(ClockAddMs(&bad, 0), 0);
  // A single second is carried: 1 s and 2100000000 ns become 2 s and 1100000000 ns.
  EXPECT_EQ(bad.tv_sec, 2);
  EXPECT_EQ(bad.tv_nsec, 1100000000L);
  EXPECT_EQ(AssertLines(), 1);
}

TEST(CritSec, ExcludesAndMayBeReleasedByAnotherThread) {
  CQvCritSec cs;
  EXPECT_TRUE(cs.Lockable());
  {
    CQvAutoLock hold(&cs);
    EXPECT_FALSE(cs.Lockable());
  }
  EXPECT_TRUE(cs.Lockable());

  // A plain long on purpose: without exclusion, parallel updates would be lost and the total would
  // fall below 4 * 20000.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        CQvAutoLock hold(&cs);
        counter = counter + 1;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);

  // A binary semaphore, not an owned mutex.
  LockUnchecked(cs);
  // The join makes sure the other thread has let go before the lock is probed.
  std::thread([&] { UnlockUnchecked(cs); }).join();
  EXPECT_TRUE(cs.Lockable());
}

// A bounded lock: taken at once when free, given up after its time when
// held, taken when another thread lets go within it; no assertion lines.
TEST(CritSec, LockWithinTakesAFreeLockAndGivesUpOnAHeldOne) {
  vigiltest::CTestRoot root;
  CQvCritSec cs;
  // A zero time-out takes a free lock without waiting. The lock stays held for the checks that
  // follow.
  ASSERT_TRUE(LockWithinUnchecked(cs, 0));
  EXPECT_FALSE(cs.Lockable());
  Clock::time_point start = Clock::now();
  EXPECT_FALSE(LockWithinUnchecked(cs, 30));
  EXPECT_GE(MsSince(start), 30);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    UnlockUnchecked(cs);
  });
  // The release comes after about 20 ms, far inside the limit. This thread then holds the lock and
  // has to let it go itself.
  EXPECT_TRUE(LockWithinUnchecked(cs, 5000));
  release.join();
  UnlockUnchecked(cs);
  EXPECT_TRUE(cs.Lockable());
  EXPECT_EQ(AssertLines(), 0);
}

TEST(Event, AutoResetKeepsOneSignal) {
  vigiltest::CTestRoot root;
  CQvEvent ev(FALSE);
  EXPECT_FALSE(ev.Check());
  // Two signals merge into one. Neither Wait(0) nor Check uses it up; the unbounded Wait does, and
  // the next Check finds nothing.
  ev.Set();
  ev.Set();
  // The zero time-out only tests.
  EXPECT_TRUE(ev.Wait(0));
  EXPECT_TRUE(ev.Check());
  EXPECT_TRUE(ev.Wait(INFINITE));
  EXPECT_FALSE(ev.Check());
  EXPECT_EQ(AssertLines(), 0);

  Clock::time_point start = Clock::now();
  EXPECT_FALSE(ev.Wait(30));
  long waited = MsSince(start);
  EXPECT_GE(waited, 30);
  EXPECT_LT(waited, 30 + kSlackMs);
  // A wait that runs out writes one line, unlike the zero time-out above and unlike a bounded
  // lock.
  EXPECT_EQ(AssertLines(), 1);

  // Reset does nothing on an automatic-reset event.
  ev.Set();
  ev.Reset();
  EXPECT_TRUE(ev.Check());
  EXPECT_EQ(AssertLines(), 1);
}

TEST(Event, ManualResetStaysSignalledUntilReset) {
  vigiltest::CTestRoot root;
  CQvEvent ev(TRUE);
  ev.Set();
  // Waiting does not use up a manual signal, so the second Wait and the Check still succeed.
  EXPECT_TRUE(ev.Wait(INFINITE));
  EXPECT_TRUE(ev.Wait(20));
  EXPECT_TRUE(ev.Check());
  ev.Reset();
  EXPECT_FALSE(ev.Check());
  EXPECT_EQ(AssertLines(), 0);

  ev.Reset();  // not signalled: reported, nothing changes
  EXPECT_FALSE(ev.Check());
  EXPECT_EQ(AssertLines(), 1);
}

TEST(Event, SetWakesBlockedWaiters) {
  CQvEvent autoEv(FALSE);
  std::atomic<int> woken{0};
  std::thread waiter([&] {
    if (autoEv.Wait(10000)) ++woken;
  });
  // The pause lets the waiter block first, the case this test is about. Should it arrive late, the
  // kept signal still lets it through.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Clock::time_point start = Clock::now();
  autoEv.Set();
  waiter.join();
  EXPECT_EQ(woken, 1);
  EXPECT_LT(MsSince(start), kSlackMs);
  EXPECT_FALSE(autoEv.Check());  // the waiter took the signal

  // A manual-reset event releases every waiter and stays signalled.
  CQvEvent manualEv(TRUE);
  woken = 0;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      if (manualEv.Wait(INFINITE)) ++woken;
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // One Set must free four waiters. A thread that reaches Wait later passes too, because the
  // signal stays.
  manualEv.Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken, 4);
  EXPECT_TRUE(manualEv.Check());
}

// Answers each request with code + 1 until request 0.
class CEchoWorker : public CQvThread {
 public:
  // The thread runs this class's ThreadProc and uses its members, so it has to end before they are
  // destroyed. The base destructor would come too late.
  ~CEchoWorker() override { Close(10000, FALSE); }
  std::atomic<int> served{0};

 protected:
  DWORD ThreadProc() override {
    for (;;) {
      DWORD code = GetRequest();
      if (code == 0) {
        // The stop request is answered before the thread ends, or its caller would get the failure
        // value.
        Reply(0);
        return 7;
      }
      // Counting before the reply means that a caller who has its answer also sees the request
      // counted.
      ++served;
      Reply(code + 1);
    }
  }
};

TEST(Thread, HandshakeAndRequestZeroStops) {
  vigiltest::CTestRoot root;
  CEchoWorker worker;
  EXPECT_FALSE(worker.ThreadExists());
  ASSERT_TRUE(worker.Create());
  EXPECT_TRUE(worker.ThreadExists());
  // An object runs one thread at a time, so a second Create is refused until Close has joined the
  // first.
  EXPECT_FALSE(worker.Create());
  EXPECT_EQ(worker.CallWorker(5), 6u);
  EXPECT_EQ(worker.CallWorker(41), 42u);
  EXPECT_EQ(worker.CallWorker(0), 0u);

  // Finished but not yet joined: still exists, and Close returns at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(worker.ThreadExists());
  EXPECT_FALSE(worker.Create());
  Clock::time_point start = Clock::now();
  worker.Close(5000, FALSE);
  EXPECT_LT(MsSince(start), kSlackMs);
  EXPECT_FALSE(worker.ThreadExists());

  // And the object runs again.
  ASSERT_TRUE(worker.Create());
  EXPECT_EQ(worker.CallWorker(1), 2u);
  EXPECT_EQ(worker.CallWorker(0), 0u);
  worker.Close(10000, FALSE);
  EXPECT_EQ(AssertLines(), 0);
}

TEST(Thread, ConcurrentCallersEachGetTheirOwnReply) {
  CEchoWorker worker;
  ASSERT_TRUE(worker.Create());
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&, t] {
      for (DWORD i = 1; i <= 200; ++i) {
        // The four callers use separate ranges, 1 to 200 up to 3001 to 3200, so a reply given to
        // the wrong caller shows as a wrong number. Code 0 does not occur, as it would stop the
        // worker.
        DWORD code = static_cast<DWORD>(t) * 1000 + i;
        if (worker.CallWorker(code) != code + 1) ++wrong;
      }
    });
  }
  for (auto& c : callers) c.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(worker.served, 800);
  EXPECT_EQ(worker.CallWorker(0), 0u);
  worker.Close(10000, FALSE);
}

TEST(Thread, CallWorkerWithoutThreadFailsAtOnce) {
  CEchoWorker worker;
  Clock::time_point start = Clock::now();
  // This value stands for "no answer", and a worker could also reply with it as an ordinary
  // result.
  EXPECT_EQ(worker.CallWorker(5), 0x80004005u);
  EXPECT_LT(MsSince(start), 100);
}

// Takes one request and ends without answering it.
class CQuitterWorker : public CQvThread {
 public:
  ~CQuitterWorker() override { Close(10000, FALSE); }
  std::atomic<bool> sawStaleRequest{false};
  // Set before Create, since the new thread reads it first thing. Both flags are atomic because
  // the test and the worker share them.
  std::atomic<bool> checkFirst{false};

 protected:
  DWORD ThreadProc() override {
    if (checkFirst && CheckRequest(nullptr)) sawStaleRequest = true;
    GetRequest();
    return 0;
  }
};

TEST(Thread, CallWorkerFailsWhenTheWorkerEndsWithoutAnswer) {
  CQuitterWorker worker;
  ASSERT_TRUE(worker.Create());
  // The worker takes the request and ends, so the caller must wait for the thread's end as well as
  // for a reply, or it would block forever.
  EXPECT_EQ(worker.CallWorker(3), 0x80004005u);
  // The thread has ended: the next call fails at once instead of waiting.
  Clock::time_point start = Clock::now();
  EXPECT_EQ(worker.CallWorker(4), 0x80004005u);
  EXPECT_LT(MsSince(start), 100);
  worker.Close(1000, FALSE);

  // The unanswered request does not reach the next run.
  worker.checkFirst = true;
  ASSERT_TRUE(worker.Create());
  // The worker needs time to look for a leftover request before the next call posts a real one,
  // which it could mistake for a leftover.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(worker.sawStaleRequest);
  EXPECT_EQ(worker.CallWorker(9), 0x80004005u);
  worker.Close(1000, FALSE);
}

// Never answers; passes a cancellation point each turn.
class CDeafWorker : public CQvThread {
 public:
  ~CDeafWorker() override { Close(100, FALSE); }
  std::atomic<int> turns{0};

 protected:
  DWORD ThreadProc() override {
    for (;;) {
      // This looks for a request without blocking and gives no reply, so the loop keeps turning
      // whatever is asked.
      CheckRequest(nullptr);
      ++turns;
      SleepMs(1);
    }
  }
};

TEST(Thread, CloseCancelsAWorkerThatIgnoresRequests) {
  vigiltest::CTestRoot root;
  CDeafWorker worker;
  ASSERT_TRUE(worker.Create());
  Clock::time_point start = Clock::now();
  // Close first grants the full 60 ms and then cancels the thread at a cancellation point such as
  // the sleep. Both steps are logged.
  worker.Close(60, TRUE);
  long took = MsSince(start);
  EXPECT_GE(took, 60);
  EXPECT_LT(took, 60 + kSlackMs);
  EXPECT_FALSE(worker.ThreadExists());
  EXPECT_GE(AssertLines(), 2);  // the time-out and the cancellation

  int turns = worker.turns;
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(worker.turns, turns);  // really gone

  // After a cancellation the object must be usable for a fresh thread.
  ASSERT_TRUE(worker.Create());
  // A loaded machine may take a while to schedule the new thread.
  for (int i = 0; i < 200 && worker.turns <= turns; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(worker.turns, turns);
  worker.Close(30, FALSE);
  EXPECT_FALSE(worker.ThreadExists());
}

TEST(Thread, CloseWithoutBoundIsReportedAndBounded) {
  vigiltest::CTestRoot root;
  CEchoWorker worker;
  ASSERT_TRUE(worker.Create());
  EXPECT_EQ(worker.CallWorker(0), 0u);
  Clock::time_point start = Clock::now();
  // The worker has already finished, so Close returns quickly. The one log line comes from asking
  // for an unbounded wait.
  worker.Close(INFINITE, TRUE);
  EXPECT_LT(MsSince(start), kSlackMs);
  EXPECT_FALSE(worker.ThreadExists());
  EXPECT_EQ(AssertLines(), 1);
}

// The timer thread writes callsMs while the test reads it, so cs guards it. start and handlerMs
// are read without the lock and must be set before the timer starts.
struct TimerLog {
  Clock::time_point start;
  std::vector<long> callsMs;
  DWORD handlerMs = 0;
  CQvCritSec cs;
};

void RecordCall(void* context) {
  TimerLog* log = static_cast<TimerLog*>(context);
  {
    CQvAutoLock hold(&log->cs);
    log->callsMs.push_back(MsSince(log->start));
  }
  // Sleeping after the lock is released lets the test read the list while a handler is still busy.
  if (log->handlerMs) SleepMs(log->handlerMs);
}

std::vector<long> Calls(TimerLog& log) {
  // The list is copied under the lock, so the caller can examine it while the timer goes on.
  CQvAutoLock hold(&log.cs);
  return log.callsMs;
}

TEST(Timer, FirstCallAfterDelayPlusIntervalThenPeriodIncludesHandler) {
  // Declared before the timer, the log is destroyed after it. If an ASSERT leaves the test early,
  // the running thread still has a valid context.
  TimerLog log;
  log.handlerMs = 10;
  CQvTimer timer;
  log.start = Clock::now();
  // The interval is 20 ms and the initial delay 40 ms, so the first call comes after 60 ms at the
  // earliest.
  ASSERT_TRUE(timer.Start(RecordCall, &log, 20, 40));
  EXPECT_FALSE(timer.Start(RecordCall, &log, 20, 40));
  while (Calls(log).size() < 4 && MsSince(log.start) < 5000) SleepMs(5);
  Clock::time_point stopAt = Clock::now();
  EXPECT_TRUE(timer.Stop());
  // Stop may have to sit out one interval and one running handler.
  EXPECT_LT(MsSince(stopAt), 20 + 10 + kSlackMs);
  EXPECT_FALSE(timer.ThreadExists());

  std::vector<long> calls = Calls(log);
  ASSERT_GE(calls.size(), 4u);
  EXPECT_GE(calls[0], 60);
  EXPECT_LT(calls[0], 60 + kSlackMs);
  // The interval starts anew after the handler, so calls lie at least 20 + 10 ms apart.
  for (size_t i = 1; i < calls.size(); ++i) EXPECT_GE(calls[i] - calls[i - 1], 30) << i;

  // No turn after Stop.
  size_t count = calls.size();
  // 50 ms is longer than a full turn of 30 ms, so a thread still running would normally have added
  // a call.
  SleepMs(50);
  EXPECT_EQ(Calls(log).size(), count);
}

TEST(Timer, StopOnStoppedTimerAndRestart) {
  CQvTimer timer;
  // Stopping a timer that was not started, or was already stopped, counts as success.
  EXPECT_TRUE(timer.Stop());
  TimerLog log;
  log.start = Clock::now();
  ASSERT_TRUE(timer.Start(RecordCall, &log, 5, 0));
  while (Calls(log).empty() && MsSince(log.start) < 5000) SleepMs(2);
  EXPECT_TRUE(timer.Stop());
  EXPECT_FALSE(Calls(log).empty());
  EXPECT_TRUE(timer.Stop());

  // A timer without a handler just turns; the destructor stops a running one.
  CQvTimer idle;
  ASSERT_TRUE(idle.Start(nullptr, nullptr, 5, 0));
}

}  // namespace
