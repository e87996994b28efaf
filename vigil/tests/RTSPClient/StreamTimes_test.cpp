// The times a frame sink hands the driver: the camera's own spacing (its RTP
// time stamps) on the tick count, also for a backlog read in one burst after
// a stall and across a jump back or ahead at its start or in it; arrival where the camera's
// time lags past the bound.
#include <gtest/gtest.h>

#include <vector>

#include "RTSPClient/NullSink.h"
#include "RtspTestUtil.h"
#include "base/QvClock.h"
#include "base/utils.h"
#include "core/DataCallback.h"

using rtsptest::BuildRtp;
using rtsptest::Receiver;
using rtsptest::RtpSpec;
using rtsptest::TestLoop;
using rtsptest::UdpPeer;

namespace streamtimes {

constexpr uint32_t kTicksPerMs = 90;  // the 90 kHz clock of video
constexpr int kFrameMs = 40;

void NoteTime(BYTE*, int, BOOL, DWORD msTime, LPVOID user) {
  static_cast<std::vector<DWORD>*>(user)->push_back(msTime);
}

// The clock moves advanceMs, then frames come at once, the camera's times
// kFrameMs apart, the first of them tsJumpMs further.
struct Step {
  int advanceMs;
  unsigned frames;
  int64_t tsJumpMs;
};

std::vector<Step> Live(unsigned n) { return std::vector<Step>(n, Step{kFrameMs, 1, 0}); }

std::vector<Step> Then(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<int> Repeat(int value, unsigned n) { return std::vector<int>(n, value); }

std::vector<int> Then(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Case {
  const char* name;
  uint32_t firstTs;
  std::vector<Step> steps;
  std::vector<int> expectSteps;  // ms between consecutive frames' times
};

TEST(StreamTimes, FramesKeepTheCamerasSpacingWithinTheBound) {
  const int bound = static_cast<int>(kMaxPictureLagMs);
  const Case cases[] = {
      {"a backlog read in one burst", 90000, Then(Live(5), {{1000, 25, 0}}), Repeat(kFrameMs, 29)},
      {"a backlog across the wrap of the time stamps", 0xFFFFFFFFu - 20 * 3600, Then(Live(5), {{1000, 25, 0}}),
       Repeat(kFrameMs, 29)},
      {"a jump ahead falls back to arrival, then the spacing goes on", 90000,
       Then(Then(Live(5), {{kFrameMs, 1, 10000}}), {{1000, 25, 0}}), Repeat(kFrameMs, 30)},
      {"a jump back in a backlog keeps its spacing", 90000, Then(Live(5), {{1000, 10, 0}, {0, 10, -60000}}),
       Repeat(kFrameMs, 24)},
      {"a jump ahead in a backlog keeps its spacing", 90000, Then(Live(5), {{1000, 10, 0}, {0, 10, 1000}}),
       Repeat(kFrameMs, 24)},
      {"a small jump back, as a first RTCP report's remapping", 90000,
       Then(Live(5), {{1000, 10, 0}, {0, 10, -3 * kFrameMs / 2}}), Repeat(kFrameMs, 24)},
      {"a remap at the first frame of a backlog after a stall", 90000, Then(Live(5), {{25000, 25, -3 * kFrameMs / 2}}),
       Repeat(kFrameMs, 29)},
      {"a jump ahead at the first frame of a backlog after a stall", 90000, Then(Live(5), {{25000, 25, 60000}}),
       Repeat(kFrameMs, 29)},
      {"a backlog older than the bound keeps arrival", 90000, Then(Live(3), {{bound + 5000, 5, 0}}),
       Then(Then(Repeat(kFrameMs, 2), {bound + 5000}), Repeat(0, 4))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CQvManualClock clock;
    CQvClockOverride over(&clock);
    TestLoop loop;
    UdpPeer camera;
    Receiver rx;
    ASSERT_TRUE(rx.Open(loop.env(), rtsptest::VideoSdp("GT.METADATA/90000", 0), camera.Port(), 262144, nullptr, false));
    NullSink* sink = NullSink::createNew(loop.env(), 1000, false);
    std::vector<DWORD> times;
    sink->SetCallbackFunction(NoteTime, &times);
    sink->startPlaying(*rx.sub->readSource(), nullptr, nullptr);
    RtpSpec s;
    s.ts = c.firstTs - 3600;
    size_t sent = 0;
    for (const Step& step : c.steps) {
      clock.Advance(step.advanceMs);
      for (unsigned i = 0; i < step.frames; ++i) {
        ++s.seq;
        s.ts += kFrameMs * kTicksPerMs + (i == 0 ? static_cast<uint32_t>(step.tsJumpMs * kTicksPerMs) : 0);
        ASSERT_TRUE(camera.Send(rx.sub->clientPortNum(), BuildRtp(s, {0x01})));
        ++sent;
      }
      ASSERT_TRUE(loop.RunUntil([&] { return times.size() == sent; }));
    }
    std::vector<int> got;
    for (size_t i = 1; i < times.size(); ++i) got.push_back(static_cast<int>(times[i] - times[i - 1]));
    EXPECT_EQ(got, c.expectSteps);
    // Never after arrival.
    EXPECT_LE(static_cast<int32_t>(times.back() - GetMsCount()), 0);
    Medium::close(sink);
  }
}

}  // namespace streamtimes
