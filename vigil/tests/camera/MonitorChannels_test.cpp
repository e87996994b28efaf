// The camera monitor's channels: each channel's queue thread alone creates,
// connects, disconnects and destroys its driver; requests supersede as the
// queue says; records are checked; synchronous requests time out safely.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <set>
#include <thread>

#include "camera/support/CameraTestEnv.h"
#include "core/CoreTestUtil.h"

namespace cameratest {
namespace {

std::shared_ptr<ReplaySource> Idle() {
  auto s = std::make_shared<ReplaySource>();
  s->startReceiver = false;
  s->ptzCaps = qvPTZEnable | qvPTZPane;
  s->diNum = 2;
  s->doNum = 1;
  return s;
}

TEST_F(MonitorTest, EachChannelDrivesItsDriverOnItsOwnQueueThread) {
  for (long ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    RegisterSource("cam-" + std::to_string(ch), Idle());
    LITE_CONNECT_PARAM record = ReplayRecord(ch, "cam-" + std::to_string(ch), kReplayFamily);
    ASSERT_TRUE(m_monitor->CreateIPCam(&record, FALSE, FALSE));
  }
  for (long ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) Barrier(ch);
  IPCamStatus states[MAX_NUM_OF_IPCAM];
  ASSERT_TRUE(m_monitor->GetAllIPCamChStatus(states));
  for (long ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    EXPECT_EQ(qvCamConnecting, states[ch]);  // connected only once frames arrive
    EXPECT_EQ(qvPTZEnable | qvPTZPane, m_monitor->GetPTZCapabilty(ch));
    EXPECT_EQ(2, m_monitor->GetDINum(ch));
    char model[32] = "";
    EXPECT_TRUE(m_monitor->GetIPCamModelName(ch, model));
    EXPECT_STREQ("REPLAY-1", model);
  }
  for (long ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) EXPECT_TRUE(m_monitor->DisconnectIPCam(ch, FALSE));
  for (long ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) EXPECT_TRUE(m_monitor->DestroyIPCam(ch, FALSE));
  for (long ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) Barrier(ch);
  EXPECT_EQ(0, CReplayIPCam::LiveDrivers());

  // Every operation of one driver ran on one thread, a different one for
  // each channel, never the test's.
  std::map<const void*, std::set<std::thread::id>> threads;
  std::map<const void*, long> channel;
  std::map<const void*, std::vector<std::string>> steps;
  for (const TraceEntry& e : ReplayTrace()) {
    threads[e.driver].insert(e.thread);
    if (e.id >= 0) channel[e.driver] = e.id;
    if (steps[e.driver].empty() || steps[e.driver].back() != e.what) steps[e.driver].push_back(e.what);
  }
  ASSERT_EQ(9u, threads.size());
  std::set<std::thread::id> all;
  std::set<long> channels;
  for (const auto& d : threads) {
    ASSERT_EQ(1u, d.second.size());
    EXPECT_NE(std::this_thread::get_id(), *d.second.begin());
    all.insert(*d.second.begin());
    channels.insert(channel[d.first]);
    EXPECT_EQ((std::vector<std::string>{"create", "connect", "disconnect", "destroy"}), steps[d.first]);
  }
  EXPECT_EQ(9u, all.size());
  EXPECT_EQ(9u, channels.size());
  for (long ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) EXPECT_EQ(qvCamDisconnect, m_monitor->GetIPCamChStatus(ch));
}

TEST_F(MonitorTest, ConnectedStreamReachesTheSinksAndStatusTable) {
  auto source = std::make_shared<ReplaySource>();
  for (int i = 0; i < 10; ++i) source->frames.push_back({0xFF, 0xD8, 0xFF, 0xE0, BYTE(i)});
  CReplayIPCam* cam = CreateCamera(4, source, TRUE);
  ASSERT_NE(nullptr, cam);
  ASSERT_TRUE(cam->WaitPlayed(10000));
  // The camera may have played its frames before the monitor's thread, back
  // from the connect, marks the channel in the table.
  for (int i = 0; i < 1000 && m_monitor->GetIPCamChStatus(4) != qvCamConnected; ++i) usleep(10 * 1000);
  EXPECT_EQ(qvCamConnected, m_monitor->GetIPCamChStatus(4));
  EXPECT_EQ(10u, VideoPackets(4).size());
  EXPECT_EQ(qvReconnectOK, cam->GetReconnectStatus());  // the table shows it only for a first creation
}

// While the handler is busy with a slow connect, a burst of connects leaves
// one, and create + connect followed by destroy leaves only the destroy.
TEST_F(MonitorTest, NewerRequestsSupersedeQueuedOnes) {
  auto source = Idle();
  source->connectGate = std::make_shared<CQvEvent>(TRUE);
  RegisterSource("cam-0", source);
  LITE_CONNECT_PARAM record = ReplayRecord(0, "cam-0", kReplayFamily);
  ASSERT_TRUE(m_monitor->CreateIPCam(&record, FALSE, FALSE));
  while (CountTrace(0, "connect") == 0) SleepMs(2);  // the handler waits in the connect

  for (int i = 0; i < 3; ++i) EXPECT_TRUE(m_monitor->ConnectIPCam(0, FALSE));
  LITE_CONNECT_PARAM again = record;
  EXPECT_TRUE(m_monitor->CreateIPCam(&again, FALSE, FALSE));  // create + connect
  EXPECT_TRUE(m_monitor->DestroyIPCam(0, FALSE));             // disconnect, QCIF, CIF, destroy
  source->connectGate->Set();
  Barrier(0);

  EXPECT_EQ(1, CountTrace(0, "connect"));  // the burst went with the destroy
  EXPECT_EQ(0, CReplayIPCam::LiveDrivers());
  int creates = 0;
  for (const TraceEntry& e : ReplayTrace()) creates += e.what == "create";
  EXPECT_EQ(1, creates);
}

// A synchronous request that times out leaves its sender free to release
// the record: the handler later writes only into the request's own copy.
TEST_F(MonitorTest, TimedOutSynchronousRequestLeavesNothingToWriteInto) {
  auto source = Idle();
  source->connectGate = std::make_shared<CQvEvent>(TRUE);
  RegisterSource("cam-1", source);
  LITE_CONNECT_PARAM record = ReplayRecord(1, "cam-1", kReplayFamily);
  ASSERT_TRUE(m_monitor->CreateIPCam(&record, FALSE, FALSE));
  while (CountTrace(1, "connect") == 0) SleepMs(2);

  m_monitor->SetSendTimeout(100);
  LITE_CONNECT_PARAM* heap = new LITE_CONNECT_PARAM(record);
  heap->Result = TRUE;
  EXPECT_FALSE(m_monitor->SendMessage(LITE_MSG_CONNECT, heap, sizeof(*heap), 1));
  EXPECT_FALSE(heap->Result);  // not written after the time-out
  delete heap;
  EXPECT_FALSE(m_monitor->ConnectIPCam(1, TRUE));
  source->connectGate->Set();
  m_monitor->SetSendTimeout(CIPCamMonitor::kSendTimeoutMs);
  Barrier(1);
  EXPECT_EQ(2, CountTrace(1, "connect"));  // the second timed-out one was superseded

  // In time, the record comes back with the handler's result.
  LITE_CONNECT_PARAM sync = record;
  EXPECT_TRUE(m_monitor->SendMessage(LITE_MSG_CONNECT, &sync, sizeof(sync), 1));
  EXPECT_TRUE(sync.Result);
  EXPECT_TRUE(m_monitor->ConnectIPCam(1, TRUE));
}

TEST_F(MonitorTest, SynchronousCreateFillsTheCallersRecord) {
  RegisterSource("cam-2", Idle());
  LITE_CONNECT_PARAM record = ReplayRecord(2, "cam-2", kReplayFamily);
  ASSERT_TRUE(m_monitor->CreateIPCam(&record, TRUE, TRUE));
  EXPECT_TRUE(record.Result);
  EXPECT_TRUE(record.bInitCreate);
  LITE_CONNECT_PARAM stored;
  ASSERT_TRUE(m_monitor->GetIPCamParam(2, &stored));
  EXPECT_EQ(2, stored.ID);
  EXPECT_EQ(qvReconnectInit, g_systemInfo->GetReconnectStatus(2));
  EXPECT_TRUE(m_monitor->DestroyIPCam(2, TRUE));
  EXPECT_FALSE(m_monitor->GetIPCamParam(2, &stored));
}

struct BadRecord {
  const char* name;
  void (*spoil)(LITE_CONNECT_PARAM&);
};

TEST_F(MonitorTest, CreateRefusesBadRecordsAndPostsNothing) {
  RegisterSource("cam-3", Idle());
  const BadRecord cases[] = {
      {"channel 9", [](LITE_CONNECT_PARAM& p) { p.ID = 9; }},
      {"channel -1", [](LITE_CONNECT_PARAM& p) { p.ID = -1; }},
      {"empty host", [](LITE_CONNECT_PARAM& p) { p.HostIP[0] = '\0'; }},
      {"brand 0", [](LITE_CONNECT_PARAM& p) { p.Brand = LITE_BRAND_NONE; }},
      {"brand 42", [](LITE_CONNECT_PARAM& p) { p.Brand = LITE_BRAND_LAST; }},
      {"family 0", [](LITE_CONNECT_PARAM& p) { p.Manufacturer = LITE_MANUFACTORER_NONE; }},
      {"family 40", [](LITE_CONNECT_PARAM& p) { p.Manufacturer = LITE_MANUFACTORER_LAST; }},
      {"protocol 0", [](LITE_CONNECT_PARAM& p) { p.Protocol = LITE_PROTOCOL_NONE; }},
      {"protocol 4", [](LITE_CONNECT_PARAM& p) { p.Protocol = LITE_PROTOCOL_LAST; }},
      {"negative protocol", [](LITE_CONNECT_PARAM& p) { p.Protocol = static_cast<LITE_PROTOCOL>(-1); }},
      {"password without end", [](LITE_CONNECT_PARAM& p) { memset(p.Password, 'x', sizeof(p.Password)); }},
      {"model without end", [](LITE_CONNECT_PARAM& p) { memset(p.ModelName, 'm', sizeof(p.ModelName)); }},
  };
  for (const BadRecord& c : cases) {
    SCOPED_TRACE(c.name);
    LITE_CONNECT_PARAM record = ReplayRecord(3, "cam-3", kReplayFamily);
    c.spoil(record);
    EXPECT_FALSE(CIPCamMonitor::IsValidConnectParam(&record) && record.ID >= 0 && record.ID < 9);
    EXPECT_FALSE(m_monitor->CreateIPCam(&record, FALSE, FALSE));
  }
  EXPECT_FALSE(CIPCamMonitor::IsValidConnectParam(nullptr));
  Barrier(3);
  EXPECT_TRUE(ReplayTrace().empty());
  LITE_CONNECT_PARAM good = ReplayRecord(3, "cam-3", kReplayFamily);
  EXPECT_TRUE(CIPCamMonitor::IsValidConnectParam(&good));
}

TEST_F(MonitorTest, FamilyWithoutFactoryLeavesTheChannelEmpty) {
  coretest::WriteSetting(m_root, "dualstreaming.ini", "[Camera06]\nEnable=1\n");
  g_systemInfo->UpdateSubstreamingEnable(5, TRUE);
  LITE_CONNECT_PARAM record = ReplayRecord(5, "10.0.0.5", LITE_MANUFACTORER_AXIS);
  const int before = coretest::AssertLines();
  ASSERT_TRUE(m_monitor->CreateIPCam(&record, FALSE, FALSE));
  Barrier(5);
  EXPECT_GE(coretest::AssertLines(), before + 2);  // no factory; connect without driver
  EXPECT_FALSE(m_monitor->GetIPCamModelName(5, record.ModelName));
  EXPECT_FALSE(g_systemInfo->GetSubstreamingEnable(5));
  EXPECT_EQ(qvCamDisconnect, m_monitor->GetIPCamChStatus(5));
}

TEST_F(MonitorTest, RequestsOnChannelsWithoutDriver) {
  int before = coretest::AssertLines();
  EXPECT_FALSE(m_monitor->ConnectIPCam(0, FALSE));  // a zero record carries ID 0
  EXPECT_EQ(before, coretest::AssertLines());
  EXPECT_FALSE(m_monitor->ConnectIPCam(6, FALSE));
  EXPECT_EQ(before + 1, coretest::AssertLines());
  EXPECT_FALSE(m_monitor->ConnectIPCam(9, FALSE));
  EXPECT_FALSE(m_monitor->DisconnectIPCam(-1, FALSE));

  before = coretest::AssertLines();
  EXPECT_TRUE(m_monitor->DestroyIPCam(6, FALSE));
  Barrier(6);
  EXPECT_GE(coretest::AssertLines(), before + 1);  // the disconnect found no driver
  EXPECT_EQ(0, CReplayIPCam::LiveDrivers());
  char model[32] = "unchanged";
  EXPECT_FALSE(m_monitor->GetIPCamModelName(6, model));
  EXPECT_STREQ("unchanged", model);
  EXPECT_FALSE(m_monitor->GetIPCamModelName(6, nullptr));
  int enabled[MAX_NUM_OF_IPCAM] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_FALSE(m_monitor->GetChannelEnabledStatus(enabled, 8));
  EXPECT_EQ(7, enabled[0]);
  EXPECT_TRUE(m_monitor->GetChannelEnabledStatus(enabled, 9));
  EXPECT_EQ(0, enabled[6]);
}

TEST_F(MonitorTest, FailedConnectsMoveTheReconnectState) {
  auto source = Idle();
  source->connectResult = FALSE;
  CReplayIPCam* cam = CreateCamera(7, source, TRUE);  // qvReconnectOK, not a first creation
  ASSERT_NE(nullptr, cam);
  EXPECT_EQ(qvReconnectFail, cam->GetReconnectStatus());
  EXPECT_EQ(qvReconnectFail, g_systemInfo->GetReconnectStatus(7));

  cam->SetReconnectStatus(qvReconnectInitOK);
  EXPECT_TRUE(m_monitor->ConnectIPCam(7, FALSE));
  Barrier(7);
  EXPECT_EQ(qvReconnectLost, cam->GetReconnectStatus());
  EXPECT_EQ(qvCamDisconnect, m_monitor->GetIPCamChStatus(7));
  EXPECT_TRUE(m_monitor->IsConnectionLost(7));
}

// A driver is deleted only after its receiver was joined, also when a
// destroy comes without a disconnect before it; a create over a driver
// replaces it.
TEST_F(MonitorTest, DriversStopTheirReceiversBeforeDeletion) {
  auto source = std::make_shared<ReplaySource>();
  source->paceMs = 1;
  for (int i = 0; i < 5000; ++i) source->frames.push_back({0xFF, 0xD8, 0xFF, 0xE0, 0x01});
  CreateCamera(8, source, TRUE);
  while (VideoPackets(8).size() < 5) SleepMs(1);
  EXPECT_EQ(1, CReplayIPCam::RunningReceivers());
  ASSERT_TRUE(m_monitor->PostMessage(LITE_MSG_DESTROY, nullptr, 0, 8));
  Barrier(8);
  EXPECT_EQ(0, CReplayIPCam::RunningReceivers());
  EXPECT_EQ(0, CReplayIPCam::LiveDrivers());
  EXPECT_EQ(1, CountTrace(8, "disconnect"));

  CreateCamera(8, source, TRUE);
  LITE_CONNECT_PARAM record = ReplayRecord(8, "cam-8", kReplayFamily);
  ASSERT_TRUE(m_monitor->CreateIPCam(&record, TRUE, FALSE));
  Barrier(8);
  EXPECT_EQ(1, CReplayIPCam::LiveDrivers());
  EXPECT_EQ(0, CReplayIPCam::RunningReceivers());
}

TEST_F(MonitorTest, StartAndStop) {
  CreateCamera(0, Idle(), TRUE);
  ASSERT_TRUE(m_monitor->Start());
  EXPECT_TRUE(vigiltest::FileExists(m_root.Path("/tmp/ddns_ini_updated")));
  m_monitor->UpdateSystemInfo();
  ASSERT_TRUE(vigiltest::FileExists(m_root.Path("/var/zylo/vornstatus")));
  EXPECT_TRUE(m_monitor->Stop());
  EXPECT_FALSE(vigiltest::FileExists(m_root.Path("/var/zylo/vornstatus")));
  Barrier(0);
  EXPECT_EQ(0, CReplayIPCam::LiveDrivers());
  EXPECT_EQ(1, CountTrace(0, "disconnect"));
}

// The flag for the dynamic-DNS worker lies in the world-writable "/tmp"
// under a fixed name: a link another account planted there is not followed.
TEST_F(MonitorTest, StartFollowsNoLinkPlantedForTheDDNSFlag) {
  const std::string victim = m_root.Path("/etc/nvr/camera.ini");
  ASSERT_TRUE(vigiltest::WriteFile(victim, "[Camera01]\n"));
  const std::string flag = m_root.Path("/tmp/ddns_ini_updated");
  ASSERT_EQ(symlink(victim.c_str(), flag.c_str()), 0);
  ASSERT_EQ(lchown(flag.c_str(), 65534, 65534), 0);
  m_monitor->Start();
  EXPECT_EQ("[Camera01]\n", vigiltest::ReadFile(victim));
  EXPECT_TRUE(m_monitor->Stop());
}

TEST_F(MonitorTest, MotionAndIOCallbacksReachTheTables) {
  MotionCallback(3, TRUE);
  EXPECT_TRUE(m_monitor->GetMotionValue(3));
  MotionCallback(12, TRUE);  // ignored
  EXPECT_FALSE(m_monitor->GetMotionValue(8));

  CReplayIPCam* cam = CreateCamera(2, Idle(), TRUE);
  g_statInfo.g_dwInputMask[2] = 0x1;
  IOStatusCallback(0x1, 0x6, cam, UPDATE_DI_DO);
  EXPECT_EQ(0u, m_monitor->GetDIStatus(2));
  EXPECT_EQ(0x6u, m_monitor->GetDOStatus(2));
  EXPECT_EQ(0x6u, cam->GetDOStatus());
  IOStatusCallback(0x3, 0x0, cam, UPDATE_DI);
  EXPECT_EQ(0x2u, m_monitor->GetDIStatus(2));
  EXPECT_EQ(0x6u, m_monitor->GetDOStatus(2));

  g_statInfo.g_IOBOXDeviceID[2] = 4711;
  int context = 0;
  IOBOXIOStatusCallback(0x5, 0x9, 4711, &context);
  EXPECT_EQ(0x5u, m_monitor->GetDIStatus(11));
  EXPECT_EQ(0x9u, m_monitor->GetDOStatus(11));
  IOBOXIOStatusCallback(0x7, 0x7, 4711, nullptr);
  EXPECT_EQ(0x5u, m_monitor->GetDIStatus(11));
  EXPECT_EQ(0u, m_monitor->GetDIStatus(25));
}

}  // namespace
}  // namespace cameratest
