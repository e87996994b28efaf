/*
 * Sends one camera's live packets to one viewer over a TCP socket. Request threads set the state
 * through Play, Pause and Stop, while a send loop calls ServeInLoop to move data and TickInLoop to
 * check the waits. Serving takes a packet from the pool, StartOut lays out its head, FlushOut
 * writes what the socket accepts and EndOut closes the packet; in answer mode the next one is held
 * back until TakeAnswer has read the viewer's reply. StartStream must prepare the loop's state
 * before Attach, and StopStream must detach before releasing it. Where both locks are needed,
 * m_csRun is taken before m_csReport.
 */
#include "servers/RTPSender.h"

#include <errno.h>
#include <sys/uio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/EventSet_linux.h"
#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/RunClock.h"
#include "base/TcpConn_linux.h"
#include "base/utils.h"
#include "core/IPCamStatus.h"
#include "formats/PacketType.h"
#include "servers/RTSPServer.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the media forms are written as host little-endian values");

namespace {

constexpr int kHeaderBuffer = CLivePacketPool::kHeaderSlot;
constexpr size_t kTagBytes = 12;

template <typename T>
void Put(BYTE* at, T v) {
  memcpy(at, &v, sizeof(v));
}

}  // namespace

void MakeLivePacketRecord(const H264Packet& packet, LivePacketRecord* out) {
  // Clearing gives bytes 0 to 3, which no field below fills, a defined value; the last field
  // starts at 24 and ends the record at 28.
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
  // The check keeps the port inside the status arrays. A camera that is recording and had a motion
  // edge gives 0x21 | 0x10 = 0x31.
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
      m_started(false),
      m_state(State_Stopped),
      m_dwTime(0),
      m_dwLastTime(0),
      m_bVersionV2(false) {}

CStrmSender::~CStrmSender() = default;

DWORD CStrmSender::Play() {
  CQvAutoLock lock(&m_csRun);
  if (!m_started) {
    // A failed start leaves m_started false, so a later Play tries again from the beginning.
    if (!StartStream()) return E_FAIL;
    m_started = true;
  }
  SetState(State_Running, "PLAY");
  StateChanged();
  return 0;
}

DWORD CStrmSender::Pause() {
  CQvAutoLock lock(&m_csRun);
  if (!m_started) return 0;
  SetState(State_Paused, "PAUSE");
  return 0;
}

void CStrmSender::Stop() {
  CQvAutoLock lock(&m_csRun);
  if (!m_started) return;
  StopStream();
  m_started = false;
  SetState(State_Stopped, "STOP");
  m_TerminatedEvent.Set();
}

void CStrmSender::SayBye() { CStrmSender::Stop(); }

void CStrmSender::Seek(DWORD time) {
  if (!m_started) return;
  CQvAutoLock lock(&m_csReport);
  m_dwTime = time;
  // Restarts the clock at the new position, so that the next update adds only time passed since
  // the seek.
  m_dwLastTime = GetMsCount();
}

void CStrmSender::UpdateTime() {
  CQvAutoLock lock(&m_csReport);
  UpdateTimeLocked();
}

// Adds the time since the last call to m_dwTime, but only while running. With m_dwLastTime 1000
// and a count of 1250 now, 250 ms are added; the unsigned difference stays right when the ms count
// wraps. While paused only m_dwLastTime moves, so the pause is not added later. m_dwLastTime 0
// means no clock has started, as after a stop, and the first running call starts it at zero.
void CStrmSender::UpdateTimeLocked() {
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
    case State_Seeking: m_dwLastTime = now; break;
    default: QV_ASSERT_FAILF("sender state %d", static_cast<int>(m_state.load()));
  }
  m_report.sessionTime = m_dwTime;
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
  // The running time counts up to the moment it is read.
  if (m_started) UpdateTimeLocked();
  return m_report;
}

void CStrmSender::SetState(SESSION_STATE state, const char* reportState) {
  CQvAutoLock lock(&m_csReport);
  // The time up to the change counts by the old state, from it by the new.
  UpdateTimeLocked();
  m_state = state;
  UpdateTimeLocked();
  m_report.state = reportState;
}

// Ends the stream from inside the loop. It must not take m_csRun, which Stop holds while it waits
// for the loop to detach; m_started therefore stays true until the server sees the event and calls
// SayBye.
void CStrmSender::EndStream(SESSION_STATE state) {
  SetState(state, "STOP");
  m_TerminatedEvent.Set();
}

// ---- CTCPSender --------------------------------------------------------------

CTCPSender::CTCPSender() : CSocketHelper(false) {}

CTCPSender::~CTCPSender() = default;

void CTCPSender::Stop() {
  // The viewer sees the end at once, before the stream lets go of it.
  if (IsStarted() && IsOk()) Shutdown();
  CStrmSender::Stop();
}

void CTCPSender::SayBye() {
  CTCPSender::Stop();
  // Closed only after Stop, when the loop no longer uses the descriptor; its number could
  // otherwise be reused by another connection while the loop still writes to it.
  if (IsOk()) CSocketHelper::Close();
}

// ---- CTCPLiveSender ----------------------------------------------------------

CTCPLiveSender::CTCPLiveSender()
    : m_loopArmed(0),
      m_loops(nullptr),
      m_pool(nullptr),
      m_reading(false),
      m_port(-1),
      m_audioOn(true),
      m_videoOn(true),
      m_lastTime(0),
      m_lastSeq(0),
      m_bTookPacket(false),
      m_bIsFirstIFrameSent(false),
      m_kSrcType(kLiveSourceOriginal),
      m_lastPacketMs(0),
      m_more(false),
      m_putGeneration(0),
      m_answerMode(true),
      m_unanswered(0),
      m_answer(0),
      m_answerGot(0),
      m_answerDue(0),
      m_outPending(false),
      m_outIsHeader(false),
      m_outHeadLen(0),
      m_outBodyFrom(0),
      m_outSent(0),
      m_outTotal(0),
      m_outDue(0) {
  memset(m_header, 0, sizeof(m_header));
}

// Stops here and not in a base destructor: StopStream is virtual, and once this class is destroyed
// the call would reach a pure virtual function.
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

bool CTCPLiveSender::StartStream() {
  // What a stream starts from; the loop owns these from Attach on.
  if (m_server) m_timings = m_server->GetStreamTimings();
  // The profile picks the pool, so SetProfile has to be done before the first Play.
  m_pool = m_server ? m_server->GetLiveSource(m_kSrcType) : nullptr;
  memset(m_header, 0, sizeof(m_header));
  m_answerMode = true;
  m_unanswered = 0;
  m_answerGot = 0;
  m_lastPacketMs = GetMsCount();
  m_more = false;
  m_putGeneration = 0;
  m_outPending = false;
  const RtpReport start = GetReport();
  m_port = start.iPort;
  m_audioOn = start.bEnableAudio;
  m_videoOn = start.bEnableVideo;
  m_lastTime = start.packetTime;
  m_lastSeq = start.packetSeq;
  m_bTookPacket = start.packetTime != 0;
  SetNoDelay(true);
  // Registered before the first read: the pool keeps the camera's packets
  // for the stream from here on.
  m_reading = m_pool != nullptr && IsCameraChannel(m_port);
  if (m_reading) m_pool->AddReader(m_port);
  m_loops = m_server ? &m_server->SendLoops() : nullptr;
  if (m_loops && !m_loops->Attach(this)) {
    m_loops = nullptr;
    StopReading();
    return false;
  }
  return true;
}

void CTCPLiveSender::StopStream() {
  // Detach comes first: until it returns the loop may still read m_out and the pool.
  if (m_loops) m_loops->Detach(this);
  m_loops = nullptr;
  m_out = H264Packet();
  StopReading();
}

void CTCPLiveSender::StopReading() {
  // m_reading pairs each AddReader with one RemoveReader, however often this runs.
  if (m_reading) m_pool->RemoveReader(m_port);
  m_reading = false;
}

void CTCPLiveSender::StateChanged() {
  if (m_loops) m_loops->Serve(this);
}

// Lays out the head of one packet and the counters FlushOut works by. A 2.0 frame of 1000 bytes
// has the prefix 28 and a head of 4 + 28 + 12 = 44 bytes; the body is the 988 bytes from byte 12
// on, 1032 in total. In 1.0 the prefix is 1000, the head 16 and the total 1004. Header packets and
// frames under 12 bytes go out untagged, with the whole packet as body.
void CTCPLiveSender::StartOut(const H264Packet& packet, bool isHeader, const LiveLoopNow& now) {
  const BYTE* bytes = packet.GetBuffer();
  const DWORD length = packet.GetBufferLen();
  const DWORD prefix = IsVersionV2() ? static_cast<DWORD>(sizeof(LivePacketRecord)) : length;
  size_t n = 0;
  memcpy(m_outHead, &prefix, 4);
  n += 4;
  if (IsVersionV2()) {
    LivePacketRecord record;
    MakeLivePacketRecord(packet, &record);
    memcpy(m_outHead + n, record.bytes, sizeof(record.bytes));
    n += sizeof(record.bytes);
  }
  // The tag goes into a copy of the packet header; the shared bytes stay.
  m_outBodyFrom = 0;
  if (!isHeader && length >= kTagBytes) {
    memcpy(m_outHead + n, bytes, kTagBytes);
    m_outHead[n] = 0xFF;
    m_outHead[n + 1] = LiveStatusTag(packet.eRecordingStatus, m_port);
    n += kTagBytes;
    m_outBodyFrom = kTagBytes;
  }
  m_outHeadLen = n;
  m_out = packet;
  m_outSent = 0;
  m_outTotal = n + (length - m_outBodyFrom);
  m_outIsHeader = isHeader;
  m_outPending = true;
  m_outDue = m_timings.sendDeadlineMs ? now.realMs + m_timings.sendDeadlineMs : 0;
  m_outStartMs = now.ms;
  m_outStalledMs = 0;
}

// Resumes wherever the last call stopped. With a head of 44 and 50 bytes sent, bodySent is 6 and
// the next write starts at packet byte 12 + 6 = 18.
int CTCPLiveSender::FlushOut() {
  const int fd = static_cast<int>(GetSocket());
  while (m_outSent < m_outTotal) {
    iovec iov[2];
    int n = 0;
    if (m_outSent < m_outHeadLen) {
      iov[n].iov_base = m_outHead + m_outSent;
      iov[n].iov_len = m_outHeadLen - m_outSent;
      ++n;
    }
    const size_t bodySent = m_outSent > m_outHeadLen ? m_outSent - m_outHeadLen : 0;
    const size_t bodyLen = m_out.GetBufferLen() - m_outBodyFrom;
    if (bodySent < bodyLen) {
      iov[n].iov_base = const_cast<BYTE*>(m_out.GetBuffer()) + m_outBodyFrom + bodySent;
      iov[n].iov_len = bodyLen - bodySent;
      ++n;
    }
    const long sent = TcpConnWriteVNoWait(fd, iov, n);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? 1 : -1;
    }
    m_outSent += static_cast<size_t>(sent);
  }
  return 0;
}

void CTCPLiveSender::EndOut(bool failed) {
  const bool wasHeader = m_outIsHeader;
  m_outPending = false;
  m_out = H264Packet();
  if (failed) {
    EndStream(wasHeader ? State_Stopped : State_Terminated);
  } else if (m_answerMode) {
    ++m_unanswered;
    m_answerGot = 0;
  }
}

int CTCPLiveSender::TakeAnswer() {
  const int fd = static_cast<int>(GetSocket());
  // The four bytes may arrive in pieces; m_answerGot keeps the place between calls.
  while (m_answerGot < 4) {
    const long n =
        TcpConnReadNoWait(fd, reinterpret_cast<BYTE*>(&m_answer) + m_answerGot, static_cast<size_t>(4 - m_answerGot));
    if (n == 0) return -1;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? 1 : -1;
    }
    m_answerGot += static_cast<int>(n);
  }
  m_answerGot = 0;
  // Any value counts as an answer; only the stop value also ends answer mode.
  if (m_answer == QVSP_ANSWER_STOP) m_answerMode = false;
  m_unanswered = 0;
  return 0;
}

// Each round first finishes the packet in hand, then settles the answer, then takes the next
// packet, until one of these has to wait. A return of 0 asks for no socket event: a new packet, a
// state change or the tick has to bring the loop back.
uint32_t CTCPLiveSender::ServeInLoop(const LiveLoopNow& now) {
  for (;;) {
    if (m_outPending) {
      const int r = FlushOut();
      if (r > 0) return kQvEventWritable;
      EndOut(r < 0);
      if (r < 0) return 0;
      m_answerDue = now.realMs + m_timings.answerWaitMs;
    }
    if (m_state != State_Running || m_pool == nullptr) return 0;
    if (AwaitsAnswer()) {
      // The answer is read once there is a packet for it to let out, so a
      // viewer that answers at once costs no wake-up of its own.
      if (!m_more && PutCount() == m_putGeneration) return 0;
      const int r = TakeAnswer();
      if (r > 0) return kQvEventReadable;
      if (r < 0) {
        // Every later read would fail at once as well.
        m_unanswered = m_timings.maxUnanswered;
        EndStream(State_Stopped);
        return 0;
      }
    }
    H264Packet packet;
    // Read before GetPacket: a packet put between the two calls then makes the count differ from
    // the stored one and is noticed next time. Read afterwards, it could be missed.
    m_putGeneration = PutCount();
    // Packets may carry the time 0 (a camera's first ones do), so the sender
    // itself tells the pool whether it took one already; by the time alone
    // it would be given the same key frame again.
    if (!IsCameraChannel(m_port) ||
        !m_pool->GetPacket(m_port, m_lastTime, m_lastSeq, &packet, IsVersionV2() ? m_header : nullptr,
                           m_bTookPacket ? 0 : 1, &m_more)) {
      m_more = false;
      if (SilentTooLong(now)) EndStream(State_Terminated);
      return 0;
    }
    m_lastPacketMs = now.ms;

    if (packet.packetType == kPACKET_TYPE_HEADER) {
      if (!IsVersionV2()) continue;
      // This copy is handed to GetPacket on later takes. It is cleared first, so a shorter header
      // leaves no bytes of a longer one behind.
      memset(m_header, 0, kHeaderBuffer);
      memcpy(m_header, packet.GetBuffer(), std::min<size_t>(packet.GetBufferLen(), kHeaderBuffer));
      StartOut(packet, true, now);
      continue;
    }

    // A viewer's stream begins at a whole key picture, not a later slice.
    const bool key = packet.StartsKeyPicture();
    if (m_bIsFirstIFrameSent || key) {
      bool send = true;
      if (IsVersionV2()) send = (m_audioOn && !IsVideoPacketType(packet.packetType)) || m_videoOn;
      if (send) StartOut(packet, false, now);
      if (key) m_bIsFirstIFrameSent = true;
    }
    // The position moves on for skipped packets too; otherwise the pool would be asked for the
    // same packet again.
    m_lastTime = static_cast<DWORD>(packet.dwTimestamp);
    m_lastSeq = packet.seq;
    m_bTookPacket = true;
    EditReport([&](RtpReport& rep) {
      if (m_bIsFirstIFrameSent) rep.totalBytesSent += static_cast<int>(packet.nLength + 4);
      rep.packetTime = m_lastTime;
      rep.packetSeq = m_lastSeq;
    });
  }
}

// Counted in time the recorder ran: a stall of its own is not the camera's.
bool CTCPLiveSender::SilentTooLong(const LiveLoopNow& now) const {
  return QvRunClock().RanSince(m_lastPacketMs, now.ms) > m_timings.noPacketMs;
}

DWORD CTCPLiveSender::PutCount() const {
  if (!IsCameraChannel(m_port)) return 0;
  return m_loops ? m_loops->PutCount(m_port) : m_pool->PutGeneration(m_port);
}

uint64_t CTCPLiveSender::DueInLoop() const {
  if (m_outPending) return m_outDue != 0 ? m_outDue : ~uint64_t{0};
  if (m_state == State_Running && m_pool != nullptr && AwaitsAnswer()) return m_answerDue;
  return ~uint64_t{0};
}

uint32_t CTCPLiveSender::TickInLoop(const LiveLoopNow& now) {
  if (m_outPending) {
    if (m_outDue != 0 && now.realMs >= m_outDue) {
      // The recorder's own stall is no slow viewer: the deadline moves by it.
      const int32_t span = static_cast<int32_t>(now.ms - m_outStartMs);
      const DWORD stalled = span > 0 ? static_cast<DWORD>(span) - QvRunClock().RanSince(m_outStartMs, now.ms) : 0;
      if (stalled > m_outStalledMs) {
        m_outDue += stalled - m_outStalledMs;
        m_outStalledMs = stalled;
        return kQvEventWritable;
      }
      EndOut(true);
      return 0;
    }
    return kQvEventWritable;
  }
  if (m_state != State_Running || m_pool == nullptr) return 0;
  if (AwaitsAnswer()) {
    if (now.realMs < m_answerDue) return m_loopArmed;
    const int r = TakeAnswer();
    if (r == 0) return ServeInLoop(now);
    // One wait for the answer went by without it.
    if (r < 0 || ++m_unanswered >= m_timings.maxUnanswered) {
      EndStream(State_Stopped);
      return 0;
    }
    m_answerDue = now.realMs + m_timings.answerWaitMs;
    return m_loopArmed;
  }
  if (SilentTooLong(now)) EndStream(State_Terminated);
  return 0;
}
