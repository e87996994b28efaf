// The camera monitor as the daemon runs it, for the camera families'
// end-to-end tests: the status tables, the live server's packet pools and
// the record store exist, every channel records, the frame path is set up,
// and the shipped registry and factory rows create the drivers. What the
// frame path handed on is read back from the live pools (the record store
// gets the same packets right after) and from a count of the record store's
// calls.
//
// Not thread-safe: one test at a time (the objects are process-wide).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/Globals.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "core/CamMsg.h"
#include "core/DataCallback.h"
#include "core/IPCamStatus.h"
#include "daemon/DaemonWiring.h"
#include "daemon/IPCamMonitor.h"
#include "record/RecordFileManager.h"
#include "servers/QVSPServer.h"
#include "support/LiveWatch.h"
#include "support/camkit/FakeNet.h"

namespace camkittest {

// A queued packet's type, whichever name the live pool gives the field.
template <typename P>
auto PacketTypeOf(const P& p, int) -> decltype(static_cast<int>(p.packetType)) {
  return p.packetType;
}
template <typename P>
auto PacketTypeOf(const P& p, long) -> decltype(static_cast<int>(p.type)) {
  return p.type;
}

// The packet types the frame path handed the main live pool for a channel,
// video or audio (stream headers left out).
inline std::vector<int> RecordedTypes(long ch, bool audio = false) {
  std::vector<int> types;
  for (const auto& p : g_pQvspServer->GetLiveSource(kLiveSourceOriginal)->GetPackets(static_cast<int>(ch))) {
    const int type = PacketTypeOf(p, 0);
    if (type != kPACKET_TYPE_HEADER && IsVideoPacketType(static_cast<unsigned>(type)) != audio) types.push_back(type);
  }
  return types;
}

// Whether a key picture of camera ch is among the live packets within ms.
// The pool keeps the newest 25 packets, a few pictures of sliced ones, so a
// reader held up by a loaded machine may find only the pictures after a key
// picture: it looks again until the next one is there.
inline bool SeesKeyPicture(long ch, int ms = 20000) {
  return WaitUntil(
      [ch] {
        const std::vector<int> types = RecordedTypes(ch);
        return std::find(types.begin(), types.end(), kPACKET_TYPE_I) != types.end();
      },
      ms);
}

inline size_t LivePackets(eLiveSourceType source, long ch) {
  return g_pQvspServer->GetLiveSource(source)->GetPackets(static_cast<int>(ch)).size();
}

// Calls of the record store's frame path (stream headers and packets).
inline std::atomic<int> g_recordCalls[MAX_NUM_OF_IPCAM];
inline void CountRecordCall(long ch, void*) {
  if (IsCameraChannel(ch)) ++g_recordCalls[ch];
}

class CMonitorHarness {
 public:
  // Creates the process-wide objects and the monitor.
  void Start() {
    g_systemInfo = new NVRStatusInfo;
    g_pQvspServer = new CQVSPServer;
    vigiltest::WatchEveryLiveCamera(g_pQvspServer);
    g_pRecordFileManager = new CRecordFileManager;
    ConnectFramePath();
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
      g_pRecordFileManager->Start(ch, kSCHEDULE_OPERATION_RECORD_ONLY, TRUE);
      g_recordCalls[ch] = 0;
    }
    // The I/O bits are the process's: an earlier test's report must not
    // pass for this one's.
    for (int slot = 0; slot < NUM_OF_IO_SLOTS; ++slot) {
      g_statInfo.g_dwDIAlert[slot] = 0;
      g_statInfo.g_dwDOStatus[slot] = 0;
      g_statInfo.g_dwInputMask[slot] = 0;
    }
    g_pRecordFileManager->SetPacketProbe(CountRecordCall, nullptr);
    DataCallbackInitial();
    m_monitor = new CIPCamMonitor;
    g_pIPCamMonitor = m_monitor;
    ConnectCameraMonitor();
  }
  // Destroys the monitor (its queues destroy the drivers first), then the rest.
  void Stop() {
    g_pIPCamMonitor = nullptr;
    ConnectCameraMonitor();
    delete m_monitor;
    m_monitor = nullptr;
    DataCallbackClose();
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
  // Returns once the channel's queue has run everything sent before.
  bool Barrier(long ch) { return m_monitor->SendMessage(static_cast<LITE_MSG>(99), nullptr, 0, ch) != FALSE; }
  CIPCamMonitor* Monitor() { return m_monitor; }

 private:
  CIPCamMonitor* m_monitor = nullptr;
};

// A family's fixture Base with the monitor running on a manual clock that
// starts at the real monotonic time (the recorder's tick is taken first, so
// it starts there too).
template <class Base>
class MonitorTestOn : public Base {
 protected:
  MonitorTestOn() : m_clock(QvClock().MonotonicMs()), m_clockOverride(&m_clock) { GetMsCount(); }
  void SetUp() override {
    Base::SetUp();
    m_harness.Start();
  }
  void TearDown() override {
    m_harness.Stop();
    Base::TearDown();
  }
  CQvManualClock m_clock;
  CQvClockOverride m_clockOverride;
  CMonitorHarness m_harness;
};

// Channel ch shows connected within 15 s: its first packets may reach the
// store before the driver's connect has returned and the monitor marks it.
inline bool BecomesConnected(CIPCamMonitor* monitor, long ch) {
  return WaitUntil([&] { return monitor->GetIPCamChStatus(ch) == qvCamConnected; }, 15000);
}

// done() holds within ms for channel ch. A connect that failed (an
// exchange past its bound on a loaded machine) is tried again as the
// monitor does, kRetryFailMs later on its clock, which the test holds.
inline bool WithFailedConnectsRetried(CIPCamMonitor* monitor, CQvManualClock& clock, long ch,
                                      const std::function<bool()>& done, int ms = 30000) {
  return WaitUntil(
      [&] {
        if (done()) return true;
        const std::shared_ptr<CIPCamBaseLite> cam = monitor->Driver(ch);
        if (cam && cam->GetReconnectStatus() == qvReconnectFail && cam->GetChStatus() == qvCamDisconnect) {
          clock.Advance(CIPCamMonitor::kRetryFailMs + 1);
          monitor->CheckIPCam();
        }
        return false;
      },
      ms);
}

// Supervision over channel ch once its stream has stopped (the camera fell
// silent or went away): the check 20 s after the last packet finds the
// channel lost and disconnects it, the one after the retry wait connects it
// again. Holds once askedAgain does (the camera was asked for its stream
// anew), new packets reach the record store and the channel shows connected.
inline ::testing::AssertionResult SupervisionReconnects(CMonitorHarness& harness, CQvManualClock& clock, long ch,
                                                        const std::function<bool()>& askedAgain) {
  CIPCamMonitor* monitor = harness.Monitor();
  // A packet still on its way when the clock moves would be stamped after
  // the move and keep the channel alive: wait until none came for 250 ms
  // (at most 3 s; a family's side streams may go on reaching the store).
  int seen = g_recordCalls[ch].load();
  for (int quiet = 0, rounds = 0; quiet < 5 && rounds < 60; ++rounds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int now = g_recordCalls[ch].load();
    quiet = now == seen ? quiet + 1 : 0;
    seen = now;
  }
  clock.Advance(20001);
  monitor->CheckIPCam();
  if (!harness.Barrier(ch)) return ::testing::AssertionFailure() << "queue of channel " << ch << " gone";
  if (monitor->GetIPCamChStatus(ch) == qvCamConnected) {
    return ::testing::AssertionFailure() << "still connected 20 s after the last packet";
  }
  clock.Advance(50000);
  monitor->CheckIPCam();
  if (!harness.Barrier(ch)) return ::testing::AssertionFailure() << "queue of channel " << ch << " gone";
  if (!WaitUntil(askedAgain, 10000)) return ::testing::AssertionFailure() << "the camera was not asked again";
  if (!WaitUntil([&] { return g_recordCalls[ch].load() > seen + 1; }, 15000)) {
    return ::testing::AssertionFailure() << "no packets after the reconnect";
  }
  if (!WaitUntil([&] { return monitor->GetIPCamChStatus(ch) == qvCamConnected; }, 15000)) {
    return ::testing::AssertionFailure() << "not connected again";
  }
  return ::testing::AssertionSuccess();
}

// Asks a running daemon for its STATUS until the first channel shows
// connected (at most 100 times, 100 ms apart) while feed runs every 40 ms on
// a thread of its own (the camera's pictures). D is the test's daemon
// process (Send, Reply).
template <class D>
bool DaemonShowsFirstChannelConnected(D& daemon, const std::function<void()>& feed) {
  std::atomic<bool> feeding{true};
  std::thread feeder([&] {
    while (feeding.load()) {
      feed();
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  });
  bool connected = false;
  for (int i = 0; i < 100 && !connected; ++i) {
    CamStatusReply reply;
    std::string bytes;
    if (daemon.Send(1, "STATUS") != 0 || !daemon.Reply(bytes)) break;
    memcpy(&reply, bytes.data(), std::min(bytes.size(), sizeof(reply)));
    connected = (reply.status[0] & 3) == qvCamConnected;
    if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  feeding = false;
  feeder.join();
  return connected;
}

}  // namespace camkittest
