// A range reaching into the minutes the real recorder is still writing:
// played up to its listed end, a drop past it or Next past its end holds
// at the last picture there is; once the recorder has closed the next file, play goes
// on into it. The recorder cuts a file when its camera goes silent, so the
// test closes files by stopping the camera's stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "Replon/engine/H264Player.h"
#include "Replon/net/QVPPClient.h"
#include "base/QvClock.h"
#include "recorder/RecorderRig.h"

namespace {

using rectest::CRecorderRig;
using rectest::RecordedFile;
using rectest::Transport;

// The camera's indexed (closed) files once there are `count`, else empty.
std::vector<RecordedFile> ClosedFiles(CRecorderRig& rig, size_t count) {
  for (int i = 0; i < 300; ++i) {
    std::vector<RecordedFile> f = rectest::ChannelFiles(rig.Store(), 0, false);
    if (f.size() >= count) return f;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

// Lets the recorder take `pictures` pictures of the camera, counted by a
// live viewer: a loaded machine may stream slower than the clock goes.
bool Record(CRecorderRig& rig, size_t pictures) {
  rectest::CLiveViewer viewer(rig.daemon.livePort, rectest::LiveLogin(rig.daemon.livePort), 0);
  return viewer.Opened() && viewer.WaitVideo(pictures, 60000);
}

// Ticks a 30 fps display until done or the bound; paced, a tick each 33 ms
// of real time, as on a machine. A tick that comes late is not made up
// for: a burst of ticks after a stall would run the clock ahead of a
// decoder that the stall held up as well.
template <typename Done>
bool TickUntil(replon::CH264Player& player, CQvManualClock& clock, Done done, int ticks = 6000, bool paced = false) {
  auto due = std::chrono::steady_clock::now();
  for (int i = 0; i < ticks && !done(); ++i) {
    if (paced) {
      due = std::max(due + std::chrono::milliseconds(33), std::chrono::steady_clock::now());
      std::this_thread::sleep_until(due);
    }
    clock.Advance(33);
    player.OnTick();
    player.RunCommands();
  }
  return done();
}

// A range from the camera's first closed file to two minutes from now,
// opened in an engine on a test clock while the recorder still writes the
// second file. The viewer begins at a key picture, one each ten: the first
// file ends halfway through a group, its last key picture well before its
// last.
class PlayerNewestMinutes : public ::testing::Test {
 protected:
  // Skips where the rig cannot run (check IsSkipped() after it).
  void OpenTheNewestMinutes() {
    if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
    server = rig.AddServer();
    rig.AddCamera(1, Transport::kTcp, server);
    rig.WriteConfig();
    // Supervision's time-outs a quarter as long: a silent camera's file is
    // closed after 5 s.
    ASSERT_TRUE(rig.daemon.StartServing({"VIGIL_TEST_SUPERVISION_DIVISOR=4"})) << rig.daemon.Output();
    ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();
    ASSERT_TRUE(Record(rig, 35)) << rig.daemon.Output();
    rig.StopServer(server);
    const std::vector<RecordedFile> first = ClosedFiles(rig, 1);
    ASSERT_EQ(1u, first.size());
    ASSERT_TRUE(rig.RestartServer(server));
    ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0}, 60000)) << rig.daemon.Output();
    ASSERT_TRUE(Record(rig, 30)) << rig.daemon.Output();

    replon::CQVPPClient client;
    client.SetPort(rig.daemon.playbackPort);
    replon::QvppLoginInfo login;
    ASSERT_EQ(0, client.Login("qvpp://127.0.0.1/", "viewer", "secret", login));
    const RecordTime& s = first[0].entry.start;
    replon::PlaybackRequest req;
    req.begin = CDateTime(s.year, s.month, s.day, s.hour, s.minute, s.second);
    req.end = CDateTime::GetPresentTime() + CDateTimeSpan(0, 0, 2, 0);
    if (req.begin.GetDay() != req.end.GetDay()) GTEST_SKIP() << "the range would cross midnight";
    req.cameraMask = 0x1;

    // The range's end was read off the wall clock; the play goes by the test's.
    over.reset(new CQvClockOverride(&clock));
    player.SetServerInfo(true, "127.0.0.1", rig.daemon.playbackPort);
    player.SetSessionNo(login.sessionNo);
    player.OpenPlayback(req);
    player.RunCommands();
    ASSERT_EQ(1, player.GetOpenChannelCount());
    listed = player.GetListedEndTime();
    ASSERT_GT(listed, 0);
    ASSERT_LT(listed + 60000, player.GetEndTime()) << "the second file is still open";
  }

  // Plays to the hold at the listed end. Paced: a clock run ahead of a
  // loaded machine's decoder would put the play on key pictures only, and
  // hold it at the last key picture.
  void PlayToTheHold() {
    player.Play();
    player.RunCommands();
    ASSERT_TRUE(TickUntil(
        player, clock, [&] { return player.GetEngineState() != 2; }, 6000, true));
  }

  // Gone in this order: the engine, the clock, the recorder.
  CRecorderRig rig{120};
  int server = 0;
  CQvManualClock clock;
  std::unique_ptr<CQvClockOverride> over;
  replon::CH264Player player;
  int listed = 0;
};

}  // namespace

TEST_F(PlayerNewestMinutes, PlayedToTheListedEndItHoldsThenGoesOnIntoTheFileClosedSince) {
  ASSERT_NO_FATAL_FAILURE(OpenTheNewestMinutes());
  if (IsSkipped()) return;

  // Played up to the listed end: paused at the last picture, the clock at it.
  // The listing gives a file's end in whole seconds, so its last picture may
  // lie up to a second past the listed end: the recorder closes the file as
  // soon as the camera's session ends.
  ASSERT_NO_FATAL_FAILURE(PlayToTheHold());
  EXPECT_EQ(1, player.GetPlayState());
  EXPECT_EQ(1, player.GetOpenChannelCount());
  const int last = player.Channel(0).ShownTime();
  const std::string how = "listed end " + std::to_string(listed) + ", drop mode " +
                          std::to_string(player.GetDropMode()) + " after " + std::to_string(player.DropModeChanges()) +
                          " changes";
  EXPECT_GT(last, 1000) << how;
  EXPECT_LT(last, listed + 1000) << how;
  EXPECT_EQ(last, player.GetPlayTime()) << how;
  EXPECT_TRUE(player.IsAtDataEnd()) << how;

  // A drop into the unlisted minutes holds at the same picture.
  player.Seek(listed + 20000, TRUE);
  player.RunCommands();
  TickUntil(
      player, clock, [] { return false; }, 10);
  EXPECT_EQ(1, player.GetPlayState());
  EXPECT_EQ(last, player.GetPlayTime());
  EXPECT_EQ(last, player.Channel(0).ShownTime()) << how << ", now " << player.DropModeChanges();
  // So does Next past the range's end.
  player.SkipForward(10 * 60000);
  player.RunCommands();
  TickUntil(
      player, clock, [] { return false; }, 10);
  EXPECT_EQ(1, player.GetPlayState());
  EXPECT_EQ(last, player.GetPlayTime());

  // The second file closes; play goes on into it. Paced: the recorder is
  // asked again once the engine finds the data played out, from the clock,
  // and an engine starved behind a clock that runs ahead of it would find
  // the clock past what closed since.
  rig.StopServer(server);
  ASSERT_EQ(2u, ClosedFiles(rig, 2).size());
  player.Play();
  player.RunCommands();
  const auto from = std::chrono::steady_clock::now();
  EXPECT_TRUE(TickUntil(
      player, clock, [&] { return player.Channel(0).ShownTime() > listed + 1000; }, 1800, true))
      << "shown " << player.Channel(0).ShownTime() << " of listed " << listed;
  EXPECT_GT(player.GetListedEndTime(), listed + 1000);
  EXPECT_EQ(1, player.GetOpenChannelCount());
  printf("played on into the closed file after %.1f s\n",
         std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count());
}

// Held at the last listed picture of a range still being recorded, Step
// back, Step and Previous move the picture shown with the clock, as
// anywhere in a range; Next holds at the last picture again. Once the
// recorder has closed the next file the hold goes on by itself: the
// engine asks the listing again while it holds, every few seconds.
TEST_F(PlayerNewestMinutes, HeldTheStepsMoveThePictureAndPlayGoesOnByItself) {
  ASSERT_NO_FATAL_FAILURE(OpenTheNewestMinutes());
  if (IsSkipped()) return;
  ASSERT_NO_FATAL_FAILURE(PlayToTheHold());
  ASSERT_EQ(1, player.GetPlayState());
  const int last = player.Channel(0).ShownTime();
  ASSERT_GT(last, 3000) << "drop mode " << player.GetDropMode() << " after " << player.DropModeChanges() << " changes";
  ASSERT_EQ(last, player.GetPlayTime());

  // Each step shows its picture, the clock at it: waited for, paced, as
  // the decoder's thread may lag on a loaded machine.
  const auto settle = [&](const std::function<bool()>& shownThere) {
    player.RunCommands();
    TickUntil(player, clock, shownThere, 600, true);
  };
  const auto atClock = [&] { return player.Channel(0).ShownTime() == player.GetPlayTime(); };
  int shown = last;
  for (int i = 0; i < 3; ++i) {
    player.StepBackward();
    settle([&] { return player.Channel(0).ShownTime() < shown && atClock(); });
    EXPECT_LT(player.Channel(0).ShownTime(), shown) << "step back " << i;
    EXPECT_GT(player.Channel(0).ShownTime(), shown - 1000) << "step back " << i;
    EXPECT_EQ(player.Channel(0).ShownTime(), player.GetPlayTime()) << "step back " << i;
    shown = player.Channel(0).ShownTime();
  }
  player.StepForward();
  settle([&] { return player.Channel(0).ShownTime() > shown && atClock(); });
  EXPECT_GT(player.Channel(0).ShownTime(), shown) << "step";
  EXPECT_LE(player.Channel(0).ShownTime(), last) << "step";
  EXPECT_EQ(player.Channel(0).ShownTime(), player.GetPlayTime()) << "step";
  shown = player.Channel(0).ShownTime();
  player.SkipBackward(2000);
  settle([&] {
    return player.Channel(0).ShownTime() < shown - 1000 &&
           std::abs(player.Channel(0).ShownTime() - player.GetPlayTime()) <= 150;
  });
  EXPECT_LT(player.Channel(0).ShownTime(), shown - 1000) << "previous";
  EXPECT_NEAR(player.Channel(0).ShownTime(), player.GetPlayTime(), 150) << "previous: the picture at the clock";
  player.SkipForward(10 * 60000);
  settle([&] { return player.Channel(0).ShownTime() == last && player.GetPlayTime() == last; });
  EXPECT_EQ(1, player.GetPlayState());
  EXPECT_EQ(last, player.Channel(0).ShownTime()) << "next holds at the last picture";
  EXPECT_EQ(last, player.GetPlayTime());

  // The second file closes; nobody presses Play. The engine on its own
  // thread from here, as in the control: paused, it stops ticking, and
  // still asks again. The clock runs with the real one.
  rig.StopServer(server);
  ASSERT_EQ(2u, ClosedFiles(rig, 2).size());
  player.Start();
  // By what really passed, not by the turns taken: the engine's thread
  // sleeps real time between its asks and reads this clock for whether one
  // is due, so a clock that a loaded machine slowed would make each ask wait
  // a whole sleep more.
  auto at = std::chrono::steady_clock::now();
  const auto until = at + std::chrono::seconds(60);
  while (player.Channel(0).ShownTime() <= listed + 1000 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - at);
    clock.Advance(static_cast<uint64_t>(passed.count()));
    at += passed;
  }
  EXPECT_GT(player.Channel(0).ShownTime(), listed + 1000)
      << "shown " << player.Channel(0).ShownTime() << " of listed " << listed;
  EXPECT_EQ(2, player.GetPlayState());
  EXPECT_GT(player.GetListedEndTime(), listed + 1000);
  player.StopThread();
}
