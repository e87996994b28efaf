// The engine thread and its command queue.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "PlayerFixture.h"
#include "support/RecordingUiServices.h"

using namespace playertest;

namespace {

class PlayerQueueTest : public PlayerTest {};

TEST_F(PlayerQueueTest, StepPostedTwiceBeforeTheThreadRunsStepsOnce) {
  Attach(0, WriteFile("a", Frames(100, 10, 0, 33)), 3300);
  Tick();
  Ticks(2);  // a picture shown: the frame interval is known
  const int before = m_player->GetPlayTime();
  m_player->StepForward();
  m_player->StepForward();
  m_player->RunCommands();
  EXPECT_EQ(m_player->GetPlayTime(), before + 33);
}

TEST_F(PlayerQueueTest, UnknownCommandTypesDoNothing) {
  Attach(0, WriteFile("a", Frames(30, 10, 0, 40)), 1200);
  Ticks(3);
  const int time = m_player->GetPlayTime(), state = m_player->GetEngineState();
  const int seeks = m_player->ChannelSeeks();
  for (int type : {0, 19, 26, 27, 1000, -1}) m_player->Post(type, -1, 500);
  EXPECT_EQ(m_player->RunCommands(), 6);
  EXPECT_EQ(m_player->GetPlayTime(), time);
  EXPECT_EQ(m_player->GetEngineState(), state);
  EXPECT_EQ(m_player->ChannelSeeks(), seeks);
  EXPECT_TRUE(m_player->IsChannelOpen(0));
}

TEST_F(PlayerQueueTest, SeekBeforeStartSetsTheClockWithoutBlocking) {
  const auto t0 = std::chrono::steady_clock::now();
  m_player->Seek(1234, TRUE);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
  EXPECT_EQ(m_player->GetPlayTime(), 1234);
}

TEST_F(PlayerQueueTest, OfTwoSeeksOnlyTheSecondRuns) {
  Attach(0, WriteFile("a", Frames(100, 10, 0, 40)), 4000);
  Tick();
  const int seeks = m_player->ChannelSeeks();
  m_player->Seek(1000, TRUE);
  m_player->Seek(2500, TRUE);
  m_player->RunCommands();
  EXPECT_EQ(m_player->ChannelSeeks(), seeks + 1);
  EXPECT_EQ(m_player->GetPlayTime(), 2500);
  EXPECT_EQ(m_player->Channel(0).SeekTime(), 2400);  // the I-frame reached
}

TEST_F(PlayerQueueTest, DestroyingAnEngineNeverStartedNeitherWaitsNorFails) {
  const auto t0 = std::chrono::steady_clock::now();
  { replon::CH264Player p; }
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

// An engine closed before its thread ran the commands asked of it (a
// dialog's preview closed at once) frees what they carried: the leak
// check of the sanitizer build fails the program otherwise.
TEST_F(PlayerQueueTest, CommandsNeverRunGoWithTheEngine) {
  replon::CH264Player p;
  replon::PlaybackRequest playback;
  playback.wait = 0;
  playback.cameraMask = 1;
  EXPECT_TRUE(p.OpenPlayback(playback));
  p.OpenPosSearch(replon::PosSearchRequest());
  const int values[10] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  p.SetPostProcess(values, 10);
}

// A source whose seek waits until the test lets it go.
class CHeldSource : public replon::CIPM4FileDataSource {
 public:
  bool Seek(int32_t& time) override {
    if (hold) {
      entered.Set();
      release.Wait(10000);
    }
    return CIPM4FileDataSource::Seek(time);
  }
  std::atomic<bool> hold{false};
  CQvEvent entered{TRUE};
  CQvEvent release{TRUE};
};

class PlayerThreadTest : public testing::Test {
 protected:
  PlayerThreadTest() {
    m_player.SetDecoderFactory([](int ch, const std::string& tag) -> std::unique_ptr<clientkit::CAVDecoder> {
      if (tag != "H264" && tag != "MXPG") return nullptr;
      // An "MXPG" stream's header is refused.
      return std::unique_ptr<clientkit::CAVDecoder>(
          new CInstantDecoder(replon::CH264Player::ChannelOwner(ch), 16, 16, tag == "MXPG"));
    });
  }
  std::string Write(const std::string& name, const std::string& tag, int frames) {
    FixtureFile f;
    f.tag = tag;
    for (int i = 0; i < frames; ++i) {
      f.packets.push_back({static_cast<WORD>(i % 10 ? kPACKET_TYPE_P : kPACKET_TYPE_I), i ? 40u : 0u, Payload(i)});
    }
    const std::string p = m_root.Dir() + "/" + name;
    EXPECT_TRUE(f.Write(p));
    return p;
  }
  clienttest::CClientTestRoot m_root;
  replon::CH264Player m_player;
};

TEST_F(PlayerThreadTest, SeekCallerIsReleasedOnceTheClockIsSet) {
  const std::string p = Write("a", "H264", 200);
  auto src = std::unique_ptr<CHeldSource>(new CHeldSource);
  CHeldSource* held = src.get();
  src->AddFile(p, fopen(p.c_str(), "rb"), 0);
  src->ReadHeader(0);
  ASSERT_TRUE(m_player.AttachChannel(0, std::move(src), 8000));
  held->hold = true;
  m_player.Start();
  m_player.Seek(5000, TRUE);
  // Back while the channel's seek is still held on the engine thread.
  EXPECT_EQ(m_player.GetPlayTime(), 5000);
  EXPECT_TRUE(held->entered.Wait(10000));
  EXPECT_EQ(m_player.Channel(0).SeekTime(), 5000);  // not yet moved to its I-frame
  held->hold = false;
  held->release.Set();
  for (int i = 0; i < 500 && m_player.Channel(0).SeekTime() != 4800; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(m_player.Channel(0).SeekTime(), 4800);
  m_player.StopThread();
}

TEST_F(PlayerThreadTest, EveryWaitedCommandAnswersAndFailureGivesZero) {
  const std::string good = Write("good", "H264", 30);
  const std::string unknown = Write("unknown", "ABCD", 30);
  const std::string nodecoder = Write("nodecoder", "QVMJ", 30);  // no decoder from the factory
  const std::string refused = Write("refused", "MXPG", 30);
  clienttest::CRecordingUiServices ui;
  m_player.Start();
  EXPECT_FALSE(m_player.OpenFile(0, m_root.Dir() + "/missing", FALSE));
  EXPECT_FALSE(m_player.OpenFile(1, unknown, FALSE));
  EXPECT_FALSE(m_player.OpenFile(2, nodecoder, FALSE));
  EXPECT_TRUE(ui.Calls().empty());
  EXPECT_FALSE(m_player.OpenFile(2, refused, FALSE));
  EXPECT_EQ(ui.Calls(), std::vector<std::string>{"MessageBox|Error|Fail to open stream|16"});
  EXPECT_FALSE(m_player.IsChannelOpen(2));
  EXPECT_FALSE(m_player.OpenFile(16, good, FALSE));
  EXPECT_FALSE(m_player.IsFisheyeCamera(3));
  EXPECT_FALSE(m_player.EnableFisheye(3));
  EXPECT_FALSE(m_player.IsFisheyeCamera(64));
  EXPECT_FALSE(m_player.AttachWindow(nullptr, 0, 0));
  EXPECT_TRUE(m_player.OpenFile(3, good, FALSE));
  EXPECT_TRUE(m_player.IsChannelOpen(3));
  EXPECT_EQ(m_player.GetOpenChannelCount(), 1);
  // Without the index flag a file counts as 1440 frames at 30 a second.
  EXPECT_EQ(m_player.GetEndTime(), 48000);
  EXPECT_TRUE(m_player.OpenFile(4, good, TRUE));
  m_player.StopThread();
}

// With nothing to do (stopped, nothing coming in) the engine takes no tick
// after its busy time: a command wakes it, and a play after the sleep starts
// the clock where it stood, not where the sleep would have moved it.
TEST_F(PlayerThreadTest, AnIdleEngineSleepsUntilACommandWakesIt) {
  std::atomic<int> ticks{0};
  m_player.SetTickHook([&] { ++ticks; });
  m_player.Start();
  ASSERT_TRUE(m_player.OpenFile(0, Write("a", "H264", 300), FALSE));
  std::this_thread::sleep_for(std::chrono::milliseconds(replon::CH264Player::kBusyMs + 800));
  const int asleep = ticks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(ticks.load(), asleep) << "ticks while idle";
  const int32_t before = m_player.GetPlayTime();
  m_player.Play();
  for (int i = 0; i < 400 && ticks.load() < asleep + 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(ticks.load(), asleep + 5) << "woken by the command";
  EXPECT_LT(m_player.GetPlayTime() - before, 1500) << "the clock stood while the engine slept";
  m_player.StopThread();
}

// A file opened by name keeps the time its record file's name gives (the
// OSD, the export dialog and the stamps read it); any other name leaves
// the times as they were.
TEST_F(PlayerThreadTest, AnOpenedRecordFileKeepsItsRecordedTime) {
  const std::string recorded = Write("C00001A20100601105830250.dat", "H264", 30);
  const std::string other = Write("clip.dat", "H264", 30);
  m_player.Start();
  ASSERT_TRUE(m_player.OpenFile(0, recorded, FALSE));
  const clientkit::CDateTime begin = m_player.GetBeginDateTime();
  EXPECT_EQ((begin - clientkit::CDateTime(2010, 6, 1, 10, 58, 30)).GetTotalMilliSeconds(), 250);
  EXPECT_EQ((m_player.GetEndDateTime() - begin).GetTotalMilliSeconds(), m_player.GetEndTime());
  m_player.CloseChannel(-1);
  ASSERT_TRUE(m_player.OpenFile(1, other, FALSE));
  EXPECT_EQ(m_player.GetBeginDateTime().GetYear(), clientkit::CDateTime().GetYear());
  m_player.StopThread();
}

// The engine's wait for its thread is on the real monotonic clock (the
// thread handshake's), so this test takes ten seconds.
TEST_F(PlayerThreadTest, AHungEngineThreadIsLeftRunningAfterTenSecondsNotKilled) {
  // Shared with the engine thread, which may outlive this body's locals.
  struct Hang {
    std::atomic<bool> hang{false};
    CQvEvent entered{TRUE};
    CQvEvent release{TRUE};
    std::atomic<bool> finished{false};  // the hung tick ran to its end
    std::atomic<int> ticks{0};
  };
  auto state = std::make_shared<Hang>();
  m_player.SetTickHook([state] {
    ++state->ticks;
    if (!state->hang.exchange(false)) return;
    state->entered.Set();
    state->release.Wait(INFINITE);
    state->finished = true;
  });
  auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
  m_player.Start();
  state->hang = true;
  ASSERT_TRUE(state->entered.Wait(5000));

  testing::internal::CaptureStderr();
  const auto t0 = std::chrono::steady_clock::now();
  m_player.StopThread();
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_GE(waited, 10.0);
  EXPECT_LT(waited, 12.0);
  EXPECT_NE(log.find("did not end within 10000 ms"), std::string::npos) << log;
  EXPECT_FALSE(m_player.IsRunning());
  EXPECT_FALSE(state->finished.load());
  // No second engine thread beside the hung one.
  const int hungAt = state->ticks.load();
  m_player.Start();
  EXPECT_FALSE(m_player.IsRunning());
  settle();
  EXPECT_EQ(state->ticks.load(), hungAt);

  // Not killed: let go, it finishes its tick and then ends on its own,
  // ticking no more.
  state->release.Set();
  for (int i = 0; i < 1000 && !state->finished.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(state->finished.load());
  settle();
  EXPECT_EQ(state->ticks.load(), hungAt);

  // Once it has ended the engine starts and stops as before.
  m_player.Start();
  EXPECT_TRUE(m_player.IsRunning());
  settle();
  EXPECT_GT(state->ticks.load(), hungAt);
  const auto t1 = std::chrono::steady_clock::now();
  m_player.StopThread();
  EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::seconds(2));
}

// Playing on the engine's own thread, each picture comes due on the clock's
// reading at its tick's start: a display turn of 10 ms does not make the
// next picture that late (counted from the turn's end it did, every one).
TEST_F(PlayerThreadTest, APictureIsShownAtItsTimeHoweverLongTheDisplayTurnTakes) {
  std::mutex mu;
  std::vector<int32_t> late;  // the clock at the show less the picture's time
  m_player.SetShowHook([&](int, const BYTE*, int, int, int32_t time) {
    {
      std::lock_guard<std::mutex> lock(mu);
      late.push_back(m_player.GetPlayTime() - time);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  m_player.Start();
  ASSERT_TRUE(m_player.OpenFile(0, Write("a", "H264", 100), FALSE));
  m_player.Play();
  auto shown = [&] {
    std::lock_guard<std::mutex> lock(mu);
    return late.size();
  };
  for (int i = 0; i < 2000 && shown() < 45; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  m_player.StopThread();
  std::lock_guard<std::mutex> lock(mu);
  ASSERT_GE(late.size(), 45u);
  // The first ones come with the start (the open's redraw, the first tick).
  std::vector<int32_t> steady(late.begin() + 5, late.end());
  std::sort(steady.begin(), steady.end());
  EXPECT_GE(steady.front(), 0) << "a picture shown before its time";
  EXPECT_LE(steady[steady.size() / 2], 4) << "median ms late";
}

// A hook let go while the engine plays is neither running when the set
// returns nor called after: a caller may clear a hook that captures its
// locals and let them go (before, the set returned while the hook ran).
TEST_F(PlayerThreadTest, AShowHookLetGoIsNeitherRunningNorCalledAgain) {
  std::atomic<bool> inside{false};
  std::atomic<int> calls{0};
  m_player.SetShowHook([&](int, const BYTE*, int, int, int32_t) {
    inside = true;
    ++calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    inside = false;
  });
  m_player.Start();
  ASSERT_TRUE(m_player.OpenFile(0, Write("a", "H264", 100), FALSE));
  m_player.Play();
  for (int i = 0; i < 2000 && !inside.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(inside.load()) << "no picture shown";
  m_player.SetShowHook(nullptr);
  EXPECT_FALSE(inside.load()) << "the hook still ran after the set returned";
  const int after = calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(calls.load(), after) << "called after it was let go";
  m_player.StopThread();
}

TEST_F(PlayerThreadTest, RealTimerTicksEvery33MsWithBoundedJitter) {
  std::mutex mu;
  std::vector<std::chrono::steady_clock::time_point> at;
  m_player.SetTickHook([&] {
    std::lock_guard<std::mutex> lock(mu);
    at.push_back(std::chrono::steady_clock::now());
  });
  m_player.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(1400));
  m_player.StopThread();
  std::lock_guard<std::mutex> lock(mu);
  ASSERT_GE(at.size(), 30u);
  std::vector<double> gaps;
  for (size_t i = 1; i < at.size(); ++i) {
    gaps.push_back(std::chrono::duration<double, std::milli>(at[i] - at[i - 1]).count());
  }
  const double mean = std::chrono::duration<double, std::milli>(at.back() - at.front()).count() / gaps.size();
  std::sort(gaps.begin(), gaps.end());
  // Due on fixed steps, so late ticks do not push the later ones; a tick
  // missed under load shows as one gap of two periods. Bounds that a
  // loaded machine keeps, and a free-running or drifting timer does not.
  EXPECT_GE(mean, 32.0);
  EXPECT_LE(mean, 40.0);
  EXPECT_NEAR(gaps[gaps.size() / 2], 33.0, 5.0);
  EXPECT_LT(gaps.back(), 33.0 * 6);
}

}  // namespace
