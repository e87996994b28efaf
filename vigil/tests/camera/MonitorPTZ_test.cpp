// PTZ moves, presets, patrols and timed outputs through the camera monitor.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/QvClock.h"
#include "camera/support/CameraTestEnv.h"
#include "events/EventActionManager.h"

namespace cameratest {
namespace {

class PTZTest : public MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    m_source = std::make_shared<ReplaySource>();
    m_source->startReceiver = false;
    m_source->ptzCaps = qvPTZEnable | qvPTZPreset;
    m_cam = CreateCamera(0, m_source, TRUE);
    ASSERT_NE(nullptr, m_cam);
  }

  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    for (const TraceEntry& e : ReplayTrace()) {
      if (e.what != "create" && e.what != "connect") calls.push_back(e.what);
    }
    ClearReplayTrace();
    return calls;
  }

  // An enabled patrol of group 0 over points, period seconds at each.
  static CPTZSettings::PatrolOpt Patrol(const std::vector<int>& points, int period) {
    CPTZSettings::PatrolOpt options;
    options.bEnable = TRUE;
    options.ActiveGroupIndex = 0;
    for (size_t i = 0; i < points.size(); ++i) options.Group[0].PresetPoint[i] = points[i];
    options.Group[0].PointCount = static_cast<int>(points.size());
    options.Group[0].Period = period;
    return options;
  }
  // One patrol turn after the clock moved advanceMs, handled by the queue.
  void PatrolTurn(uint64_t advanceMs) {
    m_clock.Advance(advanceMs);
    CIPCamMonitor::TimerPatrolHandler(m_monitor);
    Barrier(0);
  }

  std::shared_ptr<ReplaySource> m_source;
  CReplayIPCam* m_cam = nullptr;
};

typedef std::vector<std::string> Calls_t;

TEST_F(PTZTest, MovesReachTheDriver) {
  // Plain functions, not member pointers: calls through member pointers trip
  // the compiler's vptr check.
  struct Op {
    const char* name;
    BOOL (*fn)(CIPCamMonitor*, long);
  };
  const Op ops[] = {
      {"PanRight", [](CIPCamMonitor* m, long ch) { return m->PanRight(ch); }},
      {"PanLeft", [](CIPCamMonitor* m, long ch) { return m->PanLeft(ch); }},
      {"TiltDown", [](CIPCamMonitor* m, long ch) { return m->TiltDown(ch); }},
      {"TiltUp", [](CIPCamMonitor* m, long ch) { return m->TiltUp(ch); }},
      {"ZoomWide", [](CIPCamMonitor* m, long ch) { return m->ZoomWide(ch); }},
      {"ZoomTele", [](CIPCamMonitor* m, long ch) { return m->ZoomTele(ch); }},
      {"Home", [](CIPCamMonitor* m, long ch) { return m->Home(ch); }},
      {"UpRight", [](CIPCamMonitor* m, long ch) { return m->UpRight(ch); }},
      {"UpLeft", [](CIPCamMonitor* m, long ch) { return m->UpLeft(ch); }},
      {"DownRight", [](CIPCamMonitor* m, long ch) { return m->DownRight(ch); }},
      {"DownLeft", [](CIPCamMonitor* m, long ch) { return m->DownLeft(ch); }},
      {"FocusNear", [](CIPCamMonitor* m, long ch) { return m->FocusNear(ch); }},
      {"FocusFar", [](CIPCamMonitor* m, long ch) { return m->FocusFar(ch); }},
      {"AutoFocus", [](CIPCamMonitor* m, long ch) { return m->AutoFocus(ch); }},
      {"PanStop", [](CIPCamMonitor* m, long ch) { return m->PanStop(ch); }},
      {"TiltStop", [](CIPCamMonitor* m, long ch) { return m->TiltStop(ch); }},
      {"ZoomStop", [](CIPCamMonitor* m, long ch) { return m->ZoomStop(ch); }},
      {"FocusStop", [](CIPCamMonitor* m, long ch) { return m->FocusStop(ch); }},
      {"TiltPanStop", [](CIPCamMonitor* m, long ch) { return m->TiltPanStop(ch); }},
  };
  Calls();
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    EXPECT_TRUE(op.fn(m_monitor, 0));
    EXPECT_EQ(Calls_t{op.name}, Calls());
    EXPECT_FALSE(op.fn(m_monitor, 1));  // no driver
    EXPECT_FALSE(op.fn(m_monitor, 9));
    EXPECT_FALSE(op.fn(m_monitor, -1));
  }
  EXPECT_TRUE(m_monitor->Move(0, 12, -7));
  EXPECT_TRUE(m_monitor->AreaZoom(0, 3, 4, 2.0f));
  EXPECT_TRUE(m_monitor->SetPreset(0, 4, "Gate"));
  EXPECT_TRUE(m_monitor->GoToPreset(0, 4));
  EXPECT_FALSE(m_monitor->GoToPreset(3, 4));
  EXPECT_EQ((Calls_t{"Move 12 -7", "AreaZoom 3 4 2", "SetPreset 4 \"Gate\"", "GoToPreset 4"}), Calls());
}

TEST_F(PTZTest, JoystickActsOnDirectionChanges) {
  Calls();
  const struct {
    int x, y, z;
    Calls_t expect;
  } steps[] = {
      {5, 0, 0, {"PanRight"}},
      {5, 2, 0, {}},
      {0, 0, 0, {"PanStop"}},
      {-5, -5, 0, {"DownLeft"}},
      {0, 0, 0, {"TiltPanStop"}},
      {0, 6, 0, {"TiltUp"}},
      {0, 0, 0, {"TiltStop"}},
      {0, 0, 1, {"ZoomTele"}},
      {0, 0, 2, {}},
      {0, 0, 0, {"ZoomStop"}},
      {0, 0, -1, {"ZoomWide"}},
      {4, 4, -1, {"UpRight"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::to_string(s.x) + "," + std::to_string(s.y) + "," + std::to_string(s.z));
    EXPECT_TRUE(m_monitor->PTZbyJoystick(0, s.x, s.y, s.z));
    EXPECT_EQ(s.expect, Calls());
  }
}

TEST_F(PTZTest, ClearPresetRemovesItFromTheActivePatrolGroup) {
  CPTZSettings::PatrolOpt options;
  options.ActiveGroupIndex = 1;
  const int points[] = {5, 3, 5, 7};
  for (int i = 0; i < 4; ++i) options.Group[1].PresetPoint[i] = points[i];
  options.Group[1].PointCount = 4;
  options.Group[0].PresetPoint[0] = 5;
  options.Group[0].PointCount = 1;
  m_monitor->SetPatrolOpt(0, options);
  const std::string file = m_root.Path("/etc/nvr/PatrolOpt000.xml");
  ASSERT_TRUE(vigiltest::FileExists(file));
  vigiltest::WriteFile(file, "stale");

  EXPECT_TRUE(m_monitor->ClearPreset(0, 5));
  CPTZSettings::PatrolOpt after;
  ASSERT_TRUE(m_monitor->GetPatrolOpt(0, after));
  EXPECT_EQ(2, after.Group[1].PointCount);
  EXPECT_EQ(3, after.Group[1].PresetPoint[0]);
  EXPECT_EQ(7, after.Group[1].PresetPoint[1]);
  EXPECT_EQ(5, after.Group[1].PresetPoint[2]);  // entries behind keep their values
  EXPECT_EQ(7, after.Group[1].PresetPoint[3]);
  EXPECT_EQ(1, after.Group[0].PointCount);  // other groups untouched
  EXPECT_NE("stale", vigiltest::ReadFile(file));
  EXPECT_NE(std::string::npos, vigiltest::ReadFile(file).find('3'));
  EXPECT_EQ(1, CountTrace(0, "ClearPreset 5"));

  EXPECT_FALSE(m_monitor->ClearPreset(1, 5));
  EXPECT_FALSE(m_monitor->ClearPreset(9, 5));
  EXPECT_FALSE(m_monitor->GetPatrolOpt(2, after));
}

TEST_F(PTZTest, PTZSettingsForTheViewers) {
  m_monitor->SetPreset(0, 0, "Door");
  m_monitor->SetPreset(0, 2, "Yard");
  CPTZSettings s;
  CPTZSettingsExt ext;
  s.m_bPTZEnable = TRUE;
  ASSERT_TRUE(m_monitor->GetPTZSettings(0, s, ext));
  EXPECT_EQ(8, s.m_nMaxPresetNum);
  EXPECT_TRUE(s.m_bSetPresetByIndex);
  EXPECT_EQ("Door", s.m_PresetName[0]);
  EXPECT_TRUE(s.m_bPresetSet[0]);
  EXPECT_FALSE(s.m_bPresetSet[1]);
  EXPECT_TRUE(s.m_bPresetSet[2]);
  EXPECT_TRUE(s.m_bSupportHome);
  EXPECT_TRUE(s.m_bSupportMouseMove);
  EXPECT_TRUE(s.m_bPTZEnable);  // left as the caller set it
  EXPECT_TRUE(ext.m_bAllowContinuePatrol);
  EXPECT_FALSE(ext.m_bUsingUTF8PresetName);
  EXPECT_FALSE(m_monitor->GetPTZSettings(4, s, ext));
}

// A patrolling camera visits its named points one per period; a point
// without a name takes its turn without a move.
TEST_F(PTZTest, PatrolMovesThroughTheActiveGroup) {
  m_monitor->SetPreset(0, 1, "One");
  m_monitor->SetPreset(0, 3, "Three");
  CPTZSettings::PatrolOpt options = Patrol({1, 2, 3}, 10);
  m_monitor->SetPatrolOpt(0, options);
  Calls();

  auto turn = [&](uint64_t advanceMs) { PatrolTurn(advanceMs); };
  turn(0);  // PreTime 0: due at once
  EXPECT_EQ(Calls_t{"GoToPreset 1"}, Calls());
  turn(9000);
  EXPECT_EQ(Calls_t{}, Calls());
  turn(1000);  // point 2 has no name
  EXPECT_EQ(Calls_t{}, Calls());
  CPTZSettings::PatrolOpt now;
  m_monitor->GetPatrolOpt(0, now);
  EXPECT_EQ(2, now.Group[0].NextPoint);
  EXPECT_EQ(static_cast<DWORD>(QvClock().WallNs() / 1000000000LL), now.Group[0].PreTime);
  turn(10000);
  EXPECT_EQ(Calls_t{"GoToPreset 3"}, Calls());
  turn(10000);  // and round again
  EXPECT_EQ(Calls_t{"GoToPreset 1"}, Calls());

  // Without the PTZ capability the position advances without moves.
  m_source->ptzCaps = 0;
  turn(10000);
  turn(10000);
  EXPECT_EQ(Calls_t{}, Calls());
  m_monitor->GetPatrolOpt(0, now);
  EXPECT_EQ(0, now.Group[0].NextPoint);

  // An empty group never moves; a disabled patrol neither.
  m_source->ptzCaps = qvPTZEnable;
  options.Group[0].PointCount = 0;
  m_monitor->SetPatrolOpt(0, options);
  turn(10000);
  options.Group[0].PointCount = 3;
  m_monitor->SetPatrolOpt(0, options);
  m_monitor->SetPatrol(0, FALSE);
  turn(10000);
  EXPECT_EQ(Calls_t{}, Calls());
}

// A patrol turn asks the driver a preset's name under the channel lock; a
// driver slow to answer it keeps no output waiting (the event engine's
// lanes, whose stop must keep its bound): the switch reaches the driver at
// once and says the driver took it. A channel without a driver takes none.
TEST_F(PTZTest, AnOutputNeverWaitsForAPatrolTurn) {
  ASSERT_TRUE(m_monitor->SetPreset(0, 1, "door"));
  m_monitor->SetPatrolOpt(0, Patrol({1}, 10));
  ClearReplayTrace();
  auto gate = std::make_shared<CQvEvent>(TRUE);
  m_source->presetNameGate = gate;
  std::thread patrol([&] { CIPCamMonitor::TimerPatrolHandler(m_monitor); });
  // Opened in any case: a switch that waits for the turn is measured, not hung.
  std::atomic<bool> switched{false};
  std::thread opener([gate, &switched] {
    for (int waited = 0; !switched.load() && waited < 5000; waited += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    gate->Set();
  });
  for (int waited = 0; CountTrace(0, "GetPresetName") == 0 && waited < 10000; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(CountTrace(0, "GetPresetName"), 1) << "the turn holds the channel lock";
  const auto begin = std::chrono::steady_clock::now();
  const BOOL taken = m_monitor->SetDOLevel(0, 1, true);
  const long long took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
  switched = true;
  patrol.join();
  opener.join();
  m_source->presetNameGate.reset();
  printf("the output switched in %lld ms while the patrol turn waited on the driver\n", took);
  EXPECT_TRUE(taken);
  EXPECT_LT(took, 1000);
  EXPECT_EQ(CountTrace(0, "SetDOLevel 1 on"), 1);
  EXPECT_FALSE(m_monitor->SetDOLevel(5, 1, true)) << "no driver";
  Barrier(0);
}

// Outputs switched on with a duration are switched off by the first output
// turn after it; outputs without one stay on.
TEST_F(PTZTest, TimedOutputsSwitchOffOnTime) {
  CIPCamMonitor::TimerOutputDurationHandler(m_monitor);  // no event engine: nothing
  CEventActionManager events;
  g_pEventManager = &events;
  const DWORD timedPin = 60000 + 32 * 0 + 16 + 1;
  const DWORD steadyPin = 60000 + 32 * 0 + 16 + 2;
  IODevInfo device;  // output n sits at index n
  device.DOs[1].dwPinID = timedPin;
  device.DOs[1].dwDuration = 5000;
  device.DOs[2].dwPinID = steadyPin;
  events.Registry().AddIODevice(device);
  ASSERT_TRUE(events.Registry().SetOutput(timedPin, true));
  ASSERT_TRUE(events.Registry().SetOutput(steadyPin, true));
  EXPECT_EQ((Calls_t{"SetDOLevel 1 on", "SetDOLevel 2 on"}), Calls());

  // The switch-off goes out on the output's lane.
  auto turn = [&](uint64_t advanceMs) {
    m_clock.Advance(advanceMs);
    CIPCamMonitor::TimerOutputDurationHandler(m_monitor);
    ASSERT_TRUE(events.WaitActionsDone(10000));
  };
  turn(5000);
  EXPECT_EQ(Calls_t{}, Calls());
  turn(1);
  EXPECT_EQ(Calls_t{"SetDOLevel 1 off"}, Calls());
  turn(600000);
  EXPECT_EQ(Calls_t{}, Calls());
  const auto log = events.Registry().GetOutputLog();
  ASSERT_EQ(3u, log.size());
  EXPECT_EQ(timedPin, log[2].first);
  EXPECT_FALSE(log[2].second);
  g_pEventManager = nullptr;
}

// The patrol period runs on the tick count: a wall clock set back an hour
// (by an operator, a time service) does not stop the patrol.
TEST_F(PTZTest, PatrolKeepsItsPeriodWhenTheWallClockStepsBack) {
  m_monitor->SetPreset(0, 1, "One");
  m_monitor->SetPreset(0, 2, "Two");
  m_monitor->SetPatrolOpt(0, Patrol({1, 2}, 10));
  Calls();
  auto turn = [&](uint64_t advanceMs) { PatrolTurn(advanceMs); };
  turn(0);
  EXPECT_EQ(Calls_t{"GoToPreset 1"}, Calls());
  m_clock.SetWallNs(m_clock.WallNs() - 3600LL * 1000000000LL);
  turn(9000);
  EXPECT_EQ(Calls_t{}, Calls());
  turn(1000);
  EXPECT_EQ(Calls_t{"GoToPreset 2"}, Calls());
  // And forward: a jump ahead does not make every turn a move.
  m_clock.SetWallNs(m_clock.WallNs() + 7200LL * 1000000000LL);
  turn(300);
  EXPECT_EQ(Calls_t{}, Calls());
  turn(9700);
  EXPECT_EQ(Calls_t{"GoToPreset 1"}, Calls());
}

// A patrol changed between a camera's create and its connect (the reconnect
// after a settings change) waits for the driver to know its camera, then is
// stored as that camera's, never under an empty host.
TEST_F(PTZTest, APatrolSetBeforeTheConnectIsStoredForTheCamera) {
  auto source = std::make_shared<ReplaySource>();
  source->startReceiver = false;
  ASSERT_NE(nullptr, CreateCamera(1, source, FALSE));
  const std::string file = m_root.Path("/etc/nvr/PatrolOpt001.xml");
  m_monitor->SetPatrolOpt(1, Patrol({4, 5}, 7));
  EXPECT_FALSE(vigiltest::FileExists(file));
  ASSERT_TRUE(m_monitor->ConnectIPCam(1, FALSE));
  Barrier(1);
  CPTZSettings::PatrolOpt after;
  ASSERT_TRUE(m_monitor->GetPatrolOpt(1, after));
  EXPECT_EQ(2, after.Group[0].PointCount);
  EXPECT_EQ(7, after.Group[0].Period);
  EXPECT_NE(std::string::npos, vigiltest::ReadFile(file).find("cam-1"));
  EXPECT_FALSE(vigiltest::FileExists(m_root.Path("/etc/nvr/PatrolOpt-01.xml")));

  // The next connect of the same camera reads it back.
  m_monitor->SetPatrolOpt(1, Patrol({6}, 9));
  ASSERT_TRUE(m_monitor->ConnectIPCam(1, FALSE));
  Barrier(1);
  ASSERT_TRUE(m_monitor->GetPatrolOpt(1, after));
  EXPECT_EQ(1, after.Group[0].PointCount);
  EXPECT_EQ(9, after.Group[0].Period);
}

// Runs fn on a thread of its own; false when it has not returned within ms
// (the thread is then left to finish on its own).
template <typename Fn>
bool ReturnsWithin(Fn fn, int ms) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread([fn, done] {
    fn();
    *done = true;
  }).detach();
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!*done && std::chrono::steady_clock::now() < end) SleepMs(5);
  return *done;
}

// A patrolling camera whose reconnect hangs (it accepts the connection and
// never answers): the patrol moves pile up behind the connect, but neither
// the patrol turns, the housekeeping turn, posts to the channel nor the
// monitor's stop ever wait for it.
TEST_F(PTZTest, AHungConnectHoldsUpNoTimerAndNoPoster) {
  m_monitor->SetPreset(0, 1, "One");
  m_monitor->SetPatrolOpt(0, Patrol({1}, 1));
  m_source->connectGate = std::make_shared<CQvEvent>(TRUE);
  ClearReplayTrace();
  ASSERT_TRUE(m_monitor->ConnectIPCam(0, FALSE));
  for (int i = 0; i < 500 && CountTrace(0, "connect") == 0; ++i) SleepMs(10);
  ASSERT_EQ(1, CountTrace(0, "connect"));  // the queue's thread now waits at the gate

  CIPCamMonitor* monitor = m_monitor;
  CQvManualClock* clock = &m_clock;
  EXPECT_TRUE(ReturnsWithin(
      [monitor, clock] {
        for (int turn = 0; turn < 3 * CQvMessageQueue::kCapacity; ++turn) {
          clock->Advance(1000);
          CIPCamMonitor::TimerPatrolHandler(monitor);
        }
        CIPCamMonitor::TimerHandler(monitor);
        monitor->DisconnectIPCam(0, FALSE);
        monitor->Stop();
      },
      20000));
  m_source->connectGate->Set();
  Barrier(0);
}

// A viewer moving a camera that stopped answering waits alone: the
// housekeeping turn, other channels and the channel's own queries go on,
// and a destroy meanwhile deletes the driver once the move returns.
TEST_F(PTZTest, AMoveOnACameraThatStoppedAnsweringHoldsUpNobodyElse) {
  auto other = std::make_shared<ReplaySource>();
  other->startReceiver = false;
  other->ptzCaps = qvPTZEnable;
  ASSERT_NE(nullptr, CreateCamera(1, other, TRUE));
  m_source->ptzGate = std::make_shared<CQvEvent>(TRUE);
  const int drivers = CReplayIPCam::LiveDrivers();
  std::atomic<bool> moved{false};
  std::thread viewer([&] {
    EXPECT_TRUE(m_monitor->PanRight(0));
    moved = true;
  });
  for (int i = 0; i < 500 && CountTrace(0, "PanRight") == 0; ++i) SleepMs(10);
  ASSERT_EQ(1, CountTrace(0, "PanRight"));

  CIPCamMonitor* monitor = m_monitor;
  EXPECT_TRUE(ReturnsWithin(
      [monitor] {
        CIPCamMonitor::TimerHandler(monitor);
        CIPCamMonitor::TimerPatrolHandler(monitor);
        monitor->PanLeft(1);
        CPTZSettings::PatrolOpt options;
        monitor->GetPatrolOpt(0, options);
        monitor->GetIPCamChStatus(0);
        monitor->IsSupportAudio(1);
      },
      3000));
  EXPECT_EQ(1, CountTrace(1, "PanLeft"));

  ASSERT_TRUE(m_monitor->DestroyIPCam(0, FALSE));
  Barrier(0);
  EXPECT_FALSE(m_monitor->PanRight(0));             // the channel is empty now
  EXPECT_EQ(drivers, CReplayIPCam::LiveDrivers());  // the moving one still lives
  EXPECT_FALSE(moved);
  m_source->ptzGate->Set();
  viewer.join();
  EXPECT_TRUE(moved);
  EXPECT_EQ(drivers - 1, CReplayIPCam::LiveDrivers());
}

}  // namespace
}  // namespace cameratest
