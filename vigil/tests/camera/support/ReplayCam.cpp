/*
 * Replays recorded frames into the driver base class from a receiver thread and keeps the records
 * that let a test watch it. OnConnect looks up the source registered for the host, copies its
 * settings into the base class fields and starts a CReplayReceiver, which calls Deliver for one
 * frame after another and then sets m_played. Sources, trace and driver pointers are process-wide,
 * each group behind its own mutex, and no function here holds two of these at once. The receiver
 * uses the driver and its source without a lock, so StopReceiver has to run before either is
 * replaced or destroyed.
 */
#include "camera/support/ReplayCam.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "base/utils.h"
#include "core/DataCallback.h"

namespace cameratest {

namespace {

std::mutex g_sourcesMutex;
std::map<std::string, std::shared_ptr<ReplaySource>> g_sources;

std::mutex g_traceMutex;
std::vector<TraceEntry> g_trace;

std::mutex g_driversMutex;
// Not owned: the destructor clears this pointer and the g_byChannel entries, so LastCreated and
// DriverOf never return a driver whose destructor has finished.
CReplayIPCam* g_lastCreated = nullptr;
std::map<long, CReplayIPCam*> g_byChannel;

std::shared_ptr<ReplaySource> FindSource(const std::string& host) {
  std::lock_guard<std::mutex> lock(g_sourcesMutex);
  auto it = g_sources.find(host);
  // The caller gets its own reference, so a driver keeps its source after ClearSources or a new
  // registration of the host.
  return it == g_sources.end() ? nullptr : it->second;
}

void AddTrace(const std::string& what, const void* driver, long id) {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  g_trace.push_back({what, driver, id, std::this_thread::get_id()});
}

}  // namespace

void RegisterSource(const std::string& host, std::shared_ptr<ReplaySource> source) {
  std::lock_guard<std::mutex> lock(g_sourcesMutex);
  g_sources[host] = std::move(source);
}

void ClearSources() {
  std::lock_guard<std::mutex> lock(g_sourcesMutex);
  g_sources.clear();
}

std::vector<TraceEntry> ReplayTrace() {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  return g_trace;
}

void ClearReplayTrace() {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  g_trace.clear();
}

int CountTrace(long id, const std::string& what) {
  int n = 0;
  for (const TraceEntry& e : ReplayTrace()) n += e.id == id && e.what == what;
  return n;
}

// Plays the source's frames once into DataCallback, then waits to be stopped.
class CReplayReceiver : public CQvThread {
 public:
  explicit CReplayReceiver(CReplayIPCam* cam) : m_cam(cam) {}
  ~CReplayReceiver() override { Stop(); }

  void Stop() {
    if (!ThreadExists()) return;
    // The worker answers this request with Reply in Finish, whether it is between two frames or
    // already idle in GetRequest.
    CallWorker(0);
    Close(10000, FALSE);
  }

 protected:
  DWORD ThreadProc() override {
    ++CReplayIPCam::s_receivers;
    // This reference holds no share in the source; it stays valid because OnConnect stops the
    // receiver before it assigns m_source.
    const ReplaySource& source = *m_cam->m_source;
    DWORD request = 0;
    for (size_t i = 0; i < source.frames.size(); ++i) {
      // A stop is noticed here, between frames, so it can take one Deliver plus one pace sleep to
      // have effect.
      if (CheckRequest(&request)) return Finish();
      const bool audio = i < source.isAudio.size() && source.isAudio[i];
      m_cam->Deliver(source.frames[i], audio);
      if (source.paceMs) SleepMs(source.paceMs);
    }
    // Signals WaitPlayed, then stays alive for the stop request: Stop needs a worker that calls
    // Reply.
    m_cam->m_played.Set();
    GetRequest();
    return Finish();
  }

 private:
  DWORD Finish() {
    // Counted down before the reply, so RunningReceivers no longer includes this thread when
    // Stop's request is answered.
    --CReplayIPCam::s_receivers;
    Reply(0);
    return 0;
  }

  CReplayIPCam* m_cam;
};

std::atomic<int> CReplayIPCam::s_live{0};
std::atomic<int> CReplayIPCam::s_receivers{0};

CIPCamBaseLite* CReplayIPCam::Create() { return new CReplayIPCam; }

CReplayIPCam* CReplayIPCam::LastCreated() {
  std::lock_guard<std::mutex> lock(g_driversMutex);
  return g_lastCreated;
}

CReplayIPCam* CReplayIPCam::DriverOf(long ch) {
  std::lock_guard<std::mutex> lock(g_driversMutex);
  auto it = g_byChannel.find(ch);
  return it == g_byChannel.end() ? nullptr : it->second;
}

CReplayIPCam::CReplayIPCam() {
  ++s_live;
  // Traced before OnConnect has set m_ID, so this entry does not yet carry the ID of a connection
  // record.
  Trace("create");
  std::lock_guard<std::mutex> lock(g_driversMutex);
  g_lastCreated = this;
}

CReplayIPCam::~CReplayIPCam() {
  // Comes first, because the receiver thread calls into this object until it has stopped.
  StopReceiver();
  Trace("destroy");
  --s_live;
  std::lock_guard<std::mutex> lock(g_driversMutex);
  if (g_lastCreated == this) g_lastCreated = nullptr;
  // A driver that connected under several IDs has several entries, so the whole map is walked.
  for (auto it = g_byChannel.begin(); it != g_byChannel.end();) {
    it = it->second == this ? g_byChannel.erase(it) : std::next(it);
  }
}

void CReplayIPCam::Trace(const std::string& what) { AddTrace(what, this, GetID()); }

void CReplayIPCam::PtzCall(const std::string& what) {
  Trace(what);
  // The trace entry is already written when the call blocks here, so a test can see the call
  // arrive before it opens the gate.
  if (m_source && m_source->ptzGate) m_source->ptzGate->Wait(INFINITE);
}

void CReplayIPCam::StopReceiver() {
  if (m_receiver) {
    m_receiver->Stop();
    m_receiver.reset();
  }
}

BOOL CReplayIPCam::OnConnect(const LITE_CONNECT_PARAM* param) {
  StopReceiver();
  m_ID = param->ID;
  Trace("connect");
  {
    std::lock_guard<std::mutex> lock(g_driversMutex);
    // Entered before the source is looked up, so DriverOf also finds a driver whose connect fails.
    g_byChannel[param->ID] = this;
  }
  // Assigned only when it changes: other threads read it while a reconnect
  // of the same camera runs.
  std::shared_ptr<ReplaySource> found = FindSource(param->HostIP);
  if (found != m_source) m_source = found;
  if (!m_source) return FALSE;
  if (m_source->connectGate) m_source->connectGate->Wait(INFINITE);
  snprintf(m_HostIP, sizeof(m_HostIP), "%s", param->HostIP);
  m_Port = param->Port;
  m_Channel = param->Channel;
  SetChStatus(qvCamConnecting);
  if (!m_source->connectResult) {
    SetChStatus(qvCamDisconnect);
    return FALSE;
  }
  {
    // The codec, quirk flags and offset change together under the data lock. The old codec has to
    // be saved before the new one overwrites it.
    CQvAutoLock lock(&m_csData);
    m_isFirstI = FALSE;
    m_PrevCompressType = m_CompressType;
    m_CompressType = m_source->codec;
    m_bCompressTypeChanged = TRUE;
    m_bAudioPacketReady = m_source->audioType != kPACKET_TYPE_NONE;
    m_iAudio_Package_Count = m_source->audioPackageCount;
    m_bH264IFrameNoHeader = m_source->h264IFrameNoHeader;
    m_bMpeg4IFrameNoHeader = m_source->mpeg4IFrameNoHeader;
    m_bIFrameNoHeaderB6 = m_source->iFrameNoHeaderB6;
    m_bIFrameNoHeaderB0 = m_source->iFrameNoHeaderB0;
    m_bIFrameNoHeaderB2 = m_source->iFrameNoHeaderB2;
    m_bIFrameHeaderInFirstFrame = m_source->iFrameHeaderInFirstFrame;
    m_bH264_FullD1_OverCount = m_source->fullD1OverCount;
    m_packetOffset = m_source->packetOffset;
  }
  // Without the reset a reconnect would leave the signal of the previous run standing, and
  // WaitPlayed would return before the new frames were played.
  if (m_played.Check()) m_played.Reset();
  if (m_source->startReceiver) {
    m_receiver.reset(new CReplayReceiver(this));
    m_receiver->Create();
    if (m_source->connectWaitsForFrames) m_played.Wait(20000);
  } else {
    m_played.Set();
  }
  return TRUE;
}

BOOL CReplayIPCam::OnDisconnect() {
  Trace("disconnect");
  StopReceiver();
  SetChStatus(qvCamDisconnect);
  return TRUE;
}

BOOL CReplayIPCam::WaitPlayed(DWORD timeoutMs) { return m_played.Wait(timeoutMs); }

void CReplayIPCam::Deliver(const std::vector<BYTE>& frame, bool audio) { Deliver(frame, audio, GetMsCount()); }

void CReplayIPCam::Deliver(const std::vector<BYTE>& frame, bool audio, DWORD msTime) {
  // A receiver's own buffer: DataCallback may not keep the frame.
  std::vector<BYTE> buffer(frame);
  DataCallback(buffer.data(), static_cast<int>(buffer.size()), audio ? TRUE : FALSE, msTime, this);
}

void CReplayIPCam::ForceStreamState(IPCamStatus conn, DWORD packetTime, DWORD operationTime) {
  m_ChStatus = conn;
  m_timeCurrPacket = packetTime;
  m_timeLastOperation = operationTime;
}

void CReplayIPCam::ForceSubStreamState(DUAL_STREAM_TYPE kind, IPCamStatus conn, DWORD packetTime, DWORD operationTime) {
  SetDualStreamingConnectStatus(kind, conn);
  SetCurrDSPacketTime(kind, packetTime);
  SetDualStreamingLastOperationTime(kind, operationTime);
}

BOOL CReplayIPCam::GetVideoPacketType(PacketType* type, DWORD firstFourBytes) {
  // The word is little-endian: a JPEG that starts FF D8 FF E0 arrives as 0xE0FFD8FF, and its low
  // half is 0xD8FF. Each JPEG stands alone, hence an I-frame.
  if (m_CompressType == COMPRESS_MJPEG && (firstFourBytes & 0xFFFF) == 0xD8FF) {
    *type = kPACKET_TYPE_I;
    return TRUE;
  }
  return FALSE;
}

BOOL CReplayIPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  // Other codecs, MJPEG included, leave this at NONE and get FALSE, with *type untouched.
  DWORD t = kPACKET_TYPE_NONE;
  if (m_CompressType == COMPRESS_H264) t = H264FrameType(frame, length);
  if (m_CompressType == COMPRESS_MPEG4) t = GetMpeg4FrameType(frame, length);
  if (t == kPACKET_TYPE_NONE) return FALSE;
  *type = static_cast<PacketType>(t);
  return TRUE;
}

BOOL CReplayIPCam::GetAudioPacketType(PacketType* type) {
  if (!m_source || m_source->audioType == kPACKET_TYPE_NONE) return FALSE;
  *type = m_source->audioType;
  return TRUE;
}

DWORD CReplayIPCam::GetPTZCapabilty() { return m_source ? m_source->ptzCaps : 0; }
int CReplayIPCam::GetDINum() { return m_source ? m_source->diNum : 0; }
int CReplayIPCam::GetDONum() { return m_source ? m_source->doNum : 0; }

bool CReplayIPCam::SetDOLevel(int pin, bool on) {
  PtzCall("SetDOLevel " + std::to_string(pin) + (on ? " on" : " off"));
  return true;
}

void CReplayIPCam::Move(int x, int y) { PtzCall("Move " + std::to_string(x) + " " + std::to_string(y)); }

void CReplayIPCam::AreaZoom(int x, int y, float factor) {
  PtzCall("AreaZoom " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(static_cast<int>(factor)));
}

void CReplayIPCam::SetPreset(BYTE number, const char* name) {
  PtzCall("SetPreset " + std::to_string(number) + " \"" + (name ? name : "") + "\"");
  if (number < kMaxPresetNames) {
    strncpy(m_PresetName[number], name ? name : "", sizeof(m_PresetName[number]) - 1);
  }
}

void CReplayIPCam::ClearPreset(BYTE number) {
  PtzCall("ClearPreset " + std::to_string(number));
  if (number < kMaxPresetNames) m_PresetName[number][0] = '\0';
}

void CReplayIPCam::GoToPreset(BYTE number) { PtzCall("GoToPreset " + std::to_string(number)); }

void CReplayIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = 8;
  hasIndex = TRUE;
}

const TCHAR* CReplayIPCam::GetPresetName(int number) {
  // Traced only with a gate set, so ordinary name lookups leave the trace alone.
  if (m_source && m_source->presetNameGate) {
    Trace("GetPresetName");
    m_source->presetNameGate->Wait(INFINITE);
  }
  return number >= 0 && number < kMaxPresetNames ? m_PresetName[number] : "";
}

BOOL CReplayIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  if (!m_source || !m_source->fillSubStreamParam) return CIPCamBaseLite::GetSubStreamParam(param, sub);
  // The modulo binds before the addition: call 1 fills with 'a', call 26 with 'z', call 27 with
  // 'a' again. The fill leaves no zero byte in the record.
  memset(sub, 'a' + m_subStreamFills++ % 26, sizeof(*sub));
  return TRUE;
}

BOOL CReplayIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE kind) {
  Trace(kind == kDUAL_STREAM_QCIF ? "connect QCIF" : "connect CIF");
  const BOOL ok = m_source ? m_source->subStreamConnectResult : FALSE;
  if (ok) SetDualStreamingConnectStatus(kind, qvCamConnecting);
  return ok;
}

BOOL CReplayIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) {
  Trace(kind == kDUAL_STREAM_QCIF ? "disconnect QCIF" : "disconnect CIF");
  return TRUE;
}

ManufactorModuleItem ReplayFactoryRow(LITE_MANUFACTURER family) {
  return {TRUE, family, CReplayIPCam::Create, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

LITE_CONNECT_PARAM ReplayRecord(long ch, const std::string& host, LITE_MANUFACTURER family) {
  LITE_CONNECT_PARAM p;
  // The zero fill ends the strings: strncpy below leaves the last byte of HostIP alone.
  memset(&p, 0, sizeof(p));
  // Names count from 1, IDs from 0: ch 0 is "Replay 1".
  snprintf(p.CameraName, sizeof(p.CameraName), "Replay %ld", ch + 1);
  strncpy(p.HostIP, host.c_str(), sizeof(p.HostIP) - 1);
  strcpy(p.UserName, "admin");
  strcpy(p.Password, "secret");
  p.Port = 80;
  p.Channel = 1;
  p.Brand = LITE_BRAND_TOLMO;
  p.Manufacturer = family;
  strcpy(p.ModelName, "REPLAY-1");
  p.Protocol = LITE_PROTOCOL_HTTP;
  p.ID = ch;
  return p;
}

}  // namespace cameratest
