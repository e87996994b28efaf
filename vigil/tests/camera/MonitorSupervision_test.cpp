// The housekeeping and disk turns on a moved clock: the reconnect rules as a
// table, the status and heartbeat files, service restarts, the user list,
// sub-stream supervision and disk faults.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/SocketHelper_linux.h"
#include "base/utils.h"
#include "camera/support/CameraTestEnv.h"
#include "core/CoreTestUtil.h"
#include "core/QvLogD.h"
#include "core/UserList.h"
#include "events/EventActionManager.h"
#include "events/QVENServer.h"
#include "record/RecordTestSupport.h"
#include "servers/QVPPServer.h"

namespace cameratest {
namespace {

std::shared_ptr<ReplaySource> Gated() {
  auto s = std::make_shared<ReplaySource>();
  s->startReceiver = false;
  s->connectGate = std::make_shared<CQvEvent>(TRUE);
  return s;
}

// The time fields of a case, as offsets from now; kNone is 0 itself.
constexpr long kNone = 1L << 40;

struct ReconnectCase {
  const char* name;
  ReconnectStatus state;
  IPCamStatus conn;
  long packetAgo;     // now - P
  long operationAgo;  // now - O (negative: in the future)
  ReconnectStatus next;
  int connects;
  int disconnects;
  bool logged;
  bool mainOnly = false;  // the sub-streams' sessions are the viewers' to end
};

const ReconnectCase kReconnectCases[] = {
    {"silent 20001 ms", qvReconnectOK, qvCamConnected, 20001, 50000, qvReconnectLost, 0, 1, true},
    {"silent 20000 ms", qvReconnectOK, qvCamConnected, 20000, 50000, qvReconnectOK, 0, 0, false},
    {"no packet yet", qvReconnectOK, qvCamConnected, kNone, 50000, qvReconnectOK, 0, 0, false},
    {"connect hangs 30001 ms", qvReconnectOK, qvCamConnecting, kNone, 30001, qvReconnectLost, 0, 1, false},
    {"connect started 10 s ago", qvReconnectOK, qvCamConnecting, kNone, -5000, qvReconnectOK, 0, 0, false},
    {"lost 30001 ms", qvReconnectLost, qvCamDisconnect, kNone, 30001, qvReconnectRetry, 1, 0, false},
    {"lost 30000 ms", qvReconnectLost, qvCamDisconnect, kNone, 30000, qvReconnectLost, 0, 0, false},
    {"lost, disconnect still running", qvReconnectLost, qvCamDisconnect, kNone, -15000, qvReconnectLost, 0, 0, false},
    {"retry connected", qvReconnectRetry, qvCamConnected, 100, 1000, qvReconnectOK, 0, 0, false},
    {"retry silent, disconnected", qvReconnectRetry, qvCamDisconnect, kNone, 20001, qvReconnectLost, 0, 0, false},
    {"retry silent, connecting", qvReconnectRetry, qvCamConnecting, kNone, 20001, qvReconnectLost, 0, 1, false},
    {"retry without operation time", qvReconnectRetry, qvCamConnecting, kNone, kNone, qvReconnectLost, 0, 1, false},
    {"retry 20000 ms", qvReconnectRetry, qvCamConnecting, kNone, 20000, qvReconnectRetry, 0, 0, false},
    {"first creation", qvReconnectInit, qvCamDisconnect, kNone, kNone, qvReconnectInitOK, 1, 0, false},
    {"first connect running", qvReconnectInitOK, qvCamConnecting, kNone, 60000, qvReconnectInitOK, 0, 0, false},
    {"failed, now connected", qvReconnectFail, qvCamConnected, 10, 16000, qvReconnectOK, 0, 0, false},
    {"failed 15001 ms", qvReconnectFail, qvCamDisconnect, kNone, 15001, qvReconnectRetry, 1, 0, false},
    {"failed 15000 ms", qvReconnectFail, qvCamDisconnect, kNone, 15000, qvReconnectFail, 0, 0, false},
    {"failed without operation time", qvReconnectFail, qvCamDisconnect, kNone, kNone, qvReconnectFail, 0, 0, false},
    {"the session ended", qvReconnectOK, qvCamDisconnect, 1000, 5000, qvReconnectLost, 0, 1, true, true},
    {"a disconnect of ours running", qvReconnectOK, qvCamDisconnect, 1000, -10000, qvReconnectOK, 0, 0, false, true},
};

DWORD Ago(DWORD now, long ago) { return ago == kNone ? 0 : static_cast<DWORD>(now - ago); }

class SupervisionTest : public MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    CQvLogD::SetFreeSpaceQuery([](const char*) { return 100000u; });
    vigiltest::MakeDirs(m_root.Path("/logs"));
    g_pSystemLogd = new CQvLogD("vorn.log");
    g_pSystemLogd->Start(m_root.Path("/logs").c_str());
  }
  void TearDown() override {
    MonitorTest::TearDown();
    delete g_pSystemLogd;
    g_pSystemLogd = nullptr;
    CQvLogD::SetFreeSpaceQuery(nullptr);
  }

  std::string SystemLog() {
    g_pSystemLogd->FlushToFile();
    return vigiltest::ReadFile(m_root.Path("/logs/vorn.log"));
  }

  void RunReconnectTable(const std::function<void()>& placeClock);
  // Moves the clock while the recorder runs: its pulse beats every half
  // second, so no stall is seen.
  void RunFor(DWORD ms) {
    for (DWORD ran = 0; ran < ms; ran += 500) {
      m_clock.Advance(std::min<DWORD>(500, ms - ran));
      QvRunClock().Beat(GetMsCount());
    }
  }

  friend class Field;
};

// Runs the reconnect table on channel 0; placeClock moves the clock before
// each case.
void SupervisionTest::RunReconnectTable(const std::function<void()>& placeClock) {
  auto source = Gated();
  CReplayIPCam* cam = CreateCamera(0, source, FALSE);
  ASSERT_NE(nullptr, cam);
  source->connectGate->Set();
  ASSERT_TRUE(m_monitor->ConnectIPCam(0, FALSE));  // the driver learns its channel
  Barrier(0);
  for (const ReconnectCase& c : kReconnectCases) {
    SCOPED_TRACE(c.name);
    placeClock();
    source->connectGate->Reset();
    const DWORD now = GetMsCount();
    cam->ForceStreamState(c.conn, Ago(now, c.packetAgo), Ago(now, c.operationAgo));
    cam->SetReconnectStatus(c.state);
    g_systemInfo->UpdateReconnectStatus(0, c.state);
    const int connects = CountTrace(0, "connect");
    const int disconnects = CountTrace(0, "disconnect");
    const size_t logBefore = SystemLog().size();

    m_monitor->CheckIPCam();
    // A connect waits at the gate, so the connect handler cannot move the
    // state before it is read.
    EXPECT_EQ(c.next, cam->GetReconnectStatus());
    EXPECT_EQ(c.next, g_systemInfo->GetReconnectStatus(0));
    source->connectGate->Set();
    Barrier(0);
    EXPECT_EQ(c.connects, CountTrace(0, "connect") - connects);
    EXPECT_EQ(c.disconnects, CountTrace(0, "disconnect") - disconnects);
    const std::string added = SystemLog().substr(logBefore);
    EXPECT_EQ(c.logged, added.find("Connection lost: Camera 1") != std::string::npos) << added;
  }
}

TEST_F(SupervisionTest, MainStreamReconnectRules) {
  RunReconnectTable([this] { m_clock.Advance(100000); });
}

// The tick count wraps after 49.7 days of uptime; times taken before the
// wrap are in the past after it, and an operation's guard time ahead of now
// is still ahead. Every case is placed 10 s after a wrap.
TEST_F(SupervisionTest, ReconnectRulesHoldAcrossTheTickWrap) {
  RunReconnectTable([this] {
    // The wall clock moves as for the table above: the log keeps its day.
    const int64_t wall = m_clock.WallNs();
    m_clock.Advance((uint64_t{1} << 32) - GetMsCount() + 10000);
    m_clock.SetWallNs(wall + 100000LL * 1000000);
  });
}

// A viewer's read just before the wrap keeps a sub-stream kind watched for
// the same 59,999 ms after it, and no longer.
TEST_F(SupervisionTest, SubStreamWatchAcrossTheTickWrap) {
  m_clock.Advance((uint64_t{1} << 32) - GetMsCount() - 20000);
  EXPECT_TRUE(m_monitor->StartDualStreaming(kDUAL_STREAM_QCIF, 0));
  m_clock.Advance(59999);
  EXPECT_LT(GetMsCount(), 60000u);  // wrapped
  EXPECT_TRUE(m_monitor->CheckDualStreamingStatus(kDUAL_STREAM_QCIF));
  m_clock.Advance(1);
  EXPECT_FALSE(m_monitor->CheckDualStreamingStatus(kDUAL_STREAM_QCIF));
  EXPECT_TRUE(m_monitor->StartDualStreaming(kDUAL_STREAM_QCIF, 0));  // a read after the wrap counts
  EXPECT_EQ(GetMsCount(), m_monitor->GetLastAccessDualStraming(kDUAL_STREAM_QCIF));
  EXPECT_TRUE(m_monitor->CheckDualStreamingStatus(kDUAL_STREAM_QCIF));
}

// A viewer's read keeps a sub-stream kind watched for 59,999 ms of the
// recorder's run: a 65 s stall of the recorder right after it is not the
// viewer's absence.
TEST_F(SupervisionTest, SubStreamWatchCountsTheRecordersRun) {
  QvRunClock().Beat(GetMsCount());
  EXPECT_TRUE(m_monitor->StartDualStreaming(kDUAL_STREAM_QCIF, 0));
  RunFor(10000);
  m_clock.Advance(65000);
  QvRunClock().Beat(GetMsCount());
  EXPECT_TRUE(m_monitor->CheckDualStreamingStatus(kDUAL_STREAM_QCIF));
  RunFor(49999);
  EXPECT_TRUE(m_monitor->CheckDualStreamingStatus(kDUAL_STREAM_QCIF));
  RunFor(1);
  EXPECT_FALSE(m_monitor->CheckDualStreamingStatus(kDUAL_STREAM_QCIF));
}

// The same rules drive each sub-stream kind.
TEST_F(SupervisionTest, SubStreamReconnectRules) {
  auto source = Gated();
  source->connectGate->Set();
  CReplayIPCam* cam = CreateCamera(1, source, TRUE);
  for (const ReconnectCase& c : kReconnectCases) {
    if (c.state == qvReconnectInitOK || c.mainOnly) continue;  // the sub-stream connect has no gate
    SCOPED_TRACE(c.name);
    m_clock.Advance(100000);
    const DWORD now = GetMsCount();
    cam->ForceSubStreamState(kDUAL_STREAM_CIF, c.conn, Ago(now, c.packetAgo), Ago(now, c.operationAgo));
    cam->SetDualStreamingReconnectStatus(kDUAL_STREAM_CIF, c.state);
    const int connects = CountTrace(1, "connect CIF");
    const int disconnects = CountTrace(1, "disconnect CIF");
    m_monitor->CheckDualStreamingIPCam(kDUAL_STREAM_CIF);
    Barrier(1);
    if (c.connects == 0) {
      EXPECT_EQ(c.next, cam->GetDualStreamingReconnectStatus(kDUAL_STREAM_CIF));
    }
    EXPECT_EQ(c.connects, CountTrace(1, "connect CIF") - connects);
    // A disconnect of a stream that is already down calls no driver.
    EXPECT_EQ(c.disconnects && c.conn != qvCamDisconnect ? 1 : 0, CountTrace(1, "disconnect CIF") - disconnects);
  }
}

// A camera created at start-up is connected by the first housekeeping turn.
TEST_F(SupervisionTest, FirstCreationIsConnectedByTheNextTurn) {
  auto source = std::make_shared<ReplaySource>();
  source->startReceiver = false;
  CReplayIPCam* cam = CreateCamera(2, source, FALSE);
  EXPECT_EQ(qvReconnectInit, g_systemInfo->GetReconnectStatus(2));
  EXPECT_EQ(0, CountTrace(2, "connect"));
  CIPCamMonitor::TimerHandler(m_monitor);
  Barrier(2);
  EXPECT_EQ(1, CountTrace(2, "connect"));
  EXPECT_EQ(qvReconnectOK, cam->GetReconnectStatus());
  EXPECT_EQ(qvReconnectOK, g_systemInfo->GetReconnectStatus(2));
}

// The recorder itself stopped (a signal, a paused machine) while its cameras
// went on sending: the silence its receivers could not hear is not the
// camera's. Each case starts on a connected channel on regular turns, then
// the clock jumps by the stall (0: none) before the next turn.
TEST_F(SupervisionTest, TheRecordersOwnStallIsNotTheCamerasSilence) {
  const struct {
    const char* name;
    DWORD stallMs;
    bool sendsAgain;    // packets from the turn after the resume on
    bool bufferedOnly;  // a few packets at the resume, then silence
    BOOL reconnects;    // the quiet reconnect's result
    // Over 80 s of turns; a camera that stays away is tried 2, 4, 8 and
    // 16 s after its loss, then every 30 s.
    int connects, disconnects, lossEntries;
  } cases[] = {
      {"25 s stall, the camera sends on", 25000, true, false, TRUE, 0, 0, 0},
      {"65 s stall, the camera sends on", 65000, true, false, TRUE, 0, 0, 0},
      {"the camera's session ended meanwhile", 65000, false, true, TRUE, 1, 1, 0},
      {"silent since before the stall, back at once", 25000, false, false, TRUE, 1, 1, 0},
      {"silent since before the stall for good", 25000, false, false, FALSE, 7, 1, 1},
      {"no stall, the camera falls silent", 0, false, false, FALSE, 5, 1, 1},
  };
  // Without the store the turns leave the system log where it is.
  std::unique_ptr<CRecordFileManager> store(g_pRecordFileManager);
  g_pRecordFileManager = nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = Gated();
    CReplayIPCam* cam = CreateCamera(0, source, FALSE);
    ASSERT_NE(nullptr, cam);
    source->connectGate->Set();
    ASSERT_TRUE(m_monitor->ConnectIPCam(0, FALSE));
    Barrier(0);
    cam->SetReconnectStatus(qvReconnectOK);
    g_systemInfo->UpdateReconnectStatus(0, qvReconnectOK);
    const size_t logBefore = SystemLog().size();
    const int connects = CountTrace(0, "connect");
    const int disconnects = CountTrace(0, "disconnect");
    auto turn = [&] {
      CIPCamMonitor::TimerHandler(m_monitor);
      Barrier(0);
    };
    // A packet now, as the driver stamps it on a connected stream.
    auto packet = [&] { cam->ForceStreamState(qvCamConnected, GetMsCount(), cam->GetLastOperationTime()); };
    for (int i = 0; i < 3; ++i) {
      m_clock.Advance(2000);
      packet();
      turn();
    }
    m_clock.Advance(c.stallMs);
    if (c.bufferedOnly) packet();  // what the socket held is read at once
    turn();
    source->connectResult = c.reconnects;
    bool back = false;
    for (int waited = 0; waited < 80000; waited += 2000) {
      m_clock.Advance(2000);
      // A reconnect that succeeded brings packets again.
      if (c.sendsAgain || (cam->GetChStatus() != qvCamDisconnect && CountTrace(0, "connect") > connects)) {
        packet();
        back = true;
      }
      turn();
      if (waited == 0 && c.stallMs > 0 && !c.sendsAgain) {
        EXPECT_EQ(1, CountTrace(0, "connect") - connects) << "reconnected on the first turn after the resume";
      }
    }
    EXPECT_EQ(c.connects, CountTrace(0, "connect") - connects);
    EXPECT_EQ(c.disconnects, CountTrace(0, "disconnect") - disconnects);
    const std::string added = SystemLog().substr(logBefore);
    size_t entries = 0;
    for (size_t at = added.find("Connection lost: Camera 1"); at != std::string::npos;
         at = added.find("Connection lost: Camera 1", at + 1))
      ++entries;
    EXPECT_EQ(static_cast<size_t>(c.lossEntries), entries) << added;
    if (c.lossEntries == 0) {
      EXPECT_TRUE(back);
      EXPECT_EQ(qvReconnectOK, cam->GetReconnectStatus());
    }
    ASSERT_TRUE(m_monitor->DestroyIPCam(0, TRUE));
  }
  g_pRecordFileManager = store.release();
}

// A camera as the turns meet it on the moved clock: pictures at its pace
// while it is up and a session of it is open, stamped as its receiver
// would; the recorder's pulse beats every half second while it runs.
class Field {
 public:
  Field(SupervisionTest& test, CReplayIPCam* cam, std::shared_ptr<ReplaySource> source, DWORD paceMs)
      : m_test(test), m_cam(cam), m_source(std::move(source)), m_paceMs(paceMs) {}

  // Every heldEvery-th turn (0: none) is held 5 s.
  void HoldTurns(int heldEvery) { m_heldEvery = heldEvery; }
  void Run(DWORD ms) {
    for (DWORD ran = 0; ran < ms; ran += kStepMs) Step();
  }
  // The whole recorder stopped (or days of even turns passed, to the
  // turns' clock alike): no beat, no picture, no turn.
  void Stall(uint64_t ms) {
    // The log keeps its day.
    const int64_t wall = m_test.m_clock.WallNs();
    m_test.m_clock.Advance(ms);
    m_test.m_clock.SetWallNs(wall + static_cast<int64_t>(std::min<uint64_t>(ms, 60000)) * 1000000);
  }
  // The camera falls silent and refuses connects; with ended its receiver
  // saw the session end.
  void Die(bool ended) {
    m_up = false;
    m_session = false;
    m_source->connectResult = FALSE;
    if (ended) m_cam->ForceStreamState(qvCamDisconnect, m_cam->GetCurrPacketTime(), m_cam->GetLastOperationTime());
    m_diedAt = GetMsCount();
  }
  void Return() {
    m_up = true;
    m_source->connectResult = TRUE;
    m_returnedAt = GetMsCount();
  }

  int Connects() const { return m_connects; }
  // Least time between two connects (-1: fewer than two).
  long LeastConnectGap() const { return m_leastGap; }
  // From the death to the state lost, from the return to the next picture
  // (-1: not yet).
  long LostAfter() const { return m_lostAfter; }
  long BackAfter() const { return m_backAfter; }

 private:
  static constexpr DWORD kStepMs = 500;

  void Step() {
    m_test.m_clock.Advance(kStepMs);
    const DWORD now = GetMsCount();
    QvRunClock().Beat(now);
    if (m_up && m_session && m_cam->GetChStatus() != qvCamDisconnect &&
        (m_lastPicture == 0 || now - m_lastPicture >= m_paceMs)) {
      m_cam->ForceStreamState(qvCamConnected, now, m_cam->GetLastOperationTime());
      m_lastPicture = now;
      if (m_returnedAt != 0 && m_backAfter < 0) m_backAfter = static_cast<long>(now - m_returnedAt);
    }
    m_sinceTurn += kStepMs;
    const DWORD gap = m_heldEvery != 0 && m_turns % m_heldEvery == 0 ? 7000 : 2000;
    if (m_sinceTurn < gap) return;
    m_sinceTurn = 0;
    ++m_turns;
    const int before = CountTrace(0, "connect");
    CIPCamMonitor::TimerHandler(m_test.m_monitor);
    m_test.Barrier(0);
    if (CountTrace(0, "connect") > before) {
      ++m_connects;
      if (m_lastConnect != 0 && (m_leastGap < 0 || static_cast<long>(now - m_lastConnect) < m_leastGap)) {
        m_leastGap = static_cast<long>(now - m_lastConnect);
      }
      m_lastConnect = now;
      m_session = m_up;
    }
    if (m_diedAt != 0 && m_lostAfter < 0 && m_cam->GetReconnectStatus() == qvReconnectLost) {
      m_lostAfter = static_cast<long>(now - m_diedAt);
    }
  }

  SupervisionTest& m_test;
  CReplayIPCam* m_cam;
  std::shared_ptr<ReplaySource> m_source;
  DWORD m_paceMs;
  int m_heldEvery = 0;
  bool m_up = true;
  bool m_session = true;
  DWORD m_lastPicture = 0;
  DWORD m_sinceTurn = 0;
  int m_turns = 0;
  int m_connects = 0;
  DWORD m_lastConnect = 0;
  long m_leastGap = -1;
  DWORD m_diedAt = 0;
  DWORD m_returnedAt = 0;
  long m_lostAfter = -1;
  long m_backAfter = -1;
};

// A camera's silence counts in time the recorder ran. A stall of the whole
// process is subtracted once and forgotten; a late turn while the process
// ran is no stall; a lost camera is tried 2, 4, 8 and 16 s after the loss,
// then every 30 s; a slow camera is left alone.
TEST_F(SupervisionTest, SilenceCountsInTimeTheRecorderRan) {
  constexpr uint64_t kDay = 24ULL * 3600 * 1000;
  constexpr long kNo = -1;
  const struct {
    const char* name;
    DWORD paceMs;
    uint64_t startBeforeWrapMs;  // 0: where the clock is
    DWORD stallMs;               // after 10 s of even turns
    uint64_t daysLaterMs;        // 40 s after the stall, days of even turns
    int heldEvery;               // from the start
    bool ended;                  // the camera's session ends when it dies
    long diesAfterMs;            // from the stall (kNo: never)
    long backAfterMs;            // from its death (kNo: never)
    long runMs;                  // from the death, or from the stall
    int lostLogs, backLogs;
    long lostWithinMs, backWithinMs;  // kNo: not checked
    int connects;                     // kNo: not checked
  } cases[] = {
      {"a stall, 25 days of even turns, a dead camera", 100, 0, 10000, 25 * kDay, 0, false, 60000, kNo, 40000, 1, 0,
       22000, kNo, 4},
      {"a stall, 40 days of even turns, a dead camera", 100, 0, 10000, 40 * kDay, 0, false, 60000, kNo, 40000, 1, 0,
       22000, kNo, 4},
      {"a stall before the tick's wrap, a dead camera after it", 100, 30000, 10000, 0, 0, false, 40000, kNo, 40000, 1,
       0, 22000, kNo, 4},
      {"the session ends, back after 5 s", 100, 0, 0, 0, 0, true, 2000, 5000, 30000, 1, 1, 2000, 5000, 2},
      {"the session ends, back after 60 s", 100, 0, 0, 0, 0, true, 2000, 60000, 100000, 1, 1, 2000, 32000, 6},
      {"turns held 1 in 5, a dead camera", 100, 0, 0, 0, 5, false, 2000, kNo, 60000, 1, 0, 27000, kNo, kNo},
      {"turns held 1 in 8, a dead camera", 100, 0, 0, 0, 8, false, 2000, kNo, 60000, 1, 0, 27000, kNo, kNo},
      {"turns held 1 in 5, a camera back after 30 s", 100, 0, 0, 0, 5, false, 2000, 30000, 60000, 1, 1, 27000, 10000,
       kNo},
      {"turns held 1 in 8, a camera back after 30 s", 100, 0, 0, 0, 8, false, 2000, 30000, 60000, 1, 1, 27000, 10000,
       kNo},
      {"a picture per 2.5 s and a 25 s stall", 2500, 0, 25000, 0, 0, false, kNo, kNo, 60000, 0, 0, kNo, kNo, 0},
      {"a picture per 2.5 s and turns held 1 in 5", 2500, 0, 0, 0, 5, false, kNo, kNo, 120000, 0, 0, kNo, kNo, 0},
  };
  // Without the store the turns leave the system log where it is.
  std::unique_ptr<CRecordFileManager> store(g_pRecordFileManager);
  g_pRecordFileManager = nullptr;
  const int64_t wall = m_clock.WallNs();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.startBeforeWrapMs != 0) m_clock.Advance((uint64_t{1} << 32) - GetMsCount() - c.startBeforeWrapMs);
    m_clock.SetWallNs(wall);  // the log keeps its day
    QvRunClock().Reset();
    auto source = std::make_shared<ReplaySource>();
    source->startReceiver = false;
    CReplayIPCam* cam = CreateCamera(0, source, FALSE);
    ASSERT_NE(nullptr, cam);
    ASSERT_TRUE(m_monitor->ConnectIPCam(0, FALSE));
    Barrier(0);
    cam->SetReconnectStatus(qvReconnectOK);
    g_systemInfo->UpdateReconnectStatus(0, qvReconnectOK);
    const size_t logBefore = SystemLog().size();
    Field field(*this, cam, source, c.paceMs);
    field.HoldTurns(c.heldEvery);
    field.Run(10000);
    if (c.stallMs != 0) field.Stall(c.stallMs);
    if (c.daysLaterMs != 0) {
      field.Run(40000);
      field.Stall(c.daysLaterMs);
    }
    if (c.diesAfterMs == kNo) {
      field.Run(c.runMs);
    } else {
      field.Run(c.diesAfterMs);
      field.Die(c.ended);
      if (c.backAfterMs == kNo) {
        field.Run(c.runMs);
      } else {
        field.Run(c.backAfterMs);
        field.Return();
        field.Run(c.runMs - c.backAfterMs);
      }
    }
    const std::string added = SystemLog().substr(logBefore);
    auto count = [&added](const std::string& what) {
      int n = 0;
      for (size_t at = added.find(what); at != std::string::npos; at = added.find(what, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(c.lostLogs, count("Connection lost: Camera 1")) << added;
    EXPECT_EQ(c.backLogs, count("Connection restored: Camera 1")) << added;
    if (c.lostWithinMs != kNo) {
      EXPECT_GE(field.LostAfter(), 0) << "never lost";
      EXPECT_LE(field.LostAfter(), c.lostWithinMs);
    }
    if (c.backWithinMs != kNo) {
      EXPECT_GE(field.BackAfter(), 0) << "never recorded again";
      EXPECT_LE(field.BackAfter(), c.backWithinMs);
    }
    if (c.connects != kNo) EXPECT_EQ(c.connects, field.Connects());
    if (field.LeastConnectGap() >= 0) EXPECT_GE(field.LeastConnectGap(), 2000);
    ASSERT_TRUE(m_monitor->DestroyIPCam(0, TRUE));
  }
  g_pRecordFileManager = store.release();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(SupervisionTest, StatusAndHeartbeatFiles) {
  vigiltest::RunCommand("rm -rf '" + m_root.Path("/var/zylo") + "'");
  vigiltest::MakeDirs(m_root.Path("/proc"));
  vigiltest::WriteFile(m_root.Path("/proc/stat"), "cpu 10 0 10 80 0 0 0 0\n");
  vigiltest::WriteFile(m_root.Path("/proc/meminfo"), "MemTotal: 2048 kB\nMemFree: 1024 kB\n");
  coretest::WriteSetting(m_root, "recordingmode.ini",
                         "[RecordingMode]\nMode=Always\nCamera1=1\nCamera2=1\nCamera3=1\nCamera4=0\n");
  Scheduler scheduler;
  scheduler.Start();
  g_pScheduler = &scheduler;
  g_pRecordFileManager->Stop(3);
  CReplayIPCam* cam = CreateCamera(0, std::make_shared<ReplaySource>(), TRUE);
  ASSERT_NE(nullptr, cam);
  g_statInfo.g_fCallbackFramerate[0] = 12.5f;
  g_statInfo.g_fCallbackBitrate[0] = 640.25f;

  CIPCamMonitor::TimerHandler(m_monitor);
  CIPCamMonitor::TimerDiskHandler(m_monitor);
  g_pScheduler = nullptr;

  const std::vector<std::string> lines = Lines(vigiltest::ReadFile(m_root.Path("/var/zylo/vornstatus")));
  ASSERT_EQ(10u, lines.size());
  EXPECT_EQ("0.00 2048 1024", lines[0]);
  float cpu = 0;
  unsigned long total = 0;
  unsigned long freeKb = 0;
  m_monitor->GetCpuMemStatus(cpu, total, freeKb);
  EXPECT_EQ(2048u, total);
  EXPECT_EQ(1024u, freeKb);
  EXPECT_EQ("1 12 12.50 640.25", lines[1]);  // connecting, always recording and started
  EXPECT_EQ("0 12 0.00 0.00", lines[2]);
  EXPECT_EQ("0 10 0.00 0.00", lines[4]);  // not selected for always recording, not started
  EXPECT_EQ(kRECORDING_MODE_ALWAYS, scheduler.GetCurrRecordingMode());  // the pass ran
  for (const char* name : {"/var/zylo/timer1.alive", "/var/zylo/timer2.alive"}) {
    const std::string beat = vigiltest::ReadFile(m_root.Path(name));
    EXPECT_EQ(std::to_string(GetAbsMSCount()), beat) << name;
    EXPECT_FALSE(vigiltest::FileExists(m_root.Path(std::string(name) + "__")));
  }

  // Without a scheduler: an assertion line per turn and code 10.
  const int before = coretest::AssertLines();
  m_monitor->CheckSchedule();
  EXPECT_EQ(before + 1, coretest::AssertLines());
  m_monitor->UpdateSystemInfo();
  EXPECT_EQ("0 10 0.00 0.00", Lines(vigiltest::ReadFile(m_root.Path("/var/zylo/vornstatus")))[5]);
}

// While a channel's queue drops pictures because its disk is behind, its
// status line says so after the four fields the web pages read; once a key
// picture is kept again the line is as before.
TEST_F(SupervisionTest, AChannelWhoseDiskIsBehindSaysSoInTheStatusFile) {
  std::mutex mutex;
  std::condition_variable cv;
  bool held = false, open = false;
  recordtest::CFaultyStoreIO io;
  io.rule = [&](recordtest::CFaultyStoreIO::Call call, const std::string& path, size_t, int*, long*) {
    if (call == recordtest::CFaultyStoreIO::kOpen && path.find(".dat") != std::string::npos) {
      std::unique_lock<std::mutex> lock(mutex);
      held = true;
      cv.notify_all();
      cv.wait(lock, [&] { return open; });
    }
    return false;
  };
  auto letGo = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    cv.notify_all();
  };
  CRecordQueue& queue = g_pRecordFileManager->HandOver();
  queue.SetBound(4096);
  std::vector<BYTE> header = recordtest::StreamHeader("H264");
  queue.SetFileHeader(0, header.data(), static_cast<int>(header.size()));
  auto picture = [&](bool key) {
    std::vector<BYTE> p = {0, 0, 0, 1, BYTE(key ? 0x65 : 0x41), 0x88};
    p.resize(400, 0x5A);
    const PacketType type = key ? kPACKET_TYPE_I : kPACKET_TYPE_P;
    ZyloPacketHeader h{ZYLO_PACKET_TAG, static_cast<WORD>(type), 40, static_cast<DWORD>(p.size())};
    BYTE head[12];
    memcpy(head, &h, 12);
    queue.HandlePacket(0, head, 12, p.data(), static_cast<int>(p.size()), type, FALSE, 0);
  };
  auto channelLines = [&] {
    m_monitor->UpdateSystemInfo();
    return Lines(vigiltest::ReadFile(m_root.Path("/var/zylo/vornstatus")));
  };

  picture(true);
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return held; }));
  }
  for (int i = 0; i < 20; ++i) picture(false);
  ASSERT_TRUE(g_pRecordFileManager->DiskBehind(0));
  std::vector<std::string> lines = channelLines();
  ASSERT_EQ(10u, lines.size());
  EXPECT_EQ("0 10 0.00 0.00 disk-behind", lines[1]);
  EXPECT_EQ("0 10 0.00 0.00", lines[2]);

  letGo();
  for (int i = 0; i < 1000 && queue.QueuedBytes(0) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  picture(true);
  EXPECT_FALSE(g_pRecordFileManager->DiskBehind(0));
  lines = channelLines();
  ASSERT_EQ(10u, lines.size());
  EXPECT_EQ("0 10 0.00 0.00", lines[1]);
  g_pRecordFileManager->Stop(0);
  queue.SetBound(CRecordQueue::kDefaultBound);
}

TEST_F(SupervisionTest, AccessFlagReloadsTheUserList) {
  // The process's list starts without the account, whatever ran before.
  coretest::WriteSetting(m_root, "access", "");
  ASSERT_TRUE(g_UserList.LoadSetting("access"));
  coretest::WriteSetting(m_root, "access", "viewer;1,2;1;0;0;1;0\n");
  CUserAccount account;
  m_monitor->CheckAccess();
  EXPECT_FALSE(g_UserList.GetUserAccount("viewer", &account));
  vigiltest::WriteFile(m_root.Path("/tmp/access.flag"), "");
  CIPCamMonitor::TimerHandler(m_monitor);
  EXPECT_FALSE(vigiltest::FileExists(m_root.Path("/tmp/access.flag")));
  EXPECT_TRUE(g_UserList.GetUserAccount("viewer", &account));
}

bool Accepts(int port) {
  try {
    CSocketHelper s;
    s.Open("127.0.0.1", port, 2000);
    return s.IsOk();
  } catch (int) {
    return false;
  }
}

// A service whose restart flag is set listens on its new port after the
// next housekeeping turn; a failed restart keeps the flag.
TEST_F(SupervisionTest, ServicesRestartOnTheirNewPorts) {
  const int liveA = vigiltest::FreeTcpPort();
  const int playA = vigiltest::FreeTcpPort();
  auto writePorts = [&](int live, int play) {
    coretest::WriteSetting(
        m_root, "liveserver.ini",
        "[LiveServer]\nPort=" + std::to_string(live) + "\n[PlaybackServer]\nPort=" + std::to_string(play) + "\n");
  };
  writePorts(liveA, playA);
  CQVPPServer playback;
  g_pQvppServer = &playback;
  char ini[] = "liveserver.ini";
  g_pQvspServer->LoadSetting(ini);
  playback.LoadSetting(ini);
  ASSERT_TRUE(g_pQvspServer->Start());
  ASSERT_TRUE(playback.Start());
  ASSERT_TRUE(Accepts(liveA));

  const int liveB = vigiltest::FreeTcpPort();
  const int playB = vigiltest::FreeTcpPort();
  writePorts(liveB, playB);
  g_pQvspServer->LoadSetting(ini);
  playback.LoadSetting(ini);
  g_pQvspServer->m_bNeedRestart = TRUE;
  playback.m_bNeedRestart = TRUE;
  ASSERT_TRUE(g_pQvspServer->CreateSession(true, true) != nullptr);  // a stream that the restart ends
  CQVENServer notify;
  notify.m_bEnable = FALSE;
  notify.m_bNeedRestart = TRUE;
  g_pQvenServer = &notify;
  CIPCamMonitor::TimerHandler(m_monitor);

  EXPECT_FALSE(g_pQvspServer->m_bNeedRestart);
  EXPECT_FALSE(playback.m_bNeedRestart);
  EXPECT_FALSE(notify.m_bNeedRestart);
  EXPECT_EQ(0, g_pQvspServer->GetClientCount());
  EXPECT_TRUE(Accepts(liveB));
  EXPECT_TRUE(Accepts(playB));
  EXPECT_FALSE(Accepts(liveA));

  // The port is taken: the flag stays for the next turn.
  CSocketHelper blocker;
  const int taken = vigiltest::FreeTcpPort();
  ASSERT_TRUE(blocker.Listen(taken, 1));
  writePorts(taken, playB);
  g_pQvspServer->LoadSetting(ini);
  g_pQvspServer->m_bNeedRestart = TRUE;
  CIPCamMonitor::TimerHandler(m_monitor);
  EXPECT_TRUE(g_pQvspServer->m_bNeedRestart);

  g_pQvspServer->SayBye();
  playback.SayBye();
  g_pQvppServer = nullptr;
  g_pQvenServer = nullptr;
}

std::shared_ptr<ReplaySource> Connected() {
  auto s = std::make_shared<ReplaySource>();
  s->frames.push_back({0xFF, 0xD8, 0xFF, 0xE0, 0x00});
  return s;
}

// A started kind stays up while viewers read either kind within 59,999 ms;
// a kind nobody reads is stopped on the second turn.
TEST_F(SupervisionTest, SubStreamsRunWhileViewersReadThem) {
  CReplayIPCam* cam = CreateCamera(3, Connected(), TRUE);
  ASSERT_TRUE(cam->WaitPlayed(10000));
  ASSERT_EQ(qvCamConnected, m_monitor->GetIPCamChStatus(3));

  EXPECT_TRUE(m_monitor->StartDualStreaming(kDUAL_STREAM_QCIF, 3));
  Barrier(3);
  EXPECT_EQ(1, CountTrace(3, "connect QCIF"));
  EXPECT_EQ(qvCamConnecting, m_monitor->GetDualStreamingConnectionStatus(kDUAL_STREAM_QCIF, 3));
  EXPECT_FALSE(m_monitor->StartDualStreaming(kDUAL_STREAM_4CIF, 3));

  CIPCamMonitor::TimerHandler(m_monitor);  // replaces the start time by the pool's 0
  EXPECT_EQ(0u, m_monitor->GetLastAccessDualStraming(kDUAL_STREAM_QCIF));
  EXPECT_EQ(0, CountTrace(3, "disconnect QCIF"));
  CIPCamMonitor::TimerHandler(m_monitor);
  Barrier(3);
  EXPECT_EQ(1, CountTrace(3, "disconnect QCIF"));
  EXPECT_FALSE(m_monitor->CheckDualStreamingStatus(kDUAL_STREAM_QCIF));

  // Read 30 s ago: not stopped; QCIF watched keeps CIF up too.
  EXPECT_TRUE(m_monitor->StartDualStreaming(kDUAL_STREAM_QCIF, 3));
  EXPECT_TRUE(m_monitor->StartDualStreaming(kDUAL_STREAM_CIF, 3));
  H264Packet none;
  g_pQvspServer->GetLiveSource(kLiveSourceQCIF)->GetPacket(3, 0, 0, &none, nullptr);  // a viewer's read
  CIPCamMonitor::TimerHandler(m_monitor);
  RunFor(30000);
  EXPECT_FALSE(m_monitor->StopDualStreaming(kDUAL_STREAM_QCIF, 3));
  CIPCamMonitor::TimerHandler(m_monitor);
  CIPCamMonitor::TimerHandler(m_monitor);
  EXPECT_TRUE(m_monitor->NeedStartDualStreaming(kDUAL_STREAM_CIF));
  Barrier(3);
  EXPECT_EQ(1, CountTrace(3, "disconnect QCIF"));
  EXPECT_EQ(0, CountTrace(3, "disconnect CIF"));

  RunFor(30000);  // last read 60 s ago
  CIPCamMonitor::TimerHandler(m_monitor);
  Barrier(3);
  EXPECT_FALSE(m_monitor->NeedStartDualStreaming(kDUAL_STREAM_CIF));
  EXPECT_EQ(2, CountTrace(3, "disconnect QCIF"));
  EXPECT_EQ(1, CountTrace(3, "disconnect CIF"));
  EXPECT_TRUE(m_monitor->StopDualStreaming(kDUAL_STREAM_CIF, 3));  // already stopped
}

// Disk faults flagged by the storage daemon become event 109, checked at
// most every 3 s (every second turn).
TEST_F(SupervisionTest, DiskFaultsBecomeSystemEvents) {
  CEventActionManager events;
  g_pEventManager = &events;
  vigiltest::WriteFile(m_root.Path("/tmp/flag_disk_error"), "");
  vigiltest::MakeDirs(m_root.Path("/tmp/disk_error"));
  vigiltest::WriteFile(m_root.Path("/tmp/disk_error/entry"), "");  // a pending entry in the flag's folder
  for (int turn = 0; turn < 5; ++turn) {
    CIPCamMonitor::TimerDiskHandler(m_monitor);
    m_clock.Advance(2000);
  }
  g_pEventManager = nullptr;
  const std::vector<EVENT_TYPE> seen = events.GetExceptionEvents();
  ASSERT_EQ(2u, seen.size());  // turns 3 and 5
  EXPECT_EQ(System_DiskAbnormal_z2orizez, seen[0]);
  EXPECT_TRUE(vigiltest::FileExists(m_root.Path("/var/zylo/timer2.alive")));
}

// The 3-second rule of the disk check runs on the tick count: neither the
// daylight saving fall-back (local time repeats an hour) nor a wall clock
// set back stops the disk-fault events.
TEST_F(SupervisionTest, DiskChecksGoOnWhenLocalTimeStepsBack) {
  const char* oldTz = getenv("TZ");
  const std::string savedTz = oldTz ? oldTz : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  vigiltest::WriteFile(m_root.Path("/tmp/flag_disk_error"), "");
  const struct {
    const char* name;
    int64_t startWallS;
    int64_t stepS;  // added to the wall clock after the first turn
  } cases[] = {
      {"fall-back at 03:00 CEST", 1792889998, 0},  // 2026-10-25 00:59:58 UTC
      {"clock set back an hour", 1780000000, -3600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vigiltest::MakeDirs(m_root.Path("/tmp/disk_error"));
    vigiltest::WriteFile(m_root.Path("/tmp/disk_error/entry"), "");  // a pending entry in the flag's folder
    m_clock.SetWallSeconds(c.startWallS);
    CEventActionManager events;
    g_pEventManager = &events;
    for (int turn = 0; turn < 5; ++turn) {
      CIPCamMonitor::TimerDiskHandler(m_monitor);
      m_clock.Advance(2000);
      if (turn == 0) m_clock.SetWallNs(m_clock.WallNs() + c.stepS * 1000000000LL);
    }
    g_pEventManager = nullptr;
    EXPECT_GE(events.GetExceptionEvents().size(), 2u);
  }
  if (oldTz) {
    setenv("TZ", savedTz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// A viewer's copy of the sub-stream limits is never half old, half new.
TEST_F(SupervisionTest, SubStreamLimitsAreCopiedWhole) {
  auto source = std::make_shared<ReplaySource>();
  source->fillSubStreamParam = true;
  ASSERT_NE(nullptr, CreateCamera(2, source, TRUE));
  std::atomic<bool> stop{false};
  CIPCamMonitor* monitor = m_monitor;
  std::thread writer([monitor, &stop] {
    while (!stop) monitor->UpdateSubStreamParam(2);
  });
  int torn = 0;
  for (int i = 0; i < 20000 && torn == 0; ++i) {
    eCompressType type;
    SUB_STREAM_PARAM copy;
    ASSERT_TRUE(m_monitor->GetSubStreamParam(2, type, &copy));
    const char* bytes = reinterpret_cast<const char*>(&copy);
    for (size_t k = 1; k < sizeof(copy); ++k) torn += bytes[k] != bytes[0];
  }
  stop = true;
  writer.join();
  EXPECT_EQ(0, torn);
}

}  // namespace
}  // namespace cameratest
