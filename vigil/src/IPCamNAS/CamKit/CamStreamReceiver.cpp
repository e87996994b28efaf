#include "IPCamNAS/CamKit/CamStreamReceiver.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

CCamStreamReceiver::CCamStreamReceiver(uint32_t maxPayload, uint32_t enlargeLimit)
    : m_ModelIndex(-1),
      m_Port(80),
      m_Channel(1),
      m_maxPayload(maxPayload),
      m_enlargeLimit(enlargeLimit),
      m_socket(false),
      m_reader(m_socket),
      m_buffer(0, static_cast<int>(maxPayload > enlargeLimit ? maxPayload : enlargeLimit)) {
  m_HostIP[0] = m_Base64Auth[0] = '\0';
  GuardSocket(&m_socket);
}

CCamStreamReceiver::~CCamStreamReceiver() {
  Stop();
  if (m_buffer.Data() != nullptr) QV_ASSERT_FAILF("stream buffer still held");
}

BOOL CCamStreamReceiver::TakeSettings(int modelIndex, const char* host, const char* base64Auth, long port, long channel,
                                      long bufferSize) {
  if (ThreadExists()) return FALSE;
  if (!IsSafeString(host, 128, nullptr) || !IsSafeString(base64Auth, 128, nullptr)) return FALSE;
  if (m_buffer.Data() != nullptr) QV_ASSERT_FAILF("stream buffer left from the last connection");
  m_buffer.Free();
  if (bufferSize < 0 || bufferSize > static_cast<long>(m_maxPayload)) return FALSE;
  if (bufferSize > 0 && !m_buffer.Allocate(static_cast<int>(bufferSize))) return FALSE;
  m_ModelIndex = modelIndex;
  strcpy(m_HostIP, host);
  strcpy(m_Base64Auth, base64Auth);
  m_Port = port;
  m_Channel = channel;
  return TRUE;
}

BOOL CCamStreamReceiver::Launch() {
  if (Start()) return TRUE;
  m_buffer.Free();
  return FALSE;
}

BOOL CCamStreamReceiver::Disconnect() {
  if (!Stop()) return FALSE;
  m_buffer.Free();
  return TRUE;
}

BOOL CCamStreamReceiver::EnlargeBuffer(long size) {
  if (size > static_cast<long>(m_enlargeLimit)) return FALSE;
  return m_buffer.Enlarge(static_cast<int>(size), FALSE);
}

bool CCamStreamReceiver::PutStreamByte(BYTE b, long long limit) {
  if (m_BufferIndex >= m_buffer.Size()) {
    const long long doubled = m_buffer.Size() > 0 ? 2LL * m_buffer.Size() : m_BufferIndex + 1;
    if (doubled > limit || !m_buffer.Enlarge(m_BufferIndex + 1, TRUE)) return false;
  }
  m_buffer.Data()[m_BufferIndex++] = b;
  return true;
}

bool CCamStreamReceiver::SearchStartCode(BYTE code1, BYTE code2, long long limit, BYTE* found) {
  int zeros = 0;  // zero bytes just stored; -1 once 00 00 01 stands
  for (;;) {
    BYTE b = 0;
    m_reader.ReadExact(&b, 1);
    if (!PutStreamByte(b, limit)) return false;
    if (zeros < 0) {
      if (b == code1 || b == code2) {
        *found = b;
        return true;
      }
      zeros = b == 0x00 ? 1 : 0;
    } else if (b == 0x00) {
      ++zeros;
    } else {
      zeros = b == 0x01 && zeros >= 2 ? -1 : 0;
    }
  }
}

QvString CCamStreamReceiver::AuthLine() const {
  QvString line;
  if (m_Base64Auth[0] != '\0') line.Format("Authorization: Basic %s\r\n", m_Base64Auth);
  return line;
}

QvString CCamStreamReceiver::Request(const QvString& target) const {
  return "GET " + target + " HTTP/1.0\r\n" + AuthLine() + "\r\n";
}

void CCamStreamReceiver::RunReconnecting(const QvString& request, DWORD failPauseMs) {
  bool tried = false;
  DWORD last = 0;
  while (!StopPending()) {
    if (tried && GetMsCount() - last <= CamTiming().reconnectSpacingMs) {
      if (WaitStop(CamTiming().retryPauseMs)) return;
      continue;
    }
    tried = true;
    last = GetMsCount();
    bool opened = false;
    try {
      opened = OpenStream(request);
      if (opened) ReadSession();
    } catch (int) {
      // The stream failed; the next connect comes after the spacing.
    }
    CloseGuarded();
    if (WaitStop(opened ? CamTiming().retryPauseMs : failPauseMs)) return;
  }
}

bool CCamStreamReceiver::OpenStream(const QvString& request, const char* headEnd, int headLimit, DWORD recvMs) {
  if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) return false;
  m_socket.SetRecvTimeout(recvMs != 0 ? recvMs : CamTiming().recvMs);
  m_reader.Reset();
  // The request and the answer's head are one exchange: a camera that
  // trickles its head fails like a silent one. The stream after it is
  // bounded per receive only.
  CCamExchangeDeadline deadline(m_socket, 0);
  m_socket.SendStr(request);
  m_head.clear();
  m_reader.ReadUntil(headEnd, headLimit, &m_head);
  return true;
}

bool CCamStreamReceiver::ReadPayload(uint32_t length) {
  if (length > m_maxPayload || !m_buffer.Enlarge(static_cast<int>(length), FALSE)) {
    SkipPayload(length);
    return false;
  }
  m_reader.ReadExact(m_buffer.Data(), static_cast<int>(length));
  return true;
}
