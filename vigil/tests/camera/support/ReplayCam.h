// The replay camera: a test-only camera family whose driver replays recorded
// frames through the driver base class exactly as a real driver does, from a
// receiver thread of its own into DataCallback.
//
// A test registers a source under a host name (RegisterSource); a replay
// driver that connects to that host plays the source's frames once, then
// idles until it is disconnected. The family is registered with the camera
// monitor only by the tests (ReplayFactoryRow with CManufactorListOverride).
//
// Every driver operation that the monitor calls is written to the trace
// (ReplayTrace) with the driver, its channel and the calling thread.
//
// Threads: the registry and the trace are thread-safe. A driver follows the
// base class contract; its receiver is stopped and joined in OnDisconnect and
// in its destructor.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/wxutil_linux.h"
#include "core/IPCamBaseLite.h"
#include "daemon/IPCamMonitor.h"

namespace cameratest {

// What a replay camera at one host plays and how it behaves.
struct ReplaySource {
  eCompressType codec = COMPRESS_MJPEG;
  std::vector<std::vector<BYTE>> frames;
  std::vector<bool> isAudio;                 // per frame; missing entries are video
  PacketType audioType = kPACKET_TYPE_NONE;  // NONE: no audio
  int audioPackageCount = 1;
  // Quirk flags copied into the driver on connect.
  BOOL h264IFrameNoHeader = FALSE;
  BOOL mpeg4IFrameNoHeader = FALSE;
  BOOL iFrameNoHeaderB6 = FALSE;
  BOOL iFrameNoHeaderB0 = FALSE;
  BOOL iFrameNoHeaderB2 = FALSE;
  BOOL iFrameHeaderInFirstFrame = FALSE;
  BOOL fullD1OverCount = FALSE;
  int packetOffset = 0;
  // Connect result; with FALSE no receiver starts.
  BOOL connectResult = TRUE;
  // With FALSE a connect starts no receiver (the test calls Deliver).
  bool startReceiver = true;
  // Sleep between two frames (real time).
  DWORD paceMs = 0;
  // When set, OnConnect waits for it (a camera that is slow to answer).
  std::shared_ptr<CQvEvent> connectGate;
  DWORD ptzCaps = 0;
  int diNum = 0;
  int doNum = 0;
  BOOL subStreamConnectResult = TRUE;
  // When set, every PTZ, preset and output call waits for it (a camera that
  // stopped answering).
  std::shared_ptr<CQvEvent> ptzGate;
  // When set, GetPresetName traces "GetPresetName" and waits for it (a
  // driver whose names sit behind a lock its camera work holds).
  std::shared_ptr<CQvEvent> presetNameGate;
  // OnConnect returns only after the receiver played every frame (a driver
  // that waits for its first frame before it reports the connection).
  bool connectWaitsForFrames = false;
  // GetSubStreamParam fills the whole record with one letter, the next one
  // on each call.
  bool fillSubStreamParam = false;
};

void RegisterSource(const std::string& host, std::shared_ptr<ReplaySource> source);
void ClearSources();

// One traced driver operation.
struct TraceEntry {
  std::string what;
  const void* driver;
  long id;
  std::thread::id thread;
};
std::vector<TraceEntry> ReplayTrace();
void ClearReplayTrace();
// Trace entries of one channel named what (after that channel's first create).
int CountTrace(long id, const std::string& what);

class CReplayReceiver;

class CReplayIPCam : public CIPCamBaseLite {
 public:
  static CIPCamBaseLite* Create();
  static int LiveDrivers() { return s_live.load(); }
  // The driver most recently created (null when it is gone), and the live
  // driver that last connected as channel ch (null when none).
  static CReplayIPCam* LastCreated();
  static CReplayIPCam* DriverOf(long ch);
  static int RunningReceivers() { return s_receivers.load(); }

  CReplayIPCam();
  ~CReplayIPCam() override;

  // Waits until the receiver has played every frame; FALSE on time-out.
  BOOL WaitPlayed(DWORD timeoutMs);
  // Hands one frame to DataCallback on the calling thread (a receiver's step).
  void Deliver(const std::vector<BYTE>& frame, bool audio);
  // The same from a receiver that knows the frame's own time.
  void Deliver(const std::vector<BYTE>& frame, bool audio, DWORD msTime);
  // Test access to the supervision inputs.
  void ForceStreamState(IPCamStatus conn, DWORD packetTime, DWORD operationTime);
  void ForceSubStreamState(DUAL_STREAM_TYPE kind, IPCamStatus conn, DWORD packetTime, DWORD operationTime);
  const ReplaySource* Source() const { return m_source.get(); }

  BOOL OnConnect(const LITE_CONNECT_PARAM* param) override;
  BOOL OnDisconnect() override;
  DWORD EstimateVideoBufferSize() override { return 512 * 1024; }
  DWORD EstimateAudioBufferSize() override { return 8 * 1024; }
  BOOL GetVideoPacketType(PacketType* type, DWORD firstFourBytes) override;
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;
  int GetPacketOffset() const override { return m_packetOffset; }
  DWORD GetPTZCapabilty() override;
  int GetDINum() override;
  int GetDONum() override;
  bool SetDOLevel(int pin, bool on) override;

  void PanRight() override { PtzCall("PanRight"); }
  void PanLeft() override { PtzCall("PanLeft"); }
  void TiltDown() override { PtzCall("TiltDown"); }
  void TiltUp() override { PtzCall("TiltUp"); }
  void ZoomWide() override { PtzCall("ZoomWide"); }
  void ZoomTele() override { PtzCall("ZoomTele"); }
  void Home() override { PtzCall("Home"); }
  void Move(int x, int y) override;
  void AreaZoom(int x, int y, float factor) override;
  void UpRight() override { PtzCall("UpRight"); }
  void UpLeft() override { PtzCall("UpLeft"); }
  void DownRight() override { PtzCall("DownRight"); }
  void DownLeft() override { PtzCall("DownLeft"); }
  void FocusNear() override { PtzCall("FocusNear"); }
  void FocusFar() override { PtzCall("FocusFar"); }
  void AutoFocus() override { PtzCall("AutoFocus"); }
  void PanStop() override { PtzCall("PanStop"); }
  void TiltStop() override { PtzCall("TiltStop"); }
  void ZoomStop() override { PtzCall("ZoomStop"); }
  void FocusStop() override { PtzCall("FocusStop"); }
  void TiltPanStop() override { PtzCall("TiltPanStop"); }
  void SetPreset(BYTE number, const char* name) override;
  void ClearPreset(BYTE number) override;
  void GoToPreset(BYTE number) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int number) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) override;

 private:
  friend class CReplayReceiver;
  void Trace(const std::string& what);
  // Traces a call that talks to the camera and waits at the PTZ gate.
  void PtzCall(const std::string& what);
  void StopReceiver();

  static std::atomic<int> s_live;
  static std::atomic<int> s_receivers;

  std::shared_ptr<ReplaySource> m_source;
  int m_packetOffset = 0;
  std::unique_ptr<CReplayReceiver> m_receiver;
  CQvEvent m_played{TRUE};
  std::atomic<int> m_subStreamFills{0};
};

// The factory row of the replay family, for CManufactorListOverride.
ManufactorModuleItem ReplayFactoryRow(LITE_MANUFACTURER family);

// A connection record for channel ch at host, of the given family.
LITE_CONNECT_PARAM ReplayRecord(long ch, const std::string& host, LITE_MANUFACTURER family);

// The replay family uses this family value in the tests (a dormant family of
// the shipped table).
constexpr LITE_MANUFACTURER kReplayFamily = LITE_MANUFACTORER_UDP;

}  // namespace cameratest
