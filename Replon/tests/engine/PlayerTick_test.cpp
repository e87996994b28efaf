// The playback clock and the tick: gaps, the range end, backward playing,
// picture sizes, audio and the drop-mode re-seek.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "PlayerFixture.h"
#include "clientkit/platform/WaveOut.h"

using namespace playertest;
using replon::kMsgRecordingGap;

namespace {

// Queues frames and decodes them on its worker thread, as the real
// decoders do; while held, the worker stops inside its next frame.
class CWorkerDecoder : public CInstantDecoder {
 public:
  using CInstantDecoder::CInstantDecoder;
  ~CWorkerDecoder() override {
    Hold(false);
    EndWorker();
  }
  BOOL Start() override {
    ++starts;
    Create();  // FALSE once running
    return TRUE;
  }
  int starts = 0;
  BOOL InputData(const BYTE* data, int length, int key, const std::vector<DWORD>& times) override {
    if (!times.empty()) lastFed = static_cast<int32_t>(times.back());
    return clientkit::CAVDecoder::InputData(data, length, key, times);
  }
  int32_t lastFed = -1;  // the feeding thread's: the time of the frame queued last
  // Frames a picture: each picture is made of its last one. Set before Start.
  int slices = 1;
  void Hold(bool on) {
    std::lock_guard<std::mutex> lock(m_mu);
    m_held = on;
    m_cv.notify_all();
  }

 protected:
  void DecodeFrame(BYTE* data, int length, int key, const std::vector<DWORD>& times) override {
    {
      std::unique_lock<std::mutex> lock(m_mu);
      m_cv.wait(lock, [this] { return !m_held; });
    }
    // A worker that finds a picture's later slices queued behind its first
    // hands them on joined in one frame: a picture is its slices, however
    // many frames brought them.
    // As the H.264 decoder stamps it, a picture is of its first slice's
    // time, however late its later slices were stored.
    if (m_slices == 0) m_pictureTime = times.empty() ? 0 : times.front();
    m_slices += std::max(1, SlicesIn(data, length));
    if (m_slices < slices) return;
    m_slices = 0;
    CInstantDecoder::InputData(data, length, key, {m_pictureTime});
  }

 private:
  std::mutex m_mu;
  std::condition_variable m_cv;
  bool m_held = false;
  int m_slices = 0;         // worker: of the picture begun
  DWORD m_pictureTime = 0;  // worker: of the picture begun
  // The Annex B start codes after the packet header: one a slice (a
  // frame without any is a picture of its own).
  static int SlicesIn(const BYTE* data, int length) {
    int n = 0;
    for (int i = 12; i + 4 <= length; ++i)
      n += data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1;
    return n;
  }
};

// Lets a held decoder go after a limit unless ended first, so that a tick
// which waits on it fails the test instead of hanging it.
class CHoldWatchdog {
 public:
  CHoldWatchdog(CWorkerDecoder* decoder, int seconds)
      : m_thread([this, decoder, seconds] {
          std::unique_lock<std::mutex> lock(m_mu);
          if (!m_cv.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; })) m_letGo = true;
          lock.unlock();
          decoder->Hold(false);
        }) {}
  ~CHoldWatchdog() { End(); }
  // Lets the decoder go; true when the limit passed first.
  bool End() {
    {
      std::lock_guard<std::mutex> lock(m_mu);
      m_done = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
    return m_letGo;
  }

 private:
  std::mutex m_mu;
  std::condition_variable m_cv;
  bool m_done = false, m_letGo = false;
  std::thread m_thread;  // last: it starts once the rest is made
};

class PlayerTickTest : public PlayerTest {
 protected:
  // The engine's decoders from here on queue for a worker; made is the
  // one made last.
  void UseWorkerDecoders(CWorkerDecoder*& made, int slices = 1) {
    m_player->SetDecoderFactory([this, &made, slices](int ch, const std::string&) {
      auto* d = new CWorkerDecoder(replon::CH264Player::ChannelOwner(ch), m_width, m_height);
      d->slices = slices;
      made = d;
      return std::unique_ptr<clientkit::CAVDecoder>(d);
    });
  }
  // The ticks run on the test's clock, faster than a worker: a tick after
  // which the worker has worked off its queue is one of a decoder that
  // keeps up.
  static void Drain(CWorkerDecoder* d) {
    for (int i = 0; i < 400 && d && d->GetQueueSize() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the frame it took
  }
  // 10 frames 40 ms apart, a gap of gapMs, then 10 more.
  std::vector<FixturePacket> Gapped(DWORD gapMs, int first = 0) {
    std::vector<FixturePacket> p = Frames(10, 5, first, 40);
    std::vector<FixturePacket> q = Frames(10, 5, first + 10, 40);
    q[0].delta = gapMs;
    p.insert(p.end(), q.begin(), q.end());
    return p;
  }
  void Play() {
    m_player->Play();
    m_player->RunCommands();
  }
  // Ticks after each of which the worker has worked off its queue.
  void TicksKeepingUp(CWorkerDecoder* d, int n) {
    for (int i = 0; i < n; ++i) {
      Tick();
      Drain(d);
    }
  }
};

TEST_F(PlayerTickTest, AutoSkipWithOneChannelJumpsTheClockOverAGap) {
  Attach(0, WriteFile("a", Gapped(15000)), 60000);
  Play();
  int jumpTick = -1;
  for (int i = 0; i < 60 && jumpTick < 0; ++i) {
    const int before = m_player->GetPlayTime();
    Tick();
    if (m_player->GetPlayTime() - before > 1000) jumpTick = i;
  }
  ASSERT_GE(jumpTick, 0) << "the clock never jumped";
  EXPECT_EQ(m_player->GetPlayTime(), 360 + 15000);
  TakeShown();
  Tick();
  const auto shown = TakeShown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().time, 15360);
  EXPECT_EQ(shown.back().luma, 10);
  EXPECT_EQ(CMessageLog::Count(m_log.Take(), kMsgRecordingGap, 0, 1), 0);
}

TEST_F(PlayerTickTest, WithTwoChannelsAGapIsReportedEveryTickThenOnceResumed) {
  Attach(0, WriteFile("steady", Frames(500, 25, 100, 40)), 20000);
  Attach(1, WriteFile("gapped", Gapped(12000)), 20000);
  Play();
  int gapTicks = 0, resumed = 0, tick = 0;
  for (; tick < 500 && resumed == 0; ++tick) {
    Tick();
    const auto msgs = m_log.Take();
    const int on = CMessageLog::Count(msgs, kMsgRecordingGap, 1, 1);
    EXPECT_LE(on, 1);
    gapTicks += on;
    resumed += CMessageLog::Count(msgs, kMsgRecordingGap, 1, 0);
    EXPECT_EQ(CMessageLog::Count(msgs, kMsgRecordingGap, 0, 1), 0);
  }
  EXPECT_EQ(resumed, 1);
  // Reported while the next picture was more than 10 s ahead of the clock.
  EXPECT_GE(gapTicks, (12000 - 10000 - 200) / 33);
  EXPECT_GE(m_player->GetPlayTime(), 360 + 12000);
  Ticks(5);
  EXPECT_EQ(CMessageLog::Count(m_log.Take(), kMsgRecordingGap, 1, 0), 0);
}

TEST_F(PlayerTickTest, GapThresholdFollowsTheSpeed) {
  struct Case {
    float speed;
    int threshold;
  } cases[] = {{0.5f, 10000}, {1.0f, 10000}, {2.0f, 2500}, {4.0f, 5000}, {8.0f, 10000}, {16.0f, 20000}};
  for (const Case& c : cases) {
    for (int beyond : {0, 1}) {
      m_player.reset(new replon::CH264Player);
      Wire(*m_player);
      m_log.Take();
      const int clockAtFirstTick = static_cast<int>(33 * c.speed);
      const DWORD gap = static_cast<DWORD>(clockAtFirstTick + c.threshold + beyond);
      std::vector<FixturePacket> p = Frames(2, 1, 0, gap);
      const std::string name = "g" + std::to_string(c.threshold) + std::to_string(beyond) + std::to_string(c.speed);
      Attach(0, WriteFile(name, p), 100000);
      m_player->SetAutoSkip(FALSE);
      Tick();  // paused: the first picture shown, the clock's start taken
      m_player->Play();
      m_player->SetSpeed(c.speed);  // Play starts at 1x
      m_player->RunCommands();
      m_log.Take();
      Tick();
      EXPECT_EQ(m_player->GetPlayTime(), clockAtFirstTick);
      EXPECT_EQ(CMessageLog::Count(m_log.Take(), kMsgRecordingGap, 0, 1), beyond)
          << "speed " << c.speed << " gap " << gap;
    }
  }
}

TEST_F(PlayerTickTest, ClockRunsOnAcrossTheTickCountWrap) {
  Attach(0, WriteFile("a", Frames(100, 10, 0, 40)), 4000);
  // 32-bit tick counts: the count wraps to 0 within the next ticks, and
  // once it stands exactly on 0.
  m_clock.Advance(0x100000000ULL - (m_clock.MonotonicMs() & 0xFFFFFFFFULL) - 66 - 33);
  Tick();  // paused: the clock's start taken
  Play();
  const int start = m_player->GetPlayTime();
  int t = start;
  for (int i = 0; i < 4; ++i) {
    Tick();
    // The count that reads 0 is taken as 1: a millisecond late, then early.
    EXPECT_NEAR(m_player->GetPlayTime(), t + 33, 1) << "tick " << i;
    t = m_player->GetPlayTime();
  }
  EXPECT_EQ(t, start + 4 * 33);
}

TEST_F(PlayerTickTest, LastPictureIsShownThenTheEngineStopsAndRewinds) {
  // The last picture (360) is due on a tick before the end, or only on the
  // tick that passes the end (50 ms ticks: 350, then 400 past 380).
  const struct {
    int32_t end;
    int tick;
  } cases[] = {{400, 33}, {380, 50}, {361, 33}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "end " << c.end << ", tick " << c.tick);
    m_player.reset(new replon::CH264Player);
    Wire(*m_player);
    Attach(0, WriteFile("a", Frames(10, 5, 0, 40)), c.end);
    Play();
    int stoppedAt = -1;
    for (int i = 0; i < 40 && stoppedAt < 0; ++i) {
      Tick(c.tick);
      if (m_player->GetEngineState() == 0) stoppedAt = i;
    }
    ASSERT_GE(stoppedAt, 0);
    const auto shown = TakeShown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().time, 360);
    EXPECT_EQ(shown.back().luma, 9);
    EXPECT_EQ(m_player->GetPlayState(), 0);
    EXPECT_EQ(m_player->GetPlayTime(), 0);
    EXPECT_EQ(m_player->Channel(0).SeekTime(), 0);
  }
}

TEST_F(PlayerTickTest, BackwardPlayingEndsPastZero) {
  Attach(0, WriteFile("a", Frames(30, 5, 0, 40)), 1200);
  Play();
  Ticks(2);
  m_player->Seek(800, TRUE);
  m_player->PlayBackward();
  m_player->RunCommands();
  EXPECT_TRUE(m_player->IsReverse());
  TakeShown();
  int stoppedAt = -1;
  for (int i = 0; i < 80 && stoppedAt < 0; ++i) {
    Tick();
    if (m_player->GetEngineState() == 0) stoppedAt = i;
  }
  ASSERT_GE(stoppedAt, 0) << "backward playing did not end";
  const auto shown = TakeShown();
  ASSERT_GE(shown.size(), 10u);
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_LE(shown[i].time, shown[i - 1].time);
  EXPECT_LE(shown.back().time, 80);
  EXPECT_EQ(m_player->GetPlayTime(), 0);
}

TEST_F(PlayerTickTest, A176x128PictureOf4HKHIsDrawn176x120) {
  m_width = 176;
  m_height = 128;
  Attach(0, WriteFile("hk", Frames(5, 5, 0, 40), "4HKH"), 200);
  Attach(1, WriteFile("plain", Frames(5, 5, 0, 40)), 200);
  Tick();
  const auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 2u);
  for (const Shown& s : shown) {
    EXPECT_EQ(s.width, 176);
    EXPECT_EQ(s.height, s.channel == 0 ? 120 : 128) << s.channel;
    EXPECT_EQ(s.chroma, 128) << "chroma taken from the luma rows";
  }
  EXPECT_EQ(m_player->GetVideoHeight(0), 120);
  ASSERT_TRUE(m_player->Renderer().ChannelSurface(0));
  EXPECT_EQ(m_player->Renderer().ChannelSurface(0)->Height(), 120);
}

// Damaged files in a channel's list: the tick goes on, never blocked, past
// them to the good pictures and to the end.
TEST_F(PlayerTickTest, DamagedFilesNeitherBlockNorStopTheTick) {
  const std::string zero = Path("zero"), cut = Path("cut"), huge = Path("huge");
  ASSERT_TRUE(vigiltest::WriteFile(zero, std::string(8192, '\0')));
  ASSERT_TRUE(vigiltest::WriteFile(cut, "H264\2"));
  FixtureFile h;
  h.packets = Frames(6, 3, 0, 40);
  Bytes b = h.Build();
  const DWORD announced = 0xFFFFFFF0;
  memcpy(&b[h.positions[1] + 8], &announced, 4);
  ASSERT_TRUE(vigiltest::WriteFile(huge, std::string(b.begin(), b.end())));
  const std::string good = WriteFile("good", Frames(10, 5, 50, 40));
  std::unique_ptr<replon::CIPM4FileDataSource> src(new replon::CIPM4FileDataSource);
  src->AddFile(huge, fopen(huge.c_str(), "rb"), 0);
  src->AddFile(zero, fopen(zero.c_str(), "rb"), 1000);
  src->AddFile(Path("missing"), nullptr, 1500);
  src->AddFile(cut, fopen(cut.c_str(), "rb"), 1800);
  src->AddFile(good, fopen(good.c_str(), "rb"), 2000);
  src->ReadHeader(0);
  ASSERT_TRUE(m_player->AttachChannel(0, std::move(src), 2400));
  Play();
  int ticks = 0;
  while (m_player->GetEngineState() == 2 && ticks < 200) {
    const auto t0 = std::chrono::steady_clock::now();
    Tick();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    ++ticks;
  }
  EXPECT_EQ(m_player->GetEngineState(), 0) << "never ended";
  std::vector<int> lumas;
  for (const Shown& s : TakeShown()) {
    if (lumas.empty() || lumas.back() != s.luma) lumas.push_back(s.luma);
  }
  // The first picture, the next group after the damaged packet, then the
  // good file whole.
  EXPECT_EQ(lumas, (std::vector<int>{0, 3, 4, 5, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59}));
}

class PlayerSoundTickTest : public PlayerTickTest {
 protected:
  void SetUp() override { clientkit::SetWaveOutBackend(&m_sound); }
  void TearDown() override {
    m_player.reset();
    clientkit::SetWaveOutBackend(nullptr);
  }
  // An audio packet before every video frame.
  std::vector<FixturePacket> WithAudio(int count) {
    std::vector<FixturePacket> out;
    for (const FixturePacket& v : Frames(count, 10, 0, 40)) {
      out.push_back({kPACKET_TYPE_AUDIO, 0, Payload(1000 + static_cast<int>(out.size()), 40)});
      out.push_back(v);
    }
    return out;
  }
  // Blocks written once the sound thread is idle.
  size_t Written() {
    size_t n = m_sound.Written().size(), last = n + 1;
    for (int i = 0; i < 50 && n != last; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      last = n;
      n = m_sound.Written().size();
    }
    return n;
  }
  clientkit::CNullWaveOut m_sound;
};

TEST_F(PlayerSoundTickTest, AudioIsSilentAtTwoTimesAndBackwardAndBackAtOne) {
  Attach(0, WriteFile("a", WithAudio(3000), "H264"), 120000);
  Play();
  Ticks(30);
  EXPECT_GT(Written(), 0u) << "no sound at 1x";
  for (int phase = 0; phase < 2; ++phase) {
    if (phase == 0) {
      m_player->SetSpeed(2.0f);
    } else {
      m_player->SetSpeed(1.0f);
      m_player->PlayBackward();
    }
    Ticks(12);  // blocks decoded before the change play out
    const size_t before = Written();
    Ticks(40);
    EXPECT_EQ(Written(), before) << (phase == 0 ? "sound at 2x" : "sound backward");
  }
  m_player->Play(-1, TRUE);
  Ticks(40);
  const size_t before = Written();
  Ticks(30);
  EXPECT_GT(Written(), before) << "no sound back at 1x";
}

TEST_F(PlayerSoundTickTest, SoundDeviceIsResetAtMostEveryTwentySeconds) {
  Attach(0, WriteFile("a", WithAudio(1600), "H264"), 70000);
  Play();
  const int start = m_player->SoundResets();
  const int ticks = 61000 / 33;
  Ticks(ticks);
  const int resets = m_player->SoundResets() - start;
  // 61 s of steady sound: the first block resets, then one every 20 s.
  EXPECT_GE(resets, 3);
  EXPECT_LE(resets, 4);
}

TEST_F(PlayerTickTest, DecoderRunsAheadWhileTheTickDrawsWithinTheBufferLimit) {
  CWorkerDecoder* decoder = nullptr;
  UseWorkerDecoders(decoder);
  Attach(0, WriteFile("a", Frames(500, 10, 0, 40)), 20000);
  Tick();
  Play();
  ASSERT_NE(decoder, nullptr);
  TicksKeepingUp(decoder, 30);
  ASSERT_EQ(decoder->GetQueueSize(), 0);
  TakeShown();
  // Held: the pictures already decoded are drawn without waiting on the
  // decoder; a tick that waited would hang until the watchdog lets go.
  decoder->Hold(true);
  CHoldWatchdog watchdog(decoder, 5);
  const int shownBefore = m_player->ShownPictures();
  Ticks(8);
  const int consumed = m_player->ShownPictures() - shownBefore;
  const int queued = decoder->GetQueueSize();
  EXPECT_FALSE(watchdog.End()) << "a tick waited on the held decoder";
  EXPECT_GE(consumed, 6);
  // Only what was drawn is pulled again: queued frames count as buffered.
  EXPECT_LE(queued, consumed + 2);
  // Released, the pictures follow in order, and once the worker has caught
  // up the one shown is the one due.
  TicksKeepingUp(decoder, 60);
  const std::vector<Shown> shown = TakeShown();
  ASSERT_GE(shown.size(), 20u);
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i].time, shown[i - 1].time) << i;
  EXPECT_LE(m_player->GetPlayTime() - m_player->Channel(0).ShownTime(), 40);
  // Play again while playing: the running decoder is not started anew.
  const int starts = decoder->starts;
  Play();
  EXPECT_EQ(decoder->starts, starts);
}

// A stalled decoder: however many slices a picture has, the engine queues
// pictures for it up to its limit of ten held ahead of the one shown, so a
// stall of a few periods is covered (counted in frames, the limit is two
// and a half pictures of four slices).
TEST_F(PlayerTickTest, AStalledDecoderIsFedTenPicturesAheadWhateverTheSlices) {
  for (int slices : {1, 4}) {
    SCOPED_TRACE(testing::Message() << slices << " slices a picture");
    m_player.reset(new replon::CH264Player);
    Wire(*m_player);
    CWorkerDecoder* decoder = nullptr;
    UseWorkerDecoders(decoder, slices);
    // Pictures 40 ms apart, each its first slice and the later ones.
    std::vector<FixturePacket> packets;
    for (int i = 0; i < 300; ++i) {
      Bytes first = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21};  // first_mb_in_slice 0
      first.resize(32, static_cast<BYTE>(i));
      packets.push_back({static_cast<WORD>(i % 10 ? kPACKET_TYPE_P : kPACKET_TYPE_I), i ? 40u : 0u, first});
      for (int k = 1; k < slices; ++k) {
        Bytes later = {0, 0, 0, 1, 0x41, 0x5A, 0x10, 0x20};  // first_mb_in_slice 1
        later.resize(32, static_cast<BYTE>(i));
        packets.push_back({kPACKET_TYPE_P, 0u, later});
      }
    }
    Attach(0, WriteFile("s" + std::to_string(slices), packets), 12000);
    Tick();
    Play();
    ASSERT_NE(decoder, nullptr);
    TicksKeepingUp(decoder, 30);
    decoder->Hold(true);
    CHoldWatchdog watchdog(decoder, 10);
    // Long enough to show every picture decoded before the stall.
    Ticks(20);
    const int32_t shown = m_player->Channel(0).ShownTime(), fed = decoder->lastFed;
    EXPECT_FALSE(watchdog.End()) << "a tick waited on the held decoder";
    // The pictures begun in the queue after the one shown (the worker has
    // taken one frame; two pulls a tick may pass the limit by one).
    const int ahead = (fed - shown) / 40;
    EXPECT_GE(ahead, 10);
    EXPECT_LE(ahead, 12);
    m_player.reset();
  }
}

// The worker is held a while near or long before the end: the ticks at
// the end wait for the frames in it (the watchdog lets it go), and those
// still unread behind the buffer limit when the clock passes the range end
// are read and shown before the channel ends.
TEST_F(PlayerTickTest, AtTheEndTheTickWaitsForTheLastPictures) {
  const struct {
    const char* name;
    int frames, keptUp;
  } cases[] = {{"held near the end", 30, 20}, {"held far behind, past the end", 60, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_player.reset(new replon::CH264Player);
    Wire(*m_player);
    CWorkerDecoder* decoder = nullptr;
    UseWorkerDecoders(decoder);
    const int32_t end = (c.frames - 1) * 40;
    Attach(0, WriteFile("end" + std::to_string(c.frames), Frames(c.frames, 10, 0, 40)), end);
    Tick();
    Play();
    TicksKeepingUp(decoder, c.keptUp);
    decoder->Hold(true);
    std::thread watchdog([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      decoder->Hold(false);
    });
    std::vector<Shown> shown;
    for (int i = 0; i < 400 && m_player->GetEngineState() == 2; ++i) {
      Tick();
      for (const Shown& s : TakeShown()) shown.push_back(s);
    }
    watchdog.join();
    EXPECT_EQ(m_player->GetEngineState(), 0);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().time, end);
    EXPECT_EQ(shown.back().luma, c.frames - 1);
    m_player.reset();
  }
}

TEST_F(PlayerTickTest, InDropModeTwoALagOverOneSecondReseeks) {
  // Frames 10 ms apart are fed slower than a 16x clock runs: the shown
  // picture falls behind, the drop mode steps up to key frames only, and
  // then the lag makes the engine seek to the clock.
  Attach(0, WriteFile("dense", Frames(6000, 25, 0, 10)), 60000);
  Play();
  m_player->SetSpeed(16.0f);
  int mode2 = -1;
  std::vector<int> seeksPerTick;
  for (int i = 0; i < 200 && mode2 < 0; ++i) {
    const int seeks = m_player->ChannelSeeks();
    Tick();
    if (m_player->GetDropMode() == 2) {
      mode2 = i;
      EXPECT_EQ(m_player->ChannelSeeks(), seeks + 1) << "no re-seek at the step to mode 2";
    }
  }
  ASSERT_GE(mode2, 0) << "drop mode 2 never reached";
  // Caught up with key frames only: no more re-seeks while within 1 s.
  Tick();
  const int seeks = m_player->ChannelSeeks();
  for (int i = 0; i < 10; ++i) {
    Tick();
    EXPECT_LE(m_player->GetPlayTime() - m_player->Channel(0).ShownTime(), 1000);
  }
  EXPECT_EQ(m_player->ChannelSeeks(), seeks);
}

// Key frames only at 1x after a stall, a key picture every 990 ms: the
// re-seek shows the key picture at or before the clock on its next tick,
// and the play goes on from it, not seeking again on every tick while
// the picture stands until the clock reaches the key after it.
TEST_F(PlayerTickTest, TheLagReseekShowsTheKeyPictureItReached) {
  Attach(0, WriteFile("keys", Frames(900, 30, 0, 33)), 30000);
  Tick();
  Play();
  Ticks(30);
  Tick(5000);  // the stall
  for (int i = 0; i < 3 && m_player->GetDropMode() != 2; ++i) Tick();
  ASSERT_EQ(m_player->GetDropMode(), 2);
  const int seeks = m_player->ChannelSeeks();
  int32_t lag = 0;
  for (int i = 0; i < 60; ++i) {
    Tick();
    lag = std::max(lag, m_player->GetPlayTime() - m_player->Channel(0).ShownTime());
  }
  EXPECT_LE(m_player->ChannelSeeks() - seeks, 1) << "sought again and again";
  // Within a key interval, and a tick for the picture.
  EXPECT_LE(lag, 990 + 33);
}

}  // namespace

// Stamps taken on arrival (28-39 ms apart, 33.5 on average), played at 1x
// on the ticks the engine asks for: each picture is shown on a tick of its
// own, as soon as the clock reaches its time, so none is held for two
// periods (a fixed 33 ms tick passes some over unseen and holds others two).
TEST_F(PlayerTickTest, JitteredStampsAreEachShownOnATickOfTheirOwn) {
  constexpr int kPictures = 600;
  std::vector<FixturePacket> packets = Frames(kPictures, 30, 0, 0);
  std::vector<int32_t> stamps = {0};
  uint32_t seed = 7;
  for (int i = 1; i < kPictures; ++i) {
    seed = seed * 1103515245u + 12345u;
    const DWORD gap = 28 + (seed >> 16) % 12;
    packets[static_cast<size_t>(i)].delta = gap;
    stamps.push_back(stamps.back() + static_cast<int32_t>(gap));
  }
  Attach(0, WriteFile("a", packets), stamps.back() + 1000);
  Play();
  // The engine thread's choice of its next tick, on the test's clock.
  std::vector<std::pair<int32_t, int32_t>> shown;  // (clock, picture time)
  for (int i = 0; i < 3 * kPictures && shown.size() < static_cast<size_t>(kPictures); ++i) {
    const int in = m_player->NextPictureInMs();
    Tick(in >= 0 && in < 66 ? std::max(in, 1) : 33);
    for (const Shown& s : TakeShown()) shown.push_back({m_player->GetPlayTime(), s.time});
  }
  ASSERT_EQ(shown.size(), static_cast<size_t>(kPictures)) << "every picture shown";
  int holds = 0;
  for (size_t k = 0; k < shown.size(); ++k) {
    EXPECT_EQ(shown[k].second, stamps[k]) << "picture " << k;
    // The last one ends the data: the engine stops and rewinds on its tick.
    if (k + 1 < shown.size()) {
      EXPECT_GE(shown[k].first, shown[k].second) << "picture " << k << " shown before its time";
      EXPECT_LE(shown[k].first - shown[k].second, 1) << "picture " << k;
    }
    if (k > 0 && shown[k].first - shown[k - 1].first >= 58) ++holds;
  }
  EXPECT_EQ(holds, 0) << "two-period holds";
}

// A late camera's uneven stored times, pictures of four slices: a picture
// whose later slices were stored 44 ms after its first, with the next
// picture's, then one 22 ms on; a gap of 66 ms then one of 22; a plain gap
// of 66 ms. Each picture is shown when the clock reaches its first slice's
// stored time, and held until the next one's: the clock is neither evened
// out nor set again at such a spot.
TEST_F(PlayerTickTest, UnevenStoredTimesOfALateCameraAreEachKept) {
  CWorkerDecoder* decoder = nullptr;
  UseWorkerDecoders(decoder, 4);
  constexpr int kPictures = 90;
  std::vector<FixturePacket> packets;
  std::vector<int32_t> stamps;
  int32_t at = 0;
  auto slice = [](bool first, int number) {
    Bytes b = first ? Bytes{0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21}   // first_mb_in_slice 0
                    : Bytes{0, 0, 0, 1, 0x41, 0x5A, 0x10, 0x20};  // first_mb_in_slice 1
    b.resize(32, static_cast<BYTE>(number));
    return b;
  };
  for (int i = 0; i < kPictures; ++i) {
    DWORD gap = i ? 33u : 0u;
    if (i == 22 || i == 41 || i == 61) gap = 22;  // after the late one and after 66 ms
    if (i == 40 || i == 60) gap = 66;
    if (i == 21) gap = 0;  // stored with picture 20's late slices
    at += static_cast<int32_t>(gap);
    stamps.push_back(at);
    packets.push_back({static_cast<WORD>(i % 30 ? kPACKET_TYPE_P : kPACKET_TYPE_I), gap, slice(true, i)});
    for (int k = 1; k < 4; ++k) {
      // Picture 20's later slices come 44 ms after its first.
      const DWORD late = i == 20 && k == 1 ? 44u : 0u;
      if (i == 20) at += static_cast<int32_t>(late);
      packets.push_back({kPACKET_TYPE_P, late, slice(false, i)});
    }
  }
  // Picture 21 begins with picture 20's late slices.
  stamps[21] = stamps[20] + 44;
  Attach(0, WriteFile("late", packets), stamps.back() + 1000);
  Tick();
  Play();
  ASSERT_NE(decoder, nullptr);
  // The first pictures fed and decoded before the clock moves, the first
  // shown at 0 on this tick or the next.
  std::vector<std::pair<int32_t, int32_t>> shown;  // (clock, picture time)
  for (int i = 0; i < 2; ++i) {
    Tick(0);
    ASSERT_EQ(decoder->CallWorker(clientkit::kDecoderRequestDrain), 0u);
    for (const Shown& s : TakeShown()) shown.push_back({m_player->GetPlayTime(), s.time});
  }
  for (int i = 0; i < 6 * kPictures && shown.size() < static_cast<size_t>(kPictures); ++i) {
    const int in = m_player->NextPictureInMs();
    Tick(in >= 0 && in < 66 ? std::max(in, 1) : 33);
    // A decoder that keeps up: all it was fed is decoded before the next
    // tick, however slow the machine.
    ASSERT_EQ(decoder->CallWorker(clientkit::kDecoderRequestDrain), 0u);
    for (const Shown& s : TakeShown()) shown.push_back({m_player->GetPlayTime(), s.time});
  }
  ASSERT_EQ(shown.size(), static_cast<size_t>(kPictures)) << "every picture shown";
  for (size_t k = 0; k < shown.size(); ++k) {
    EXPECT_EQ(shown[k].second, stamps[k]) << "picture " << k;
    if (k + 1 < shown.size()) {
      EXPECT_GE(shown[k].first, shown[k].second) << "picture " << k << " shown before its time";
      EXPECT_LE(shown[k].first - shown[k].second, 1) << "picture " << k;
    }
    if (k > 0 && k + 1 < shown.size()) {
      const int32_t held = shown[k].first - shown[k - 1].first, storedGap = stamps[k] - stamps[k - 1];
      EXPECT_LE(std::abs(held - storedGap), 1) << "picture " << k - 1 << " held " << held;
    }
  }
}
