#include "Replon/net/RTSPClient.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "clientkit/net/HeaderOptions.h"
#include "formats/ReplyCodes.h"

namespace replon {

// ---- CTCPReceiver --------------------------------------------------------------

CTCPReceiver::~CTCPReceiver() { Disconnect(); }

void CTCPReceiver::Disconnect() {
  // A read blocked on the socket wakes with a failure before the stop.
  if (_socket != 0) clientkit::ShutdownSocket(_socket);
  Stop();
  CSocketHelper::Close();
}

DWORD CTCPReceiver::ThreadProc() {
  if (_socket != 0) {
    clientkit::SetSocketSendBuffer(_socket, 0);
  }
  m_buf.assign(kInitialBuf, 0);
  for (;;) {
    DWORD request = 0;
    if (CheckRequest(&request)) {
      GetRequest();
      if (request == 0) break;
      Reply(0);
      continue;
    }
    if (IsBroken() || QueueCount() >= kQueueLimit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    try {
      // A paused stream may stay silent for long: the wait for a packet
      // has no end, only steps that let a stop request in.
      if (!ReadSelect(m_timings.idleStepMs)) continue;
      ReceiveOne();
    } catch (int) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      MarkBroken();
    }
  }
  Reply(0);
  std::vector<BYTE>().swap(m_buf);
  return 0;
}

void CTCPReceiver::ReceiveOne() {
  BYTE lb[4];
  Recv(lb, 4, m_timings.packetMs);
  const DWORD length = static_cast<DWORD>(lb[0]) | static_cast<DWORD>(lb[1]) << 8 | static_cast<DWORD>(lb[2]) << 16 |
                       static_cast<DWORD>(lb[3]) << 24;
  if (length > kMaxPacket) throw 0;
  size_t size = m_buf.size();
  while (size < length) size *= 2;
  if (size != m_buf.size()) {
    std::vector<BYTE>().swap(m_buf);
    m_buf.assign(size, 0);
  }
  if (length > 0) Recv(m_buf.data(), static_cast<int>(length), m_timings.packetMs);
  Packet p;
  p.data.assign(m_buf.begin(), m_buf.begin() + length);
  {
    clientkit::CCritSecLock lock(m_queueLock);
    m_queue.push_back(std::move(p));
  }
  m_received += length;
  m_bDataArrived = true;
  const BYTE ack[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  _Send(reinterpret_cast<const char*>(ack), 4);
}

int CTCPReceiver::GetFrame(StreamPacketInfo& info, BYTE* dest, DWORD capacity) {
  if (IsBroken()) return kPacketBroken;
  clientkit::CCritSecLock lock(m_queueLock);
  if (m_queue.empty()) return kPacketNone;
  Packet& p = m_queue.front();
  if (p.data.size() > capacity) return kPacketTooLong;
  if (!p.data.empty()) memcpy(dest, p.data.data(), p.data.size());
  info.value1 = p.value1;
  info.value2 = p.value2;
  info.length = static_cast<DWORD>(p.data.size());
  m_queue.pop_front();
  return kPacketRead;
}

void CTCPReceiver::ClearQueue() {
  clientkit::CCritSecLock lock(m_queueLock);
  m_queue.clear();
}

size_t CTCPReceiver::QueueCount() {
  clientkit::CCritSecLock lock(m_queueLock);
  return m_queue.size();
}

// ---- CRTSPClient ---------------------------------------------------------------

CRTSPClient::~CRTSPClient() { Stop(); }

bool CRTSPClient::Connect(clientkit::CNetHelper& conn) {
  if (m_strHost.empty()) return false;
  try {
    conn.Open(m_strHost.c_str(), m_nPort, m_timings.connectMs, true);
  } catch (int) {
    return false;
  }
  return conn.GetSocket() != 0;
}

int CRTSPClient::Exchange(clientkit::CNetHelper& conn, const char* method, const char* version,
                          const std::string& headers, DWORD byteMs, std::string& reply) {
  char line[64];
  snprintf(line, sizeof(line), "CSeq: %d\r\n", m_nSeq++);
  conn.SendStr(std::string(method) + " " + m_strUrl + " " + version + "\r\n" + line + headers + "\r\n");
  reply.clear();
  conn.ReadUntil(reply, "\r\n\r\n", byteMs);
  const size_t at = reply.find(version);
  if (at == std::string::npos) return -1;
  const char* p = reply.c_str() + at + strlen(version);
  char* end = nullptr;
  const long status = strtol(p, &end, 10);
  return end == p ? -1 : static_cast<int>(status);
}

int CRTSPClient::Request(const char* method, const char* version, const std::string& headers, DWORD byteMs) {
  clientkit::CNetHelper conn;
  if (!Connect(conn)) return -1;
  try {
    std::string reply;
    return Exchange(conn, method, version, headers, byteMs, reply);
  } catch (int) {
    return -1;
  }
}

bool CRTSPClient::Describe(const std::string& url) {
  m_strUrl = url;
  QvString host;
  clientkit::ParseUrlHost(url.c_str(), host);
  m_strHost = host.c_str();
  clientkit::CNetHelper conn;
  if (!Connect(conn)) return false;
  try {
    std::string reply;
    if (Exchange(conn, "DESCRIBE", Version(), "Accept: application/h264\r\n", m_timings.replyMs, reply) != 200) {
      return false;
    }
    int length = -1;
    if (!GetOptionAsInt(reply.c_str(), "Content-Length:", length) || length < 0) return false;
    // The header area has no room for more; a longer body is refused
    // rather than cut.
    if (length > kStreamHeaderMax) return false;
    BYTE header[kStreamHeaderMax] = {};
    if (length > 0) conn.Recv(header, length, m_timings.replyMs);
    memcpy(m_header, header, sizeof m_header);
    m_dwHeaderLength = static_cast<DWORD>(length);
    return true;
  } catch (int) {
    return false;
  }
}

int CRTSPClient::Setup() {
  clientkit::CNetHelper conn;
  if (!Connect(conn)) return kReplyServerNotConnected;
  m_pReceiver.reset(new CTCPReceiver);
  m_pReceiver->SetTimings(m_timings);
  m_pReceiver->SetServer(m_strHost.c_str(), 0);
  try {
    char headers[128];
    snprintf(headers, sizeof(headers), "User-Session-No: %u\r\nTransport: TCP\r\n", m_dwSessionNo);
    std::string reply;
    const int status = Exchange(conn, "SETUP", Version(), headers, m_timings.replyMs, reply);
    if (status != 200) {
      m_pReceiver.reset();
      // A reply without a status is no success.
      return status < 0 ? kReplyServerNotConnected : status;
    }
    DWORD session = 0, total = 0;
    GetOptionAsDWORD(reply.c_str(), "Session:", session);
    GetOptionAsDWORD(reply.c_str(), "Total-Time:", total);
    m_pReceiver->m_dwSession = session;
    m_dwTotalTime = total;
    clientkit::SOCKET s = 0;
    conn.Delegate(s);
    m_pReceiver->Assign(s);
    return 0;
  } catch (int) {
    m_pReceiver.reset();
    return kReplyServerNotConnected;
  }
}

int CRTSPClient::Open(const std::string& url, int audio) {
  m_bAudio = audio == 1;
  if (!Describe(url)) return kReplyNoAnswer;
  return Setup();
}

bool CRTSPClient::Play() {
  if (!m_pReceiver) return false;
  m_pReceiver->Start();
  char headers[64];
  snprintf(headers, sizeof(headers), "Session: %u\r\n", m_pReceiver->m_dwSession);
  return Request("PLAY", Version(), headers, m_timings.replyMs) == 200;
}

bool CRTSPClient::Pause() {
  if (!m_pReceiver) return false;
  char headers[64];
  snprintf(headers, sizeof(headers), "Session: %u\r\n", m_pReceiver->m_dwSession);
  return Request("PAUSE", "QVSP/1.0", headers, m_timings.shortReplyMs) == 200;
}

bool CRTSPClient::Teardown() {
  if (!m_pReceiver) return false;
  char headers[64];
  snprintf(headers, sizeof(headers), "Session: %u\r\n", m_pReceiver->m_dwSession);
  return Request("TEARDOWN", Version(), headers, m_timings.shortReplyMs) == 200;
}

bool CRTSPClient::Seek(DWORD time) {
  char headers[96];
  snprintf(headers, sizeof(headers), "Session: %u\r\nTime: %u\r\n", m_pReceiver ? m_pReceiver->m_dwSession : 0u, time);
  const bool ok = Request("SEEK", "QVSP/1.0", headers, m_timings.replyMs) == 200;
  // What was queued before the answer belongs to the old position.
  if (m_pReceiver) m_pReceiver->ClearQueue();
  return ok;
}

void CRTSPClient::Stop() { m_pReceiver.reset(); }

int CRTSPClient::GetFrame(StreamPacketInfo& info, BYTE* dest, DWORD capacity) {
  return m_pReceiver ? m_pReceiver->GetFrame(info, dest, capacity) : kPacketBroken;
}

}  // namespace replon
