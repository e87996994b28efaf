#include "clientkit/net/QvThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// The usual worker: polls for requests, answers each with its code plus
// 1000, stops on request 0. stopAfterOne ends without answering the second.
class Echo : public clientkit::CQvThread {
 public:
  explicit Echo(bool dropSecond = false) : m_dropSecond(dropSecond) {}
  ~Echo() override { Close(10000, FALSE); }
  std::atomic<int> handled{0};

 protected:
  DWORD ThreadProc() override {
    for (;;) {
      DWORD req = 0;
      if (CheckRequest(&req)) {
        if (m_dropSecond && handled == 1) return 1;
        ++handled;
        Reply(req == 0 ? 0 : req + 1000);
        if (req == 0) return 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  bool m_dropSecond;
};

// A worker that ignores requests until released.
std::atomic<bool> g_release{false};
std::atomic<bool> g_stubbornDone{false};
class Stubborn : public clientkit::CQvThread {
 protected:
  DWORD ThreadProc() override {
    while (!g_release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    g_stubbornDone = true;
    return 0;
  }
};

}  // namespace

TEST(ClientThread, RequestsAreAnsweredOneAtATime) {
  Echo w;
  EXPECT_EQ(w.CallWorker(5), static_cast<DWORD>(E_FAIL));  // not started
  ASSERT_TRUE(w.Create());
  EXPECT_FALSE(w.Create());
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&, t] {
      for (DWORD i = 1; i <= 25; ++i) {
        const DWORD req = static_cast<DWORD>(t) * 100 + i;
        if (w.CallWorker(req) != req + 1000) ++wrong;
      }
    });
  }
  for (auto& c : callers) c.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(w.handled.load(), 100);
  EXPECT_EQ(w.CallWorker(0), 0u);
  // The worker has ended: the next call fails at once.
  w.Close(1000, FALSE);
  const auto start = Clock::now();
  EXPECT_EQ(w.CallWorker(0), static_cast<DWORD>(E_FAIL));
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 50);
}

TEST(ClientThread, CallingAnEndedWorkerFailsAtOnce) {
  Echo w;
  ASSERT_TRUE(w.Create());
  EXPECT_EQ(w.CallWorker(0), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // ThreadProc has returned
  const auto start = Clock::now();
  EXPECT_EQ(w.CallWorker(0), static_cast<DWORD>(E_FAIL));
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 50);
}

TEST(ClientThread, AWorkerEndingWithoutAnAnswerDoesNotStrandItsCaller) {
  Echo w(true);
  ASSERT_TRUE(w.Create());
  EXPECT_EQ(w.CallWorker(1), 1001u);
  EXPECT_EQ(w.CallWorker(2), static_cast<DWORD>(E_FAIL));
}

TEST(ClientThread, TwoConcurrentClosesAreSafe) {
  for (int round = 0; round < 50; ++round) {
    Echo w;
    ASSERT_TRUE(w.Create());
    w.CallWorker(0);
    std::thread a([&] { w.Close(1000, FALSE); });
    std::thread b([&] { w.Close(1000, TRUE); });
    a.join();
    b.join();
    EXPECT_TRUE(w.Create());  // the object is free for a new worker
    w.CallWorker(0);
  }
}

TEST(ClientThread, ALateWorkerIsLeftRunningNotKilled) {
  g_release = false;
  g_stubbornDone = false;
  // The object outlives its worker: a worker left running still runs on it.
  auto* s = new Stubborn;
  ASSERT_TRUE(s->Create());
  const auto start = Clock::now();
  s->Close(200, TRUE);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_GE(ms, 190);
  EXPECT_LT(ms, 1000);
  EXPECT_FALSE(g_stubbornDone);
  g_release = true;
  for (int i = 0; i < 200 && !g_stubbornDone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(g_stubbornDone);  // it ended on its own
  delete s;
  // Its thread lets go of its handle right after; give it that moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}
