#include "IPCamNAS/Orvel/OrvelAudioReceiver.h"

#include <chrono>
#include <cstring>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Orvel/OrvelHttpReceivers.h"
#include "IPCamNAS/Orvel/OrvelKestran.h"
#include "base/NetResolve_linux.h"
#include "base/UdpSocket_linux.h"
#include "base/utils_text.h"

namespace {
constexpr int kAudioRequests = 3;
// A bound on the upward search for a free local port.
constexpr int kBindTries = 100;
constexpr size_t kCookieLength = 15;
}  // namespace

COrvelAudioReceiver::COrvelAudioReceiver() : CCamStreamReceiver(kOrvelMaxPicture) { m_cookie[0] = '\0'; }
COrvelAudioReceiver::~COrvelAudioReceiver() { Stop(); }

BOOL COrvelAudioReceiver::Connect(int modelIndex, const char* host, const char* auth, long port, long channel,
                                  long bufferSize, fnDataCallback fn, LPVOID context, const char* cookie) {
  int length = 0;
  if (!IsSafeString(cookie, sizeof(m_cookie), &length) || static_cast<size_t>(length) != kCookieLength) {
    return FALSE;
  }
  if (bufferSize <= kOrvelAudioHeaderSize || !TakeSettings(modelIndex, host, auth, port, channel, bufferSize)) {
    return FALSE;
  }
  strcpy(m_cookie, cookie);
  m_BufferSize = bufferSize;
  m_fn = fn;
  m_context = context;
  m_LocalPort = 0;
  return Launch();
}

int COrvelAudioReceiver::ReceiveFromCamera(uint32_t camera, DWORD ms) {
  const int fd = static_cast<int>(m_socket.GetSocket());
  // A real wait: strangers' datagrams must not stretch it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (StopPending()) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    const int wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    const int ready = NetWaitReadable(fd, wait);
    if (ready == 0) return -1;
    if (ready < 0) {
      if (NetLastError() == kNetErrInterrupted) continue;
      return -1;
    }
    uint32_t from = 0;
    const int n = NetRecvFrom(fd, m_buffer.Data(), static_cast<unsigned>(m_BufferSize), &from, nullptr);
    // A stop shuts the socket down: the receive then reads nothing at once.
    if (StopPending()) return -1;
    if (n > 0 && from == camera) return n;
  }
}

void COrvelAudioReceiver::RunStream() {
  uint32_t camera = 0;
  if (!NetResolveIPv4(m_HostIP, &camera)) return;
  const int fd = NetUdpSocket();
  if (fd < 0 || !AdoptGuarded(static_cast<SOCKET>(fd))) return;
  long port = m_Port;
  bool bound = false;
  for (int i = 0; i < kBindTries && !bound && port > 0 && port <= 65535; ++i, ++port) {
    bound = NetBind(fd, 0, static_cast<uint16_t>(port));
  }
  if (!bound) return;
  m_LocalPort = NetLocalPort(fd);

  const QvString request = QvString("KESTRAN_AUDIO_INIT#") + m_cookie;
  const DWORD waitMs = CamTiming().datagramWaitMs;
  bool answered = false;
  for (int i = 0; i < kAudioRequests && !answered; ++i) {
    NetSendTo(fd, request.data(), static_cast<unsigned>(request.size()), camera, static_cast<uint16_t>(m_Port));
    answered = ReceiveFromCamera(camera, waitMs) > 0;
    if (StopPending()) return;
  }
  if (!answered) return;
  while (!StopPending()) {
    const int n = ReceiveFromCamera(camera, waitMs);
    if (n <= kOrvelAudioHeaderSize) continue;
    fnDataCallback fn = m_fn;
    if (fn != nullptr)
      fn(m_buffer.Data() + kOrvelAudioHeaderSize, n - kOrvelAudioHeaderSize, TRUE, GetMsCount(), m_context);
  }
}
