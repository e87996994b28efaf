#include "servers/RTPSender.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/utils.h"
#include "core/IPCamStatus.h"
#include "servers/RTSPServer.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the media forms are written as host little-endian values");

namespace {

constexpr DWORD kJoinWaitMs = 10000;
// An idle sender wakes at least this often to take its requests.
constexpr DWORD kIdleWaitMs = 20;
constexpr int kHeaderBuffer = CLivePacketPool::kHeaderSlot;
constexpr size_t kTagBytes = 12;

enum SenderRequest : DWORD { kReqStop = 0, kReqPause = 1, kReqRun = 2, kReqSeek = 3 };

// Every packet type that is not audio.
bool IsVideoOrControlType(WORD type) {
  switch (type) {
    case 0: case 1: case 2: case 4: case 16: case 32: case 64: case 128: case 256: case 512:
    case 1024: case 2048: case 4096: case 8192: case 16385: case 16386:
      return true;
    default:
      return false;
  }
}

template <typename T>
void Put(BYTE* at, T v) {
  memcpy(at, &v, sizeof(v));
}

}  // namespace

void MakeLivePacketRecord(const H264Packet& packet, LivePacketRecord* out) {
  memset(out->bytes, 0, sizeof(out->bytes));
  Put<DWORD>(out->bytes + 4, packet.nLength);
  Put<DWORD64>(out->bytes + 8, packet.dwTimestamp);
  out->bytes[16] = packet.bSyncPoint ? 1 : 0;
  out->bytes[17] = 1;
  Put<WORD>(out->bytes + 18, packet.packetType);
  Put<DWORD>(out->bytes + 20, packet.seq);
  Put<int32_t>(out->bytes + 24, packet.eRecordingStatus);
}

BYTE LiveStatusTag(RECORDING_STATUS status, int port) {
  BYTE tag = 0x01;
  if (status == kRECORDING_STATUS_RECORDING) tag = 0x21;
  if (status == kRECORDING_STATUS_EVENT) tag = 0x61;
  if (IsCameraChannel(port)) {
    if (g_statInfo.g_bMotionOnEdgeHappened[port]) tag |= 0x10;
    if (g_statInfo.g_bDigitalInputHappened[port]) tag |= 0x08;
  }
  return tag;
}

// ---- CStrmSender -------------------------------------------------------------

CStrmSender::CStrmSender()
    : m_server(nullptr),
      m_dwSessionNo(0),
      m_dwUserSessionNo(0),
      m_dwInitTime(GetMsCount()),
      m_dwTotalTime(0),
      m_TerminatedEvent(FALSE),
      m_state(State_Stopped),
      m_dwTime(0),
      m_dwLastTime(0),
      m_bVersionV2(false) {}

CStrmSender::~CStrmSender() = default;

DWORD CStrmSender::Play() {
  if (!ThreadExists() && !Create()) return E_FAIL;
  return CallWorker(kReqRun);
}

DWORD CStrmSender::Pause() {
  if (!ThreadExists()) return 0;
  return CallWorker(kReqPause);
}

void CStrmSender::Stop() {
  if (!ThreadExists()) return;
  CallWorker(kReqStop);
  Close(kJoinWaitMs, FALSE);
}

void CStrmSender::SayBye() { CStrmSender::Stop(); }

void CStrmSender::Seek(DWORD time) {
  if (!ThreadExists()) return;
  m_dwTime = time;
  m_dwLastTime = GetMsCount();
  CallWorker(kReqSeek);
}

void CStrmSender::UpdateTime() {
  const DWORD now = GetMsCount();
  switch (m_state.load()) {
    case State_Stopped:
    case State_Terminated:
      m_dwLastTime = 0;
      m_dwTime = 0;
      break;
    case State_Running:
      if (m_dwLastTime != 0) {
        m_dwTime += now - m_dwLastTime;
        m_dwLastTime = now;
      } else {
        m_dwLastTime = now;
        m_dwTime = 0;
      }
      break;
    case State_Paused:
    case State_Seeking:
      m_dwLastTime = now;
      break;
    default:
      QV_ASSERT_FAILF("sender state %d", static_cast<int>(m_state.load()));
  }
}

eLiveSourceType CStrmSender::SetProfile(const char* name) {
  CQvAutoLock lock(&m_csReport);
  m_report.sProfileName = name ? name : "";
  return kLiveSourceOriginal;
}

QvString CStrmSender::GetProfile() {
  CQvAutoLock lock(&m_csReport);
  return m_report.sProfileName;
}

void CStrmSender::SetStreamPort(int port) {
  CQvAutoLock lock(&m_csReport);
  m_report.iPort = port;
}

int CStrmSender::GetStreamPort() {
  CQvAutoLock lock(&m_csReport);
  return m_report.iPort;
}

RtpReport CStrmSender::GetReport() {
  CQvAutoLock lock(&m_csReport);
  return m_report;
}

void CStrmSender::SetState(SESSION_STATE state, const char* reportState) {
  m_state = state;
  CQvAutoLock lock(&m_csReport);
  m_report.state = reportState;
}

void CStrmSender::EndStream(SESSION_STATE state) {
  SetState(state, "STOP");
  m_TerminatedEvent.Set();
}

// ---- CTCPSender --------------------------------------------------------------

CTCPSender::CTCPSender() : CSocketHelper(false) {}

CTCPSender::~CTCPSender() { CTCPSender::SayBye(); }

void CTCPSender::Stop() {
  // A thread waiting for an answer or blocked in a write would take the
  // stop request only after its wait; shutting the connection ends the wait.
  if (ThreadExists() && IsOk()) Shutdown();
  CStrmSender::Stop();
}

void CTCPSender::SayBye() {
  CTCPSender::Stop();
  if (IsOk()) CSocketHelper::Close();
}

// ---- CTCPLiveSender ----------------------------------------------------------

CTCPLiveSender::CTCPLiveSender()
    : m_port(-1),
      m_audioOn(true),
      m_videoOn(true),
      m_lastTime(0),
      m_lastSeq(0),
      m_bTookPacket(false),
      m_bIsFirstIFrameSent(false),
      m_kSrcType(kLiveSourceOriginal) {}

CTCPLiveSender::~CTCPLiveSender() { CTCPSender::SayBye(); }

eLiveSourceType CTCPLiveSender::GetProfileType(const char* name) {
  if (name && strcmp(name, "Low") == 0) return kLiveSourceCIF;
  if (name && strcmp(name, "Minimum") == 0) return kLiveSourceQCIF;
  return kLiveSourceOriginal;
}

eLiveSourceType CTCPLiveSender::SetProfile(const char* name) {
  CStrmSender::SetProfile(name);
  m_kSrcType = GetProfileType(name);
  return m_kSrcType;
}

void CTCPLiveSender::SetFile(const char* streamText) {
  const char* text = streamText ? streamText : "";
  if (IsVersionV2()) {
    unsigned int id = 0;
    char profile[32] = "";
    const int n = sscanf(text, "%u_%31s", &id, profile);
    SetStreamPort(n >= 1 ? static_cast<int>(id % 10000) : -1);
    SetProfile(n >= 2 ? profile : "Original");
  } else {
    int port = -1;
    if (sscanf(text, "%d", &port) != 1) port = -1;
    SetStreamPort(port);
  }
  m_dwTotalTime = QVSP_LIVE_TOTAL_TIME;
}

void CTCPLiveSender::SendPacket(const H264Packet& packet, bool isHeader) {
  const BYTE* bytes = packet.GetBuffer();
  const DWORD length = packet.GetBufferLen();
  // The tag goes into a copy of the packet header; the shared bytes stay.
  BYTE head[kTagBytes];
  size_t headLen = 0;
  if (!isHeader && length >= kTagBytes) {
    memcpy(head, bytes, kTagBytes);
    head[0] = 0xFF;
    head[1] = LiveStatusTag(packet.eRecordingStatus, GetStreamPort());
    headLen = kTagBytes;
  }
  DWORD prefix = IsVersionV2() ? static_cast<DWORD>(sizeof(LivePacketRecord)) : length;
  LivePacketRecord record;
  SendPiece pieces[4];
  int n = 0;
  pieces[n++] = {&prefix, 4};
  if (IsVersionV2()) {
    MakeLivePacketRecord(packet, &record);
    pieces[n++] = {record.bytes, static_cast<int>(sizeof(record.bytes))};
  }
  if (headLen) pieces[n++] = {head, static_cast<int>(headLen)};
  pieces[n++] = {bytes + headLen, static_cast<int>(length - headLen)};
  SendV(pieces, n);
}

void CTCPLiveSender::RunningTurn(CLivePacketPool* pool, BYTE* header, bool& answerMode, int& unanswered,
                                 DWORD& lastPacketMs) {
  if (answerMode && unanswered != 0) {
    DWORD answer = 0;
    try {
      Recv(&answer, 4);
    } catch (int) {
      if (++unanswered >= m_timings.maxUnanswered) EndStream(State_Stopped);
      return;
    }
    if (answer == QVSP_ANSWER_STOP) answerMode = false;
    unanswered = 0;
  }

  const int port = m_port;
  const DWORD generation = pool->PutGeneration(port);
  H264Packet packet;
  // Packets may carry the time 0 (a camera's first ones do), so the sender
  // itself tells the pool whether it took one already; by the time alone
  // it would be given the same key frame again.
  if (!pool->GetPacket(port, m_lastTime, m_lastSeq, &packet, IsVersionV2() ? header : nullptr, m_bTookPacket ? 0 : 1)) {
    if (GetMsCount() - lastPacketMs > m_timings.noPacketMs) {
      EndStream(State_Terminated);
      return;
    }
    pool->WaitPut(port, generation, kIdleWaitMs);
    return;
  }
  lastPacketMs = GetMsCount();

  if (packet.packetType == kPACKET_TYPE_HEADER) {
    if (!IsVersionV2()) return;
    memset(header, 0, kHeaderBuffer);
    memcpy(header, packet.GetBuffer(), std::min<size_t>(packet.GetBufferLen(), kHeaderBuffer));
    try {
      SendPacket(packet, true);
    } catch (int) {
      EndStream(State_Stopped);
      return;
    }
    if (answerMode) ++unanswered;
    return;
  }

  const bool key = IsKeyFramePacketType(packet.packetType);
  if (m_bIsFirstIFrameSent || key) {
    bool send = true;
    if (IsVersionV2()) send = (m_audioOn && !IsVideoOrControlType(packet.packetType)) || m_videoOn;
    if (send) {
      try {
        SendPacket(packet, false);
      } catch (int) {
        EndStream(State_Terminated);
        return;
      }
      if (answerMode) ++unanswered;
    }
    if (key) m_bIsFirstIFrameSent = true;
  }
  m_lastTime = static_cast<DWORD>(packet.dwTimestamp);
  m_lastSeq = packet.seq;
  m_bTookPacket = true;
  EditReport([&](RtpReport& rep) {
    if (m_bIsFirstIFrameSent) rep.totalBytesSent += static_cast<int>(packet.nLength + 4);
    rep.packetTime = m_lastTime;
    rep.packetSeq = m_lastSeq;
  });
  SleepMs(1);
}

DWORD CTCPLiveSender::ThreadProc() {
  if (m_server) m_timings = m_server->GetStreamTimings();
  CLivePacketPool* pool = m_server ? m_server->GetLiveSource(m_kSrcType) : nullptr;
  BYTE header[kHeaderBuffer];
  memset(header, 0, sizeof(header));
  bool answerMode = true;
  int unanswered = 0;
  DWORD lastPacketMs = GetMsCount();
  const RtpReport start = GetReport();
  m_port = start.iPort;
  m_audioOn = start.bEnableAudio;
  m_videoOn = start.bEnableVideo;
  m_lastTime = start.packetTime;
  m_lastSeq = start.packetSeq;
  m_bTookPacket = start.packetTime != 0;
  SetRecvTimeout(m_timings.answerWaitMs);
  SetSendTimeout(m_timings.sendDeadlineMs);
  SetNoDelay(true);

  for (;;) {
    UpdateTime();
    EditReport([&](RtpReport& rep) { rep.sessionTime = m_dwTime; });
    DWORD request = 0;
    if (CheckRequest(&request)) {
      switch (request) {
        case kReqStop:
          SetState(State_Stopped, "STOP");
          m_TerminatedEvent.Set();
          Reply(0);
          return 0;
        case kReqPause:
          SetState(State_Paused, "PAUSE");
          break;
        case kReqRun:
          SetState(State_Running, "PLAY");
          break;
        default:
          break;
      }
      Reply(0);
      continue;
    }
    if (m_state != State_Running || pool == nullptr) {
      SleepMs(1);
      continue;
    }
    RunningTurn(pool, header, answerMode, unanswered, lastPacketMs);
  }
}
