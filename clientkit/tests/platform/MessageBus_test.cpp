#include "clientkit/platform/MessageBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "base/QvClock.h"

using namespace clientkit;

namespace {

// A loop on a thread of its own with one window; the window procedure runs
// the test's handler there.
class LoopThread {
 public:
  explicit LoopThread(WindowProc proc) {
    std::promise<void> ready;
    m_thread = std::thread([&] {
      CMessageLoop loop;
      m_loopId = loop.Id();
      m_hwnd = CreateMessageWindow(loop, proc);
      m_owner = std::this_thread::get_id();
      ready.set_value();
      m_code = loop.Run();
    });
    ready.get_future().wait();
  }
  ~LoopThread() { Quit(0); }
  void Quit(int code) {
    if (!m_thread.joinable()) return;
    PostThreadMessage(m_loopId, WM_QUIT, static_cast<WPARAM>(code), 0);
    m_thread.join();
  }
  HWND Hwnd() const { return m_hwnd; }
  DWORD LoopId() const { return m_loopId; }
  std::thread::id Owner() const { return m_owner; }
  int Code() const { return m_code; }

 private:
  std::thread m_thread;
  HWND m_hwnd = 0;
  DWORD m_loopId = 0;
  std::thread::id m_owner;
  int m_code = -1;
};

}  // namespace

TEST(MessageBus, PostsRunInOrderOnTheOwnersThread) {
  std::vector<WPARAM> seen;
  std::atomic<bool> wrongThread{false};
  std::thread::id owner;
  LoopThread t([&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
    if (std::this_thread::get_id() != owner) wrongThread = true;
    if (msg == WM_USER + 1100) seen.push_back(w);
    return 0;
  });
  owner = t.Owner();
  for (WPARAM i = 0; i < 500; ++i) ASSERT_TRUE(PostMessage(t.Hwnd(), WM_USER + 1100, i, 0));
  t.Quit(7);
  EXPECT_EQ(t.Code(), 7);
  ASSERT_EQ(seen.size(), 500u);
  for (WPARAM i = 0; i < 500; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_FALSE(wrongThread);
}

TEST(MessageBus, SendReturnsTheHandlersValueAndAnswersSendsWhileWaiting) {
  CMessageLoop mine;
  const std::thread::id me = std::this_thread::get_id();
  std::atomic<int> mineCalls{0};
  HWND local = CreateMessageWindow(mine, [&](HWND, UINT, WPARAM w, LPARAM) -> LRESULT {
    EXPECT_EQ(std::this_thread::get_id(), me);
    ++mineCalls;
    return static_cast<LRESULT>(w) + 1;
  });
  LoopThread t([&](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    // Sends back to the caller's window while the caller waits in its own
    // SendMessage: answered there, no deadlock.
    if (msg == WM_USER + 2) return SendMessage(local, WM_USER, w, 0) * 10;
    return static_cast<LRESULT>(w) * 2 + l;
  });
  EXPECT_EQ(SendMessage(t.Hwnd(), WM_USER + 1, 21, 3), 45);
  EXPECT_EQ(SendMessage(t.Hwnd(), WM_USER + 2, 4, 0), 50);
  EXPECT_EQ(mineCalls.load(), 1);
  // On the owner's own thread the procedure runs directly.
  EXPECT_EQ(SendMessage(local, WM_USER, 1, 0), 2);
  DestroyMessageWindow(local);
}

TEST(MessageBus, GoneWindowsAndLoopsRefuseMessages) {
  CMessageLoop loop;
  int calls = 0;
  HWND h = CreateMessageWindow(loop, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++calls; });
  ASSERT_TRUE(PostMessage(h, WM_USER, 0, 0));
  ASSERT_TRUE(DestroyMessageWindow(h));
  EXPECT_EQ(loop.DispatchPending(), 1);  // dispatched to nobody
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
  EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
  EXPECT_FALSE(DestroyMessageWindow(h));
  EXPECT_EQ(SetTimer(h, 1, 10), 0u);
  HWND other = CreateMessageWindow(loop, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  EXPECT_NE(other, h);  // handles are not reused
  DWORD id = 0;
  {
    CMessageLoop shortLived;
    id = shortLived.Id();
  }
  EXPECT_FALSE(PostThreadMessage(id, WM_USER, 0, 0));
}

TEST(MessageBus, ThreadMessagesReachTheThreadProcAndQuitEndsRun) {
  std::vector<std::pair<UINT, LPARAM>> seen;
  std::promise<DWORD> idPromise;
  std::thread worker([&] {
    CMessageLoop loop;
    loop.SetThreadMessageProc([&](const MSG& m) { seen.emplace_back(m.message, m.lParam); });
    idPromise.set_value(loop.Id());
    EXPECT_EQ(loop.Run(), 3);
  });
  const DWORD id = idPromise.get_future().get();
  EXPECT_TRUE(PostThreadMessage(id, WM_USER + 600, 0, 0));
  EXPECT_TRUE(PostThreadMessage(id, 0x3BD, 0, 1234));
  EXPECT_TRUE(PostThreadMessage(id, WM_QUIT, 3, 0));
  worker.join();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, WM_USER + 600);
  EXPECT_EQ(seen[1].first, 0x3BDu);
  EXPECT_EQ(seen[1].second, 1234);
}

TEST(MessageBus, TimersFireOnTheClockAndStopOnKill) {
  CQvManualClock clock;
  CQvClockOverride use(&clock);
  CMessageLoop loop;
  std::vector<WPARAM> fired;
  HWND h = CreateMessageWindow(loop, [&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
    if (msg == WM_TIMER) fired.push_back(w);
    return 0;
  });
  ASSERT_EQ(SetTimer(h, 7, 1000), 7u);
  clock.Advance(999);
  EXPECT_EQ(loop.DispatchPending(), 0);
  clock.Advance(1);
  EXPECT_EQ(loop.DispatchPending(), 1);
  // Five periods late: one tick, not five.
  clock.Advance(5000);
  EXPECT_EQ(loop.DispatchPending(), 1);
  EXPECT_EQ(fired, (std::vector<WPARAM>{7, 7}));
  EXPECT_TRUE(KillTimer(h, 7));
  clock.Advance(10000);
  EXPECT_EQ(loop.DispatchPending(), 0);
  EXPECT_FALSE(KillTimer(h, 7));
  DestroyMessageWindow(h);
}

TEST(MessageBus, ATimerWakesAWaitingLoop) {
  std::atomic<int> ticks{0};
  HWND hwnd = 0;
  LoopThread t([&](HWND h, UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_TIMER && ++ticks == 3) KillTimer(h, 1);
    return 0;
  });
  hwnd = t.Hwnd();
  ASSERT_EQ(SetTimer(hwnd, 1, 30), 1u);
  for (int i = 0; i < 300 && ticks < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ticks.load(), 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(ticks.load(), 3);  // killed from its own handler
}

TEST(MessageBus, ALoopDrivenFromOutsideIsWokenAndToldItsNextTimer) {
  CQvManualClock clock;
  CQvClockOverride use(&clock);
  CMessageLoop loop;
  std::atomic<int> wakes{0};
  loop.SetWakeHandler([&] { ++wakes; });
  std::vector<UINT> seen;
  HWND h = CreateMessageWindow(loop, [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
    seen.push_back(msg);
    return 0;
  });
  EXPECT_EQ(loop.NextTimerMs(), -1);
  std::thread poster([&] { PostMessage(h, WM_USER + 1101, 0, 0); });
  poster.join();
  EXPECT_EQ(wakes.load(), 1);
  ASSERT_EQ(SetTimer(h, 2, 1000), 2u);
  EXPECT_EQ(wakes.load(), 2);
  EXPECT_EQ(loop.NextTimerMs(), 1000);
  clock.Advance(400);
  EXPECT_EQ(loop.NextTimerMs(), 600);
  EXPECT_EQ(loop.DispatchPending(), 1);
  clock.Advance(600);
  EXPECT_EQ(loop.NextTimerMs(), 0);
  EXPECT_EQ(loop.DispatchPending(), 1);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1101, WM_TIMER}));
  DestroyMessageWindow(h);
}

TEST(MessageBus, AParkedTimerNeitherFiresNorWakesAndResumesOnItsSteps) {
  CQvManualClock clock;
  CQvClockOverride use(&clock);
  CMessageLoop loop;
  std::atomic<int> wakes{0};
  loop.SetWakeHandler([&] { ++wakes; });
  std::vector<WPARAM> fired;
  HWND h = CreateMessageWindow(loop, [&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
    if (msg == WM_TIMER) fired.push_back(w);
    return 0;
  });
  ASSERT_EQ(SetTimer(h, 1, 100), 1u);
  ASSERT_EQ(SetTimer(h, 2, 1000), 2u);
  EXPECT_TRUE(ParkTimer(h, 1, true));
  EXPECT_TRUE(ParkTimer(h, 1, true)) << "parking twice is no error";
  EXPECT_EQ(loop.NextTimerMs(), 1000) << "a parked timer is no reason to wake";
  clock.Advance(950);
  EXPECT_EQ(loop.DispatchPending(), 0);
  // Unparked at 950 ms: its next step is 1000 ms, not 950 + 100.
  const int before = wakes.load();
  EXPECT_TRUE(ParkTimer(h, 1, false));
  EXPECT_EQ(wakes.load(), before + 1) << "a loop asleep learns of its new deadline";
  EXPECT_EQ(loop.NextTimerMs(), 50);
  clock.Advance(50);
  EXPECT_EQ(loop.DispatchPending(), 2);
  EXPECT_EQ(fired, (std::vector<WPARAM>{1, 2}));
  // With every timer parked the loop has no deadline at all.
  EXPECT_TRUE(ParkTimer(h, 1, true));
  EXPECT_TRUE(ParkTimer(h, 2, true));
  EXPECT_EQ(loop.NextTimerMs(), -1);
  clock.Advance(5000);
  EXPECT_EQ(loop.DispatchPending(), 0);
  // Setting it again starts it afresh, unparked.
  ASSERT_EQ(SetTimer(h, 2, 300), 2u);
  EXPECT_EQ(loop.NextTimerMs(), 300);
  EXPECT_TRUE(KillTimer(h, 1)) << "a parked timer is still the window's";
  EXPECT_FALSE(ParkTimer(h, 1, false));
  EXPECT_FALSE(ParkTimer(0x7FFFFFF0, 2, true)) << "no such window";
  DestroyMessageWindow(h);
}

TEST(MessageBus, AThreadWaitingOnlyOnParkedTimersSleepsUntilOneIsUnparked) {
  std::atomic<int> ticks{0};
  LoopThread t([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_TIMER) ++ticks;
    return 0;
  });
  const HWND hwnd = t.Hwnd();
  ASSERT_EQ(SetTimer(hwnd, 1, 10), 1u);
  ASSERT_TRUE(ParkTimer(hwnd, 1, true));
  const int parkedAt = ticks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_LE(ticks.load(), parkedAt + 1) << "at most a tick already on its way";
  ASSERT_TRUE(ParkTimer(hwnd, 1, false));
  for (int i = 0; i < 500 && ticks.load() < parkedAt + 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(ticks.load(), parkedAt + 3);
  KillTimer(hwnd, 1);
}

TEST(MessageBus, PostedRecordsAreFreedWhenTheyCannotBeDelivered) {
  static std::atomic<int> freed{0};
  auto free = [](void* p) {
    delete static_cast<int*>(p);
    ++freed;
  };
  freed = 0;
  int delivered = 0;
  {
    CMessageLoop loop;
    auto proc = [&](HWND, UINT, WPARAM w, LPARAM) -> LRESULT {
      delete reinterpret_cast<int*>(w);  // the receiver owns a delivered record
      ++delivered;
      return 0;
    };
    const HWND live = CreateMessageWindow(loop, proc);
    const HWND gone = CreateMessageWindow(loop, proc);
    EXPECT_TRUE(PostMessageRecord(live, WM_USER, new int(1), free, 0));
    EXPECT_FALSE(PostMessageRecord(0x7FFFFFF0, WM_USER, new int(2), free, 0)) << "no such window";
    EXPECT_EQ(freed, 1);
    EXPECT_TRUE(PostMessageRecord(gone, WM_USER, new int(3), free, 0));
    DestroyMessageWindow(gone);  // gone before its message runs
    loop.DispatchPending();
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(freed, 2);
    EXPECT_TRUE(PostMessageRecord(live, WM_USER, new int(4), free, 0));
  }  // the loop ends with the record queued
  EXPECT_EQ(freed, 3);
  EXPECT_EQ(delivered, 1);
}
