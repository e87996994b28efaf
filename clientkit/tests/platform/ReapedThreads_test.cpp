#include "clientkit/platform/ReapedThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using clientkit::CReapedThreads;

namespace {

// Reaps until count threads are left; false when that takes over 10 s.
bool ReapDownTo(CReapedThreads& threads, size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    threads.ReapEnded();
    if (threads.Count() == count) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

TEST(ReapedThreads, EndedJobsAreJoinedAndRunningOnesWaitedForOnlyByJoinAll) {
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::atomic<int> done{0};
  CReapedThreads threads;
  threads.Start([open, &done] {
    open.wait();
    ++done;
  });
  threads.Start([&done] { ++done; });
  ASSERT_TRUE(ReapDownTo(threads, 1)) << "the quick job is joined, the held one stays";
  EXPECT_EQ(1, done.load());
  // A job that starts another: JoinAll joins both.
  threads.Start([&threads, &done] { threads.Start([&done] { ++done; }); });
  gate.set_value();
  threads.JoinAll();
  EXPECT_EQ(0u, threads.Count());
  EXPECT_EQ(3, done.load());
}
