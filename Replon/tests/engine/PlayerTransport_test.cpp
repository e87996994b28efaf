// Transport commands: pause, play, steps, skips, seeks and the drop mode
// that follows the speed.
#include <functional>

#include "PlayerFixture.h"

using namespace playertest;

namespace {

class PlayerTransportTest : public PlayerTest {
 protected:
  void Open(int frames = 500, DWORD spacing = 40, int32_t endMs = 20000) {
    Attach(0, WriteFile("a", Frames(frames, 10, 0, spacing)), endMs);
    Tick();  // paused: first picture, the clock's start
  }
  void Run() { m_player->RunCommands(); }
};

TEST_F(PlayerTransportTest, PauseAtFourTimesThenPlayRunsAtOne) {
  Open();
  m_player->Play();
  m_player->SetSpeed(4.0f);
  Run();
  EXPECT_EQ(m_player->GetSpeed(), 4.0f);
  Tick();
  const int before = m_player->GetPlayTime();
  Tick();
  EXPECT_EQ(m_player->GetPlayTime() - before, 132);
  m_player->Pause();
  Run();
  EXPECT_EQ(m_player->GetSpeed(), 1.0f);
  EXPECT_EQ(m_player->GetEngineState(), 1);
  EXPECT_EQ(m_player->GetPlayState(), 1);
  const int paused = m_player->GetPlayTime();
  Ticks(3);
  EXPECT_EQ(m_player->GetPlayTime(), paused);
  m_player->Play();
  Tick();
  const int t = m_player->GetPlayTime();
  Tick();
  EXPECT_EQ(m_player->GetPlayTime() - t, 33);
  EXPECT_EQ(m_player->GetDropMode(), 0);
}

TEST_F(PlayerTransportTest, OneFrameStepMovesOneFrameIntervalOrNothingWithoutChannels) {
  Open(500, 33);
  const int t = m_player->GetPlayTime();
  m_player->StepForward();
  Run();
  EXPECT_EQ(m_player->GetPlayTime(), t + 33);  // 30 frames a second
  EXPECT_EQ(m_player->GetPlayState(), 1);
  Tick();
  m_player->StepBackward();
  Run();
  EXPECT_EQ(m_player->GetPlayTime(), t);

  replon::CH264Player empty;
  empty.Seek(500, TRUE);
  empty.RunCommands();
  empty.StepForward();
  empty.RunCommands();
  EXPECT_EQ(empty.GetPlayTime(), 500);
}

// Pictures stamped alike (the recorder stamps a camera's burst after a
// stall as the pictures come) or a millisecond apart: each press shows the
// next (previous) picture of the recording and no other, with the clock
// at its time, going and turning across them and across key pictures.
TEST_F(PlayerTransportTest, EachStepShowsOnePictureThoughPicturesAreStampedAlike) {
  const struct {
    const char* name;
    std::vector<int> stamped;  // pictures stamped `gap` ms after the one before
    DWORD gap;
  } cases[] = {
      {"two alike", {14}, 0},
      {"three alike", {14, 15}, 0},
      {"a key picture like the one before", {20}, 0},
      {"a key picture and the one after like the one before", {20, 21}, 0},
      {"a millisecond apart", {14, 20}, 1},
  };
  // From picture 0 to each in turn, a press at a time.
  const int path[] = {30, 2, 21, 13, 22, 14, 16};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FixturePacket> packets = Frames(40, 10, 0, 40);
    for (int i : c.stamped) packets[static_cast<size_t>(i)].delta = c.gap;
    std::vector<int32_t> times;
    int32_t t = 0;
    for (const FixturePacket& p : packets) times.push_back(t += static_cast<int32_t>(p.delta));
    m_player.reset(new replon::CH264Player);
    Wire(*m_player);
    Attach(0, WriteFile(std::string("alike") + std::to_string(&c - cases), packets), 20000);
    Tick();
    std::vector<Shown> shown = TakeShown();
    ASSERT_FALSE(shown.empty());
    ASSERT_EQ(shown.back().luma, 0);
    int at = 0;
    for (int to : path) {
      while (at != to) {
        const int next = at + (to > at ? 1 : -1);
        if (to > at) {
          m_player->StepForward();
        } else {
          m_player->StepBackward();
        }
        Ticks(4);
        shown = TakeShown();
        ASSERT_FALSE(shown.empty()) << "from picture " << at << " to " << next << ": nothing drawn";
        for (const Shown& s : shown) EXPECT_EQ(s.luma, next) << "from picture " << at;
        EXPECT_EQ(m_player->GetPlayTime(), times[static_cast<size_t>(next)]) << "at picture " << next;
        EXPECT_EQ(m_player->Channel(0).ShownTime(), times[static_cast<size_t>(next)]) << "at picture " << next;
        at = next;
      }
    }
  }
}

TEST_F(PlayerTransportTest, StepBackWhilePlayingForwardPausesInBackwardMode) {
  Open();
  m_player->Play();
  Ticks(20);
  m_player->StepBackward();
  Run();
  EXPECT_EQ(m_player->GetEngineState(), 1);
  EXPECT_EQ(m_player->GetPlayState(), 1);
  EXPECT_TRUE(m_player->IsReverse());
  TakeShown();
  Ticks(2);
  // The paused picture is the one at the clock, reached backward.
  const auto shown = TakeShown();
  ASSERT_FALSE(shown.empty());
  EXPECT_GE(shown.back().time, m_player->GetPlayTime());
  EXPECT_LT(shown.back().time, m_player->GetPlayTime() + 40);
  // Play while backward mode is set plays backward, unless forced forward.
  m_player->Play(-1, FALSE);
  Run();
  EXPECT_TRUE(m_player->IsReverse());
  EXPECT_EQ(m_player->GetEngineState(), 2);
  m_player->Play(-1, TRUE);
  Run();
  EXPECT_FALSE(m_player->IsReverse());
  const int t = m_player->GetPlayTime();
  Tick();
  EXPECT_EQ(m_player->GetPlayTime(), t + 33);
}

TEST_F(PlayerTransportTest, SkipsStopAtTheEndAndGoNoFurtherBackThanZero) {
  Open(500, 40, 10000);
  m_player->Play();
  m_player->Seek(9000, TRUE);
  Run();
  m_player->SkipForward(2000);
  Run();
  EXPECT_EQ(m_player->GetEngineState(), 0);
  EXPECT_EQ(m_player->GetPlayState(), 0);
  EXPECT_EQ(m_player->GetPlayTime(), 0);
  EXPECT_EQ(m_player->Channel(0).SeekTime(), 0);

  m_player->Seek(3000, TRUE);
  Run();
  m_player->SkipBackward(10000);
  Run();
  EXPECT_EQ(m_player->GetPlayTime(), 0);
  m_player->Seek(3000, TRUE);
  m_player->SkipForward(1000);
  Run();
  EXPECT_EQ(m_player->GetPlayTime(), 4000);
  EXPECT_EQ(m_player->Channel(0).SeekTime(), 4000);  // an I-frame
  m_player->SkipForward(190);
  Run();
  EXPECT_EQ(m_player->GetPlayTime(), 4190);
  EXPECT_EQ(m_player->Channel(0).SeekTime(), 4000);
}

// Stopped, by the user while it plays or by itself at the recording's
// end, the pane shows the start's picture, where the clock and the strip
// are: not the last picture played.
TEST_F(PlayerTransportTest, StopShowsTheStartsPicture) {
  for (const bool atEnd : {false, true}) {
    SCOPED_TRACE(atEnd ? "at the end" : "while playing");
    Open(50, 40, 2000);
    m_player->Play();
    for (int i = 0; i < 200 && (atEnd ? m_player->GetEngineState() != 0 : m_player->GetPlayTime() < 1000); ++i) Tick();
    ASSERT_EQ(m_player->GetEngineState(), atEnd ? 0 : 2);
    // At the end the engine stopped by itself: what it showed since counts.
    if (!atEnd) {
      ASSERT_GT(m_player->Channel(0).ShownTime(), 900);
      TakeShown();
    }
    m_player->Stop();
    Ticks(3);
    EXPECT_EQ(m_player->GetPlayTime(), 0);
    const std::vector<Shown> shown = TakeShown();
    ASSERT_FALSE(shown.empty()) << "the last picture stayed";
    EXPECT_EQ(shown.back().time, 0);
    EXPECT_EQ(m_player->Channel(0).ShownTime(), 0);
    // Play goes on from there.
    m_player->Play();
    Ticks(3);
    EXPECT_GT(m_player->GetPlayTime(), 0);
    EXPECT_LT(m_player->GetPlayTime(), 200);
  }
}

// Paused, a seek or Previous that lands between two pictures shows the
// later one; the engine's shown picture is that one, so the next step
// goes on from what is on screen, not from the picture before the seek.
TEST_F(PlayerTransportTest, APausedSeekBetweenPicturesShowsTheNextAndStepsFromIt) {
  const struct {
    const char* name;
    std::function<void(replon::CH264Player&)> land;
  } cases[] = {
      {"seek", [](replon::CH264Player& p) { p.Seek(1010, TRUE); }},
      {"previous", [](replon::CH264Player& p) { p.SkipBackward(2990); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(500, 40, 20000);
    m_player->Seek(4000, TRUE);
    Ticks(3);
    ASSERT_EQ(m_player->Channel(0).ShownTime(), 4000);
    TakeShown();
    c.land(*m_player);
    Ticks(4);
    const std::vector<Shown> shown = TakeShown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().time, 1040);
    EXPECT_EQ(m_player->Channel(0).ShownTime(), 1040);
    m_player->StepForward();
    Ticks(4);
    EXPECT_EQ(m_player->Channel(0).ShownTime(), 1080);
    EXPECT_EQ(m_player->GetPlayTime(), 1080);
  }
}

// Frames 10 ms apart cannot keep up with a fast clock: the shown picture
// falls behind and the drop mode steps up to 2.
class PlayerDropModeTest : public PlayerTest {
 protected:
  void DriveToModeTwo(float speed) {
    Attach(0, WriteFile("dense", Frames(6000, 25, 0, 10)), 60000);
    Tick();
    m_player->Play();
    m_player->SetSpeed(speed);
    for (int i = 0; i < 400 && m_player->GetDropMode() != 2; ++i) Tick();
    ASSERT_EQ(m_player->GetDropMode(), 2);
    ASSERT_EQ(m_player->GetSpeed(), speed);
  }
};

TEST_F(PlayerDropModeTest, SpeedChangesMoveTheDropModeAsListed) {
  struct Case {
    float from;  // 0: start in mode 0 at 1x; else drive to mode 2 at this speed
    float to;
    int mode;     // drop mode after
    bool reseek;  // channels sought again to the clock
  } cases[] = {
      {0.0f, 2.0f, 1, false},                         // above 1x from mode 0
      {0.0f, 0.5f, 0, false}, {4.0f, 1.0f, 0, true},  // 1x from 4x in mode 2
      {4.0f, 8.0f, 2, false},                         // faster keeps mode 2
      {16.0f, 8.0f, 1, true},                         // slower but above 1x
  };
  for (const Case& c : cases) {
    m_player.reset(new replon::CH264Player);
    Wire(*m_player);
    if (c.from == 0.0f) {
      Attach(0, WriteFile("plain", Frames(200, 10, 0, 40)), 8000);
      Tick();
      m_player->Play();
      m_player->RunCommands();
    } else {
      DriveToModeTwo(c.from);
    }
    const int seeks = m_player->ChannelSeeks();
    m_player->SetSpeed(c.to);
    m_player->RunCommands();
    EXPECT_EQ(m_player->GetDropMode(), c.mode) << c.from << " -> " << c.to;
    EXPECT_EQ(m_player->ChannelSeeks() > seeks, c.reseek) << c.from << " -> " << c.to;
    EXPECT_EQ(m_player->GetSpeed(), c.to);
  }
  // And back to 1x from mode 1: mode 0, no seek.
  const int seeks = m_player->ChannelSeeks();
  m_player->SetSpeed(1.0f);
  m_player->RunCommands();
  EXPECT_EQ(m_player->GetDropMode(), 0);
  EXPECT_EQ(m_player->ChannelSeeks(), seeks);
}

// One stall of the engine (the tick held up for seconds) at 1x: the lag
// raises the drop mode to key frames only; after the calm time the mode
// steps back down to every frame, and once the channels have kept up for
// the calm time, to mode 0.
class PlayerDropRecoveryTest : public PlayerTest {
 protected:
  // 40 ms frames, a key frame every 800 ms; two channels, as in the grid.
  void PlayTwo(int seconds, const std::string& name = "r") {
    const int frames = seconds * 25;
    Attach(0, WriteFile(name + "0", Frames(frames, 20, 0, 40)), frames * 40);
    Attach(1, WriteFile(name + "1", Frames(frames, 20, 0, 40)), frames * 40);
    Tick();
    m_player->Play();
    Ticks(30);
  }
  // Ticks for ms; returns the drop modes seen, in order, without repeats.
  std::vector<int> TickFor(int ms) {
    std::vector<int> modes{m_player->GetDropMode()};
    for (int t = 0; t < ms; t += 33) {
      Tick();
      if (m_player->GetDropMode() != modes.back()) modes.push_back(m_player->GetDropMode());
    }
    return modes;
  }
};

TEST_F(PlayerDropRecoveryTest, AfterOneStallAtOneXTheModeStepsBackDownToEveryFrame) {
  PlayTwo(120);
  ASSERT_EQ(m_player->GetDropMode(), 0);
  Tick(5000);  // the stall
  Ticks(2);
  ASSERT_EQ(m_player->GetDropMode(), 2);
  // Key frames only, caught up at once; the calm time, then every frame
  // from the clock (a seek), then the second step.
  const int seeks = m_player->ChannelSeeks();
  EXPECT_EQ(TickFor(replon::kLagCalmMs - 500), std::vector<int>({2}));
  EXPECT_EQ(TickFor(1000), std::vector<int>({2, 1}));
  EXPECT_GT(m_player->ChannelSeeks(), seeks);
  EXPECT_EQ(TickFor(replon::kLagCalmMs), std::vector<int>({1, 0}));
  // Every frame again: each picture of the next 4 s drawn, none passed over.
  TakeShown();
  const int unseen = m_player->UnseenPictures();
  Ticks(120);
  const std::vector<Shown> shown = TakeShown();
  ASSERT_GE(shown.size(), 2u * 95);
  for (int ch = 0; ch < 2; ++ch) {
    int32_t last = -1;
    for (const Shown& s : shown) {
      if (s.channel != ch) continue;
      if (last >= 0) {
        EXPECT_EQ(s.time - last, 40) << "channel " << ch;
      }
      last = s.time;
    }
  }
  EXPECT_EQ(m_player->UnseenPictures(), unseen);
  EXPECT_LE(m_player->GetPlayTime() - m_player->Channel(0).ShownTime(), 40);
  // A second stall raises it again, and a third soon after leaving key
  // frames doubles the wait before every frame is tried again.
  Tick(5000);
  Ticks(2);
  ASSERT_EQ(m_player->GetDropMode(), 2);
  EXPECT_EQ(TickFor(replon::kLagCalmMs + 1000), std::vector<int>({2, 1}));
  Tick(5000);
  Ticks(2);
  ASSERT_EQ(m_player->GetDropMode(), 2);
  EXPECT_EQ(TickFor(2 * replon::kLagCalmMs - 1000), std::vector<int>({2}));
  EXPECT_EQ(TickFor(2000), std::vector<int>({2, 1}));
}

TEST_F(PlayerDropRecoveryTest, NoStepDownWhileTheLagKeepsComingBackOrAboveOneX) {
  struct Case {
    const char* what;
    float speed;
    int stallEvery;  // ms between stalls of 1.5 s (a lag, but no raise); 0: none
    int mode;
  } cases[] = {
      {"2x", 2.0f, 0, 2},
      // Key frames buffered ahead cover the stalls in mode 2, not in 1.
      {"1x with a lag over 1 s every 5 s", 1.0f, 5000, 1},
      {"half speed", 0.5f, 0, 0},
  };
  for (const Case& c : cases) {
    m_player.reset(new replon::CH264Player);
    Wire(*m_player);
    PlayTwo(240, std::to_string(c.speed) + std::to_string(c.stallEvery));
    m_player->SetSpeed(c.speed);
    Tick(8000);
    Ticks(2);
    ASSERT_EQ(m_player->GetDropMode(), 2) << c.what;
    for (int t = 0; t < 3 * static_cast<int>(replon::kLagCalmMs); t += 33) {
      if (c.stallEvery > 0 && t % c.stallEvery < 33) {
        Tick(1500);
      } else {
        Tick();
      }
    }
    EXPECT_EQ(m_player->GetDropMode(), c.mode) << c.what;
    EXPECT_EQ(m_player->GetSpeed(), c.speed) << c.what;
  }
}

TEST_F(PlayerTransportTest, ChangeSpeedClimbsTheLadderAndStaysAtItsEnds) {
  Open();
  const float ladder[] = {1.0f / 16, 1.0f / 8, 1.0f / 4, 1.0f / 2, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f};
  for (int i = 5; i < 9; ++i) {
    m_player->ChangeSpeed(TRUE);
    Run();
    EXPECT_EQ(m_player->GetSpeed(), ladder[i]);
  }
  m_player->ChangeSpeed(TRUE);
  m_player->Post(19, 0, 0);
  EXPECT_EQ(m_player->RunCommands(), 1);  // nothing posted at 16x
  for (int i = 7; i >= 0; --i) {
    m_player->ChangeSpeed(FALSE);
    Run();
    EXPECT_EQ(m_player->GetSpeed(), ladder[i]);
  }
  m_player->ChangeSpeed(FALSE);
  EXPECT_EQ(m_player->RunCommands(), 0);
}

TEST_F(PlayerTransportTest, SelectChannelMinusOnePicksTheFirstOpen) {
  Attach(2, WriteFile("c", Frames(20, 10, 0, 40)), 800);
  m_player->SelectChannel(-1);
  Run();
  EXPECT_EQ(m_player->GetSelectedChannel(), 2);
  m_player->CloseChannel(2);
  Run();
  m_player->SelectChannel(-1);
  Run();
  EXPECT_EQ(m_player->GetSelectedChannel(), 0);
  EXPECT_EQ(m_player->GetOpenChannelCount(), 0);
}

}  // namespace
