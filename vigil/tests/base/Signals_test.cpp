// The termination-signal watcher: signals reach the quit function on the
// watcher's thread, and the wake target leaves its blocking wait.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <dirent.h>
#include <sys/syscall.h>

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

std::set<std::string> Tasks() {
  std::set<std::string> tasks;
  DIR* d = opendir("/proc/self/task");
  if (d == nullptr) return tasks;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') tasks.insert(e->d_name);
  }
  closedir(d);
  return tasks;
}

// The system call the thread is blocked in; -1 while it runs.
long BlockedSyscall(const std::string& tid) {
  std::ifstream in("/proc/self/task/" + tid + "/syscall");
  std::string first;
  if (!(in >> first) || first == "running") return -1;
  return std::strtol(first.c_str(), nullptr, 10);
}

long VoluntarySwitches(const std::string& tid) {
  std::ifstream in("/proc/self/task/" + tid + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

// Before a termination signal the watcher has nothing to do: it must not
// wake on a timer, and its stop must still be prompt.
TEST(SignalsTest, AnIdleWatcherSleepsAndStopsAtOnce) {
  ASSERT_TRUE(QvBlockTerminationSignals());
  const std::set<std::string> before = Tasks();
  CQvSignalWatcher watcher;
  ASSERT_TRUE(watcher.Start(OnQuit));
  std::string tid;
  for (int i = 0; i < 200 && tid.empty(); ++i) {
    for (const std::string& t : Tasks()) {
      if (before.count(t) == 0) tid = t;
    }
    if (tid.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(tid.empty());
  // Counted from when it sleeps in its signal wait: a new thread on a loaded
  // machine may still be starting long after it shows, and its start-up
  // blocks too.
  bool waiting = false;
  for (int i = 0; i < 1000 && !waiting; ++i) {
    waiting = BlockedSyscall(tid) == SYS_rt_sigtimedwait;
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(waiting) << "the watcher never waited for a signal";
  const long first = VoluntarySwitches(tid);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const long last = VoluntarySwitches(tid);
  ASSERT_GE(first, 0);
  EXPECT_LE(last - first, 2) << "an idle watcher woke " << last - first << " times in 400 ms";

  const auto start = std::chrono::steady_clock::now();
  watcher.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_FALSE(watcher.QuitSeen());
}

}  // namespace
