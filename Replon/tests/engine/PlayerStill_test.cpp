// Records a camera's stall leaves behind, played at 1x on the ticks the
// engine asks for: a gap, then the camera's backlog stamped all at once,
// then pictures as they came. While the clock runs, a picture due is shown.
#include <algorithm>

#include "PlayerFixture.h"

using namespace playertest;

namespace {

// Decodes what it was fed only when told (between ticks), as a decoder
// thread that is busy all through each tick would; at once once it is
// no longer lazy.
class CBetweenTicksDecoder : public CInstantDecoder {
 public:
  using CInstantDecoder::CInstantDecoder;
  BOOL InputData(const BYTE* data, int length, int key, const std::vector<DWORD>& times) override {
    if (!lazy) return CInstantDecoder::InputData(data, length, key, times);
    m_queue.push_back({Bytes(data, data + length), key, times});
    return TRUE;
  }
  void GetQueueCount(int* audio, int* video) override {
    if (audio) *audio = 0;
    if (video) *video = static_cast<int>(m_queue.size());  // a frame a picture here
  }
  int GetQueueSize() override { return static_cast<int>(m_queue.size()); }
  BOOL Flush() override {
    m_queue.clear();
    return TRUE;
  }
  void Work() {
    for (const Queued& q : m_queue) {
      CInstantDecoder::InputData(q.data.data(), static_cast<int>(q.data.size()), q.key, q.times);
    }
    m_queue.clear();
  }
  bool lazy = true;

 private:
  struct Queued {
    Bytes data;
    int key;
    std::vector<DWORD> times;
  };
  std::vector<Queued> m_queue;
};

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
  bool lazy;  // decoded only between ticks
};

// Each case: the longest the clock runs in PLAY with a picture due and the
// one on screen unchanged stays under three frame periods, and the play
// reaches the last picture. A decoder that works only between ticks is
// the slowest one the buffer limit lets keep up.
TEST_F(PlayerStillTest, AStallsBurstNeverLeavesAStillPictureUnderTheClock) {
  const StallCase cases[] = {{25000, 250, false}, {10000, 100, false}, {65000, 625, false}, {65000, 1626, false},
                             {500, 250, false},   {25000, 9, false},   {25000, 250, true},  {65000, 1626, true}};
  for (const StallCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "gap " << c.gapMs << " ms, burst of " << c.burst
                                    << (c.lazy ? ", decoded between ticks" : ""));
    m_player.reset(new replon::CH264Player);
    Wire(*m_player);
    CBetweenTicksDecoder* decoder = nullptr;
    if (c.lazy) {
      m_player->SetDecoderFactory([this, &decoder](int ch, const std::string&) {
        decoder = new CBetweenTicksDecoder(replon::CH264Player::ChannelOwner(ch), m_width, m_height);
        return std::unique_ptr<clientkit::CAVDecoder>(decoder);
      });
    }
    TakeShown();
    std::vector<int32_t> stamps;
    const std::vector<FixturePacket> packets = StallRecord(c.gapMs, c.burst, stamps);
    const int32_t end = stamps.back() + 1000;
    const std::string name = "stall" + std::to_string(c.gapMs) + "_" + std::to_string(c.burst) + (c.lazy ? "l" : "");
    Attach(0, WriteFile(name, packets), end);
    m_player->Play();
    m_player->RunCommands();
    int32_t stillSince = -1, longestStill = 0, lastLuma = -1, lastTime = -1;
    for (int i = 0; i < 20000 && m_player->GetEngineState() == replon::kStatePlaying; ++i) {
      const int in = m_player->NextPictureInMs();
      Tick(in >= 0 && in < 66 ? std::max(in, 1) : 33);
      if (decoder) decoder->Work();
      const int32_t clock = m_player->GetPlayTime();
      const std::vector<Shown> shown = TakeShown();
      bool moved = false;
      for (const Shown& s : shown) {
        moved |= s.luma != lastLuma || s.time != lastTime;
        lastLuma = s.luma;
        lastTime = s.time;
      }
      // Near the end the tick waits for the last pictures fed.
      if (decoder) decoder->lazy = lastTime < stamps[stamps.size() - 20];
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
    m_player.reset();  // before its decoder's factory goes
  }
}

}  // namespace
