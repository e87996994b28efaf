// The master volume over a mixer of the test's own (the machine may have
// no sound card), and the no-card case.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Replon/app/VolumeOutMaster.h"

using namespace replon;
using namespace clientkit;

namespace {

// Drives CVolumeOutMaster through a fake two-channel mixer and checks both what the control
// reports and what reaches the channels. The control takes over the FakeMixer, while the test
// keeps the State behind it, so it can inspect the line or change it from outside. State is held
// by reference and must outlive the control, hence its earlier declaration. The mixer's methods
// lock State's mutex because a second thread also changes it.
class FakeMixer : public IMixer {
 public:
  struct State {
    std::mutex mu;
    long volume[2] = {10, 10};
    bool muted = false;
    std::function<void()> notice;
  };
  explicit FakeMixer(State& s) : m_s(s) {}
  int Channels() override { return 2; }
  long Minimum() override { return 0; }
  long Maximum() override { return 31; }
  bool GetVolume(int ch, long* v) override {
    std::lock_guard<std::mutex> g(m_s.mu);
    *v = m_s.volume[ch];
    return true;
  }
  bool SetVolume(int ch, long v) override {
    std::lock_guard<std::mutex> g(m_s.mu);
    m_s.volume[ch] = v;
    return true;
  }
  bool HasMute() override { return true; }
  void SetMuted(bool muted) override {
    std::lock_guard<std::mutex> g(m_s.mu);
    m_s.muted = muted;
  }
  void SetChangeNotice(std::function<void()> notice) override {
    std::lock_guard<std::mutex> g(m_s.mu);
    m_s.notice = std::move(notice);
  }

 private:
  State& m_s;
};

TEST(VolumeTest, GetSetLimitsAndMute) {
  FakeMixer::State s;
  CVolumeOutMaster v(std::make_unique<FakeMixer>(s));
  ASSERT_TRUE(v.IsReady());
  EXPECT_EQ(v.GetMinimum(), 0);
  EXPECT_EQ(v.GetMaximum(), 31);
  // Both ends count: 31 - 0 + 1 = 32.
  EXPECT_EQ(v.GetStepCount(), 32);
  EXPECT_EQ(v.GetVolume(), 10);
  v.SetVolume(25);
  EXPECT_EQ(s.volume[0], 25);
  EXPECT_EQ(s.volume[1], 25) << "every channel";
  // One past either end of 0..31: the value is ignored, not clamped, so 25 stays.
  for (int bad : {32, -1}) {
    v.SetVolume(bad);
    EXPECT_EQ(v.GetVolume(), 25) << bad;
  }
  v.DisableLine();
  EXPECT_TRUE(s.muted);
  v.EnableLine();
  EXPECT_FALSE(s.muted);
}

TEST(VolumeTest, OutsideChangeReachesTheCallbackOnTheWindowThread) {
  CMessageLoop loop;
  FakeMixer::State s;
  CVolumeOutMaster v(std::make_unique<FakeMixer>(s));
  struct Seen {
    std::vector<int> values;
    std::thread::id thread;
  } seen;
  v.SetChangeCallback(
      [](int value, void* user) {
        auto* p = static_cast<Seen*>(user);
        p->values.push_back(value);
        p->thread = std::this_thread::get_id();
      },
      &seen);
  // The system's volume control changes the line, on a thread of the mixer.
  std::thread outside([&] {
    // Copied under the lock but called after it is released: a notice that read the volume back
    // would lock the same non-recursive mutex twice.
    std::function<void()> notice;
    {
      std::lock_guard<std::mutex> g(s.mu);
      s.volume[0] = 17;
      notice = s.notice;
    }
    notice();
  });
  // After the join the notice has returned, so seen can be read without a lock.
  outside.join();
  EXPECT_TRUE(seen.values.empty()) << "not on the mixer's thread";
  // The queued change is delivered here, on the test's own thread, exactly once.
  loop.DispatchPending();
  EXPECT_EQ(seen.values, std::vector<int>{17});
  EXPECT_EQ(seen.thread, std::this_thread::get_id());
}

TEST(VolumeTest, NoCardMeansNotAvailable) {
  CVolumeOutMaster v(nullptr);
  EXPECT_FALSE(v.IsReady());
  EXPECT_EQ(v.GetVolume(), -1);
  EXPECT_EQ(v.GetMaximum(), -1);
  EXPECT_EQ(v.GetMinimum(), -1);
  EXPECT_EQ(v.GetStepCount(), -1);
  // Nothing to compare: without a mixer these calls only have to return.
  v.SetVolume(3);
  v.EnableLine();
  // The system's own mixer: on a machine without a card, not available.
  CVolumeOutMaster system;
  // With a card present there is no fixed volume to expect, so nothing is checked.
  if (!system.IsReady()) {
    EXPECT_EQ(system.GetVolume(), -1);
  }
}

}  // namespace
