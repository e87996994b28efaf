// Records a camera's stall leaves behind, played at 1x on the ticks the
// engine asks for: a gap, then the camera's backlog stamped all at once,
// then pictures as they came. While the clock runs, a picture due is shown.
#include <algorithm>

#include "PlayerFixture.h"

using namespace playertest;

namespace {

class PlayerStillTest : public PlayerTest {
 protected:
  // 5 s of pictures 33 ms apart, gapMs, burst pictures stamped 0-1 ms
  // apart, then 5 s of pictures 33 ms apart again; a key picture every 30.
  // Their times into stamps.
  std::vector<FixturePacket> StallRecord(DWORD gapMs, int burst, std::vector<int32_t>& stamps) {
    std::vector<FixturePacket> out;
    int32_t at = 0;
    auto add = [&](DWORD delta) {
      const int n = static_cast<int>(out.size());
      at += static_cast<int32_t>(delta);
      out.push_back({static_cast<WORD>(n % 30 == 0 ? kPACKET_TYPE_I : kPACKET_TYPE_P), delta, Payload(n)});
      stamps.push_back(at);
    };
    for (int i = 0; i < 150; ++i) add(i ? 33 : 0);
    for (int i = 0; i < burst; ++i) add(i == 0 ? gapMs : (i % 4 == 0 ? 1 : 0));
    for (int i = 0; i < 150; ++i) add(33);
    return out;
  }
};

struct StallCase {
  DWORD gapMs;
  int burst;
};

// Each case: the longest the clock runs in PLAY with a picture due and the
// one on screen unchanged stays under three frame periods, and the play
// reaches the last picture.
TEST_F(PlayerStillTest, AStallsBurstNeverLeavesAStillPictureUnderTheClock) {
  const StallCase cases[] = {{25000, 250}, {10000, 100}, {65000, 625}, {65000, 1626}, {500, 250}, {25000, 9}};
  for (const StallCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "gap " << c.gapMs << " ms, burst of " << c.burst);
    m_player.reset(new replon::CH264Player);
    Wire(*m_player);
    TakeShown();
    std::vector<int32_t> stamps;
    const std::vector<FixturePacket> packets = StallRecord(c.gapMs, c.burst, stamps);
    const int32_t end = stamps.back() + 1000;
    Attach(0, WriteFile("stall" + std::to_string(c.gapMs) + "_" + std::to_string(c.burst), packets), end);
    m_player->Play();
    m_player->RunCommands();
    int32_t stillSince = -1, longestStill = 0, lastLuma = -1, lastTime = -1;
    for (int i = 0; i < 20000 && m_player->GetEngineState() == replon::kStatePlaying; ++i) {
      const int in = m_player->NextPictureInMs();
      Tick(in >= 0 && in < 66 ? std::max(in, 1) : 33);
      const int32_t clock = m_player->GetPlayTime();
      const std::vector<Shown> shown = TakeShown();
      bool moved = false;
      for (const Shown& s : shown) {
        moved |= s.luma != lastLuma || s.time != lastTime;
        lastLuma = s.luma;
        lastTime = s.time;
      }
      // A picture is due: one of the record after the one shown lies at or
      // before the clock.
      const bool due = std::upper_bound(stamps.begin(), stamps.end(), lastTime) != stamps.end() &&
                       *std::upper_bound(stamps.begin(), stamps.end(), lastTime) <= clock;
      if (moved || !due || m_player->GetEngineState() != replon::kStatePlaying) {
        stillSince = -1;
      } else if (stillSince < 0) {
        stillSince = clock;
      } else {
        longestStill = std::max(longestStill, clock - stillSince);
      }
    }
    EXPECT_LT(longestStill, 100) << "a still picture under the running clock";
    EXPECT_EQ(lastTime, stamps.back()) << "the last picture shown";
  }
}

}  // namespace
