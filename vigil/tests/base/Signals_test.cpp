// The termination-signal watcher: signals reach the quit function on the
// watcher's thread, and the wake target leaves its blocking wait.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "base/Signals_linux.h"
#include "base/SysVQueue_linux.h"
#include "support/TestRoot.h"

namespace {

std::atomic<int> g_lastSignal{0};
std::atomic<int> g_calls{0};
void OnQuit(int sig) {
  g_lastSignal = sig;
  ++g_calls;
}

TEST(SignalsTest, TerminationSignalsReachTheQuitFunctionAndWakeTheTarget) {
  vigiltest::CTestRoot root;
  ASSERT_TRUE(QvBlockTerminationSignals());
  int queue = -1;
  ASSERT_EQ(0, QvSysVQueueGet(root.IpcKeyBase() + 3, TRUE, 0600, &queue));

  CQvSignalWatcher watcher;
  ASSERT_TRUE(watcher.Start(OnQuit));
  // A thread made now inherits the block: the signal never lands on it.
  std::atomic<int> waitResult{-1};
  std::thread target([&] {
    watcher.SetWakeTarget();
    char text[16];
    int err;
    do {
      CQvWakeableScope wakeable;
      err = QvSysVQueueReceive(queue, -1000, text, sizeof(text), FALSE, nullptr, nullptr);
    } while (err == 0);
    waitResult = err;
    watcher.ClearWakeTarget();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(-1, waitResult.load()) << "nothing wakes the wait before a signal";
  ASSERT_EQ(0, QvSendSignal(QvGetProcessId(), SIGTERM));
  target.join();
  EXPECT_EQ(EINTR, waitResult.load());
  EXPECT_EQ(SIGTERM, g_lastSignal.load());
  EXPECT_TRUE(watcher.QuitSeen());

  ASSERT_EQ(0, QvSendSignal(QvGetProcessId(), SIGINT));
  for (int i = 0; i < 200 && g_calls.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(SIGINT, g_lastSignal.load());
  watcher.Stop();
  QvSysVQueueRemove(queue);
}

}  // namespace
