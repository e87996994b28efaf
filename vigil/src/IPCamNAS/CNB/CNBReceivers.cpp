#include "IPCamNAS/CNB/CNBReceivers.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

constexpr int kSearchLimit = 2048;
const char kBoundary[] = "\r\n--myboundary\r\n";
// The buffer doubles while it is at most this large.
constexpr long long kGrowLimit = 8191999;

}  // namespace

CCNBStreamReceiver::CCNBStreamReceiver(const char* path, const char* videoType)
    : CCamStreamReceiver(kCamCap16M), m_path(path), m_videoType(videoType) {}

CCNBStreamReceiver::~CCNBStreamReceiver() { Stop(); }

BOOL CCNBStreamReceiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel,
                                 long bufferSize, fnDataCallback fn, LPVOID context) {
  if (bufferSize <= 0 || !TakeSettings(modelIndex, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_fn = fn;
  m_context = context;
  m_capacity = m_buffer.Size();
  if (Launch()) return TRUE;
  m_capacity = 0;
  return FALSE;
}

BOOL CCNBStreamReceiver::Disconnect() {
  CCamStreamReceiver::Disconnect();
  m_capacity = 0;
  return TRUE;
}

QvString CCNBStreamReceiver::BuildRequest() const {
  QvString request;
  if (m_Base64Auth[0] == '\0') request.Format("GET %s HTTP/1.1\r\n\r\n", m_path);
  else request.Format("GET %s HTTP/1.1\r\nHost: %s\r\nAuthorization: Basic %s\r\n\r\n", m_path, m_HostIP, m_Base64Auth);
  return request;
}

bool CCNBStreamReceiver::MakeRoom(int length) {
  long long size = m_buffer.Size();
  if (size >= length) return true;
  if (size <= 0) size = length;
  while (size < length && size <= kGrowLimit) size *= 2;
  if (size < length) {
    QV_ASSERT_FAILF("CNB part of %d bytes does not fit", length);
    return false;
  }
  const bool made = m_buffer.Allocate(static_cast<int>(size)) != FALSE;
  m_capacity = m_buffer.Size();
  return made;
}

void CCNBStreamReceiver::RunStream() {
  try {
    // The first boundary also passes over the answer's head.
    if (!OpenStream(BuildRequest(), kBoundary, kSearchLimit)) return;
    for (;;) {
      if (StopPending()) return;
      QvString head;
      m_reader.ReadUntil("\r\n\r\n", kSearchLimit, &head);
      QvString type;
      GetOptionAsString(head.c_str(), "Content-Type:", type);
      int length = 0;
      GetOptionAsInt(head.c_str(), "Content-Length:", length);
      if (length > 0 && !MakeRoom(length)) {
        m_buffer.Free();
        m_capacity = 0;
        return;
      }
      const bool video = strstr(type.c_str(), m_videoType) != nullptr;
      if (length < 0) {
        // Nothing to read or pass on; the next boundary search goes past it.
      } else if (video) {
        m_reader.ReadExact(m_buffer.Data(), length);
        if (m_fn != nullptr) m_fn(m_buffer.Data(), length, FALSE, GetMsCount(), m_context);
      } else if (length > static_cast<int>(sizeof(m_audio))) {
        SkipPayload(static_cast<uint32_t>(length));
      } else {
        m_reader.ReadExact(m_audio, length);
        if (m_fn != nullptr) m_fn(m_audio, length, TRUE, GetMsCount(), m_context);
      }
      m_reader.ReadUntil(kBoundary, kSearchLimit, nullptr);
    }
  } catch (int) {
    // A failed, closed or silent stream idles; the supervision reconnects.
  }
}

BOOL CNBMDGetOptionsAsInt(const char* header, const char* opt, int& ret) {
  if (header == nullptr || opt == nullptr || opt[0] == '\0') return FALSE;
  const char* p = strstr(header, opt);
  if (p == nullptr) return FALSE;
  p += strlen(opt);
  p += strspn(p, " \r\n");
  if (*p != '=') return FALSE;
  ++p;
  p += strspn(p, " \r\n");
  char value[128];
  size_t n = strcspn(p, " \r\n;&");
  if (n > sizeof(value) - 1) n = sizeof(value) - 1;
  memcpy(value, p, n);
  value[n] = '\0';
  int v = 0;
  if (sscanf(value, "%d", &v) != 1) return FALSE;
  ret = v;
  return TRUE;
}

BOOL CNBMotionOfBlock(const char* block) {
  int motion = -1, area = -1, on = -1;
  if (!CNBMDGetOptionsAsInt(block, "&motion", motion)) return FALSE;
  CNBMDGetOptionsAsInt(block, "&area", area);
  CNBMDGetOptionsAsInt(block, "&on", on);
  return area >= 0 && on == 1 ? TRUE : FALSE;
}

CCNBMDReceiver::CCNBMDReceiver() : CCamStreamReceiver(0) {}

CCNBMDReceiver::~CCNBMDReceiver() { Disconnect(); }

BOOL CCNBMDReceiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel,
                             fnMotionCallback fn, long ID) {
  if (!TakeSettings(modelIndex, hostIP, base64Auth, port, channel, 0)) return FALSE;
  m_fn = fn;
  m_ID = ID;
  return Launch();
}

void CCNBMDReceiver::RunStream() {
  // A camera that is not there at the start is not tried again.
  if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) return;
  CloseGuarded();
  RunReconnecting(Request("/cnb-cgi/event.cgi"), CamTiming().retryPauseMs);
}

void CCNBMDReceiver::ReadSession() {
  m_reader.ReadUntil("--myboundary\r\n", kSearchLimit, nullptr);
  while (!StopPending()) {
    QvString block;
    m_reader.ReadUntil("\r\n\r\n", kSearchLimit, &block);
    const BOOL status = CNBMotionOfBlock(block.c_str());
    if (m_fn != nullptr) m_fn(m_ID, status);
  }
}
