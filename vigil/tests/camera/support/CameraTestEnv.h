// The fixture of the camera tests: a private sandbox root, a clock the test
// moves, the status table, and the live server and record store stand-ins
// as the frame path's sinks. Packets of every channel are recorded (the
// record store's channels are started).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/Globals.h"
#include "base/utils.h"
#include "base/QvClock.h"
#include "camera/support/CameraTestMedia.h"
#include "camera/support/ReplayCam.h"
#include "core/DataCallback.h"
#include "core/IPCamMonitor.h"
#include "core/IPCamStatus.h"
#include "record/RecordFileManager.h"
#include "record/Scheduler.h"
#include "servers/QVSPServer.h"
#include "support/TestRoot.h"

namespace cameratest {

class CameraTest : public ::testing::Test {
 protected:
  CameraTest()
      // Starts where the system clock is, so a tick count begun before the
      // override stays continuous.
      : m_clock(QvClock().MonotonicMs()), m_clockOverride(&m_clock) {
    GetMsCount();  // the tick starts here, so moving the clock moves it
  }

  void SetUp() override {
    g_systemInfo = new NVRStatusInfo;
    g_pQvspServer = new CQVSPServer;
    g_pRecordFileManager = new CRecordFileManager;
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) g_pRecordFileManager->Start(ch, 1, 1);
    DataCallbackInitial();
    ClearReplayTrace();
  }

  void TearDown() override {
    DataCallbackClose();
    ClearSources();
    CRecordFileManager* record = g_pRecordFileManager;
    CQVSPServer* live = g_pQvspServer;
    NVRStatusInfo* table = g_systemInfo;
    g_pRecordFileManager = nullptr;
    g_pQvspServer = nullptr;
    g_systemInfo = nullptr;
    delete record;
    delete live;
    delete table;
  }

  CLivePacketPool* MainPool() { return g_pQvspServer->GetLiveSource(kLiveSourceOriginal); }

  // Connects a replay driver (not through the monitor) on channel ch to a
  // new source and waits until it played everything.
  std::unique_ptr<CReplayIPCam> Play(long ch, std::shared_ptr<ReplaySource> source) {
    const std::string host = "replay-" + std::to_string(ch);
    RegisterSource(host, source);
    std::unique_ptr<CReplayIPCam> cam(new CReplayIPCam);
    LITE_CONNECT_PARAM record = ReplayRecord(ch, host, kReplayFamily);
    EXPECT_TRUE(cam->OnConnectBase(&record));
    EXPECT_TRUE(cam->WaitPlayed(20000));
    return cam;
  }

  vigiltest::CTestRoot m_root;
  CQvManualClock m_clock;
  CQvClockOverride m_clockOverride;
};

// Video packets (not audio) that reached the record store, header bytes and
// payload together.
inline std::vector<CRecordedPacket> VideoPackets(long ch) {
  std::vector<CRecordedPacket> out;
  for (CRecordedPacket& p : g_pRecordFileManager->GetPackets(ch)) {
    if (!p.isAudio) out.push_back(p);
  }
  return out;
}

// A camera monitor whose factory table also lists the replay family.
class MonitorTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    for (int i = 0; i < CIPCamMonitor::sm_manufactor_count; ++i) m_rows.push_back(CIPCamMonitor::sm_manufactor_list[i]);
    m_rows.push_back(ReplayFactoryRow(kReplayFamily));
    m_factories.reset(new CManufactorListOverride(m_rows.data(), static_cast<int>(m_rows.size())));
    m_monitor = new CIPCamMonitor;
    g_pIPCamMonitor = m_monitor;
  }

  void TearDown() override {
    g_pIPCamMonitor = nullptr;
    delete m_monitor;  // the queues run their destroy requests first
    m_factories.reset();
    CameraTest::TearDown();
  }

  // Returns once channel ch's queue handled everything posted before.
  void Barrier(long ch) { ASSERT_TRUE(m_monitor->SendMessage(static_cast<LITE_MSG>(99), nullptr, 0, ch)); }

  // Registers a source at "cam-<ch>" and creates the channel's driver from a
  // record for it, waiting for the queue.
  CReplayIPCam* CreateCamera(long ch, std::shared_ptr<ReplaySource> source, BOOL connect) {
    if (!source->frames.size()) source->startReceiver = false;
    const std::string host = "cam-" + std::to_string(ch);
    RegisterSource(host, source);
    LITE_CONNECT_PARAM record = ReplayRecord(ch, host, kReplayFamily);
    EXPECT_TRUE(m_monitor->CreateIPCam(&record, connect ? FALSE : TRUE, FALSE));
    Barrier(ch);
    return CReplayIPCam::LastCreated();
  }

  std::vector<ManufactorModuleItem> m_rows;
  std::unique_ptr<CManufactorListOverride> m_factories;
  CIPCamMonitor* m_monitor = nullptr;
};

}  // namespace cameratest
