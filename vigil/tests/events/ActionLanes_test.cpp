// The engine's lanes: an output's newest state in place of one not yet
// sent, so a storm never delays the next switch by more than one request;
// the stop sends every output's last state and keeps to its bound whatever
// a device does.
#include "events/ActionLanes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A device whose every request takes a set time (or until let go), and the
// requests it was given, "<output> on|off", with when each began.
class CSlowDevice {
 public:
  explicit CSlowDevice(int requestMs) : m_requestMs(requestMs) {}
  // A request the lanes' stop left under way still runs on its own thread:
  // the device lets it go and outlives it.
  ~CSlowDevice() {
    Release();
    for (int waited = 0; waited < 30000; waited += 5) {
      {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_finished == m_calls.size()) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "a request to the device never ended";
  }
  std::function<BOOL()> Switch(const std::string& output, bool on) {
    return [this, output, on] {
      {
        std::lock_guard<std::mutex> g(m_mutex);
        m_calls.push_back(output + (on ? " on" : " off"));
        m_began.push_back(Clock::now());
      }
      for (int waited = 0; waited < m_requestMs && !m_released.load(); waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::lock_guard<std::mutex> g(m_mutex);
      ++m_finished;
      if (m_refusals > 0) {
        --m_refusals;
        return FALSE;
      }
      m_held[output] = on ? "on" : "off";
      return TRUE;
    };
  }
  // The next n requests time out: the device takes nothing.
  void Refuse(int n) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_refusals = n;
  }
  // What the device holds on output: "on", "off" or "" (never taken).
  std::string Held(const std::string& output) {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_held[output];
  }
  void Post(CActionLanes& lanes, const std::string& output, bool on) {
    lanes.PostState("Camera 4", output, on ? 1 : 0, Switch(output, on));
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_calls;
  }
  // When the first request for what began.
  Clock::time_point Began(const std::string& what) {
    std::lock_guard<std::mutex> g(m_mutex);
    for (size_t i = 0; i < m_calls.size(); ++i)
      if (m_calls[i] == what) return m_began[i];
    return Clock::time_point::max();
  }
  void Release() { m_released = true; }

 private:
  const int m_requestMs;
  std::mutex m_mutex;
  std::vector<std::string> m_calls;           // guarded by m_mutex
  std::vector<Clock::time_point> m_began;     // guarded by m_mutex
  std::map<std::string, std::string> m_held;  // guarded by m_mutex
  int m_refusals = 0;                         // guarded by m_mutex
  size_t m_finished = 0;                      // guarded by m_mutex
  std::atomic<bool> m_released{false};
};

// While a request is under way, the states posted for an output collapse
// into the newest; one back to the state given last leaves nothing to send.
// Plain work and other outputs keep their places.
TEST(ActionLanes, AnOutputHoldsOnePendingStateTheNewest) {
  CActionLanes lanes;
  CSlowDevice device(10000);
  device.Post(lanes, "1", true);
  for (int waited = 0; device.Calls().empty() && waited < 10000; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(device.Calls(), std::vector<std::string>{"1 on"}) << "under way";
  device.Post(lanes, "2", true);
  device.Post(lanes, "1", false);
  device.Post(lanes, "1", true);  // "off, on" behind the "on" under way: nothing
  device.Post(lanes, "2", false);
  device.Post(lanes, "2", true);  // never given yet: the newest stays
  std::atomic<int> plain{0};
  lanes.Post("Camera 4", [&plain] { plain++; });
  lanes.Post("Camera 4", [&plain] { plain++; });
  device.Post(lanes, "1", false);
  device.Post(lanes, "1", true);
  device.Post(lanes, "1", false);
  device.Release();
  ASSERT_TRUE(lanes.WaitIdle(10000));
  EXPECT_EQ(device.Calls(), (std::vector<std::string>{"1 on", "2 on", "1 off"}));
  EXPECT_EQ(plain.load(), 2);
}

// A state is given only once the device took it. A first request that
// times out (a camera rebooting) gives nothing: an "off, on" posted while
// it was under way still sends the "on", and a refused state with nothing
// after it goes out again once the device answers.
TEST(ActionLanes, AStateTheDeviceDidNotTakeGoesOutAgain) {
  struct Case {
    const char* what;
    std::vector<bool> flicker;  // posted while the first "on" is under way
    std::vector<std::string> calls;
  } cases[] = {
      {"off, on inside the lost request", {false, true}, {"1 on", "1 on"}},
      {"nothing after the lost request", {}, {"1 on", "1 on"}},
      {"off inside it", {false}, {"1 on", "1 off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CActionLanes lanes;
    CSlowDevice device(300);
    device.Refuse(1);
    const Clock::time_point begin = Clock::now();
    device.Post(lanes, "1", true);
    for (int waited = 0; device.Calls().empty() && waited < 10000; waited += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (bool on : c.flicker) device.Post(lanes, "1", on);
    const std::string want = c.calls.back() == "1 on" ? "on" : "off";
    for (int waited = 0; device.Held("1") != want && waited < 20000; waited += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    printf("%s: the device holds \"%s\" %lld ms after the first request\n", c.what, device.Held("1").c_str(),
           MsSince(begin));
    EXPECT_EQ(device.Held("1"), want);
    ASSERT_TRUE(lanes.WaitIdle(10000));
    EXPECT_EQ(device.Calls(), c.calls);
    // Taken now: the same state again costs no request.
    device.Post(lanes, "1", want == "on");
    ASSERT_TRUE(lanes.WaitIdle(10000));
    EXPECT_EQ(device.Calls().size(), c.calls.size());
  }
}

// A 4 s motion storm (40 beginnings and ends) on a camera taking 250 ms a
// request, then an alarm on another output: the alarm's "on" goes out
// within a second, the storm's output ends "off", and the camera was asked
// no more often than it could answer.
TEST(ActionLanes, AStormDelaysTheNextSwitchByOneRequestAtMost) {
  CActionLanes lanes;
  CSlowDevice device(250);
  const Clock::time_point begin = Clock::now();
  for (int n = 0; n < 40; ++n) {
    device.Post(lanes, "1", true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    device.Post(lanes, "1", false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const long long storm = MsSince(begin);
  const Clock::time_point alarm = Clock::now();
  device.Post(lanes, "2", true);
  ASSERT_TRUE(lanes.WaitIdle(20000));
  const long long late = std::chrono::duration_cast<std::chrono::milliseconds>(device.Began("2 on") - alarm).count();
  const std::vector<std::string> calls = device.Calls();
  printf("storm of %lld ms: %zu requests; the alarm's \"on\" began %lld ms after it was posted\n", storm, calls.size(),
         late);
  EXPECT_LT(late, 1000);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.back(), "2 on");
  EXPECT_EQ(calls[calls.size() - 2], "1 off");
  // One request each 250 ms over the storm, one pending state an output.
  EXPECT_LE(static_cast<long long>(calls.size()), storm / 250 + 4);
}

// The stop sends the last state of every output, also behind a camera of
// 4 s a request, and keeps to its 20 s with a request of 25 s under way on
// another lane.
TEST(ActionLanes, StopSendsEveryLastStateWithinItsBound) {
  CActionLanes lanes;
  CSlowDevice slow(4000);
  CSlowDevice stuck(25000);
  lanes.PostState("IOBox 2", "0", 1, stuck.Switch("0", true));
  slow.Post(lanes, "1", true);
  for (int waited = 0; (slow.Calls().empty() || stuck.Calls().empty()) && waited < 10000; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (int n = 0; n < 10; ++n) {
    slow.Post(lanes, "1", false);
    slow.Post(lanes, "1", true);
  }
  slow.Post(lanes, "1", false);
  const Clock::time_point begin = Clock::now();
  lanes.Stop();
  const long long took = MsSince(begin);
  printf("stop took %lld ms; the slow camera was given:", took);
  for (const std::string& c : slow.Calls()) printf(" \"%s\"", c.c_str());
  printf("\n");
  EXPECT_LT(took, 20500);
  EXPECT_GE(took, 9000) << "the stuck request is given its time";
  EXPECT_EQ(slow.Calls(), (std::vector<std::string>{"1 on", "1 off"}));
  // Stopped lanes take nothing more, until a restart.
  lanes.PostState("IOBox 2", "0", 0, stuck.Switch("0", false));
  EXPECT_TRUE(lanes.WaitIdle(1000));
  EXPECT_EQ(stuck.Calls(), std::vector<std::string>{"0 on"});
  lanes.Restart();
  stuck.Release();
  lanes.PostState("IOBox 2", "0", 0, stuck.Switch("0", false));
  ASSERT_TRUE(lanes.WaitIdle(10000));
  EXPECT_EQ(stuck.Calls(), (std::vector<std::string>{"0 on", "0 off"}));
}

// The whole schedule: 1 s after the first refusal, doubling, and never more
// than 16 s however long the device refuses.
TEST(ActionLanes, TheRetryPauseDoublesFromOneSecondUpToSixteen) {
  const struct {
    int refusals;
    DWORD ms;
  } kCases[] = {{1, 1000}, {2, 2000}, {3, 4000}, {4, 8000}, {5, 16000}, {6, 16000}, {40, 16000}};
  for (const auto& c : kCases) EXPECT_EQ(c.ms, CActionLanes::RetryPauseMs(c.refusals)) << c.refusals << " refusals";
}

// A state the device keeps refusing goes out again after 1 s, then 2 s:
// the pause starts at a second and doubles. Each pause is at least its
// length; the bound above it is a whole pause of slack for a busy machine.
TEST(ActionLanes, ARefusedStateWaitsOneSecondThenTwo) {
  CActionLanes lanes;
  std::mutex m;
  std::vector<Clock::time_point> tries;  // guarded by m
  lanes.PostState("Camera 4", "1", 1, [&] {
    std::lock_guard<std::mutex> g(m);
    tries.push_back(Clock::now());
    return tries.size() >= 3 ? TRUE : FALSE;
  });
  auto count = [&] {
    std::lock_guard<std::mutex> g(m);
    return tries.size();
  };
  for (int waited = 0; count() < 3 && waited < 15000; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(lanes.WaitIdle(10000));
  std::lock_guard<std::mutex> g(m);
  ASSERT_EQ(tries.size(), 3u);
  const long long pauses[] = {
      std::chrono::duration_cast<std::chrono::milliseconds>(tries[1] - tries[0]).count(),
      std::chrono::duration_cast<std::chrono::milliseconds>(tries[2] - tries[1]).count(),
  };
  printf("the refused state went out again after %lld ms, then %lld ms\n", pauses[0], pauses[1]);
  EXPECT_GE(pauses[0], 1000);
  EXPECT_LT(pauses[0], 2000);
  EXPECT_GE(pauses[1], 2000);
  EXPECT_LT(pauses[1], 4000);
}

// A device call that waits on a lock of the driver's own (no cancel ends
// it) holds the stop no longer than its bounds: the stop returns, the lanes
// are destroyed, and the call's thread, left on its own, ends and is joined
// once the device lets go, touching nothing freed on the way.
TEST(ActionLanes, StopReturnsWithinItsBoundsWhateverTheDeviceWaitsOn) {
  std::mutex driverLock;
  std::unique_lock<std::mutex> held(driverLock);
  std::atomic<bool> calling{false};
  const size_t before = CActionLanes::ThreadsLeft();
  auto lanes = std::make_unique<CActionLanes>(100, 100);
  lanes->PostState("Camera 3", "0", 1, [&] {
    calling = true;
    std::lock_guard<std::mutex> g(driverLock);
    return TRUE;
  });
  for (int waited = 0; !calling && waited < 10000; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(calling);
  const Clock::time_point begin = Clock::now();
  std::future<void> stopped = std::async(std::launch::async, [&lanes] { lanes.reset(); });
  const bool returned = stopped.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  const long long took = MsSince(begin);
  held.unlock();  // lets a stop that did not return end too
  stopped.wait();
  ASSERT_TRUE(returned) << "the stop waited for the device";
  EXPECT_LT(took, 2000);
  size_t left = CActionLanes::ThreadsLeft();
  for (int waited = 0; left > before && waited < 10000; waited += 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    left = CActionLanes::ThreadsLeft();
  }
  EXPECT_EQ(left, before) << "the lane's thread is joined once it ended";
}

}  // namespace
