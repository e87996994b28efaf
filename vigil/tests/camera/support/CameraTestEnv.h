// The fixture of the camera tests: a private sandbox root, a clock the test
// moves, the status table, and the live server and the record store as the
// frame path's sinks. Packets of every channel are recorded (the record
// store's channels are started) and what the frame path handed the store is
// kept by a tap, per channel, for the tests to read.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Globals.h"
#include "base/QvClock.h"
#include "base/RunClock.h"
#include "base/utils.h"
#include "camera/support/CameraTestMedia.h"
#include "camera/support/ReplayCam.h"
#include "core/DataCallback.h"
#include "core/IPCamStatus.h"
#include "daemon/DaemonWiring.h"
#include "daemon/IPCamMonitor.h"
#include "record/RecordFileManager.h"
#include "record/Scheduler.h"
#include "servers/QVSPServer.h"
#include "support/LiveWatch.h"
#include "support/TestRoot.h"

namespace cameratest {

// One packet as the frame path handed it to the record store.
struct CRecordedPacket {
  PacketType type;
  BOOL isAudio;
  int headerLength;
  std::vector<BYTE> bytes;  // header bytes, then the payload
};

// What the record store's tap saw, per channel (stream headers left out).
class CRecordTap {
 public:
  static CRecordTap& Instance() {
    static CRecordTap tap;
    return tap;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& list : m_packets) list.clear();
  }
  std::vector<CRecordedPacket> Packets(long ch) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!IsCameraChannel(ch)) return {};
    return std::vector<CRecordedPacket>(m_packets[ch].begin(), m_packets[ch].end());
  }
  static void Tap(long ch, const BYTE* header, int headerLen, const BYTE* payload, int payloadLen, PacketType type,
                  BOOL isAudio, void* context) {
    if (type == kPACKET_TYPE_HEADER || !IsCameraChannel(ch)) return;
    CRecordTap* self = static_cast<CRecordTap*>(context);
    CRecordedPacket p;
    p.type = type;
    p.isAudio = !IsVideoPacketType(type) || isAudio;
    p.headerLength = headerLen;
    if (header && headerLen > 0) p.bytes.assign(header, header + headerLen);
    if (payload && payloadLen > 0) p.bytes.insert(p.bytes.end(), payload, payload + payloadLen);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_packets[ch].push_back(std::move(p));
  }

 private:
  std::mutex m_mutex;
  std::deque<CRecordedPacket> m_packets[MAX_NUM_OF_IPCAM];
};

// Every packet that reached the record store for channel ch.
inline std::vector<CRecordedPacket> RecordedPackets(long ch) { return CRecordTap::Instance().Packets(ch); }

class CameraTest : public ::testing::Test {
 protected:
  CameraTest()
      // Starts where the system clock is, so a tick count begun before the
      // override stays continuous.
      : m_clock(QvClock().MonotonicMs()), m_clockOverride(&m_clock) {
    GetMsCount();          // the tick starts here, so moving the clock moves it
    QvRunClock().Reset();  // no stall seen on another test's clock
  }

  void SetUp() override {
    g_systemInfo = new NVRStatusInfo;
    g_pQvspServer = new CQVSPServer;
    vigiltest::WatchEveryLiveCamera(g_pQvspServer);
    g_pRecordFileManager = new CRecordFileManager;
    ConnectFramePath();
    CRecordTap::Instance().Clear();
    g_pRecordFileManager->SetPacketTap(&CRecordTap::Tap, &CRecordTap::Instance());
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
      g_pRecordFileManager->Start(ch, kSCHEDULE_OPERATION_RECORD_ONLY, TRUE);
    }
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
    ConnectFramePath();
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
  for (CRecordedPacket& p : RecordedPackets(ch)) {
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
    ConnectCameraMonitor();
  }

  void TearDown() override {
    g_pIPCamMonitor = nullptr;
    ConnectCameraMonitor();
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
