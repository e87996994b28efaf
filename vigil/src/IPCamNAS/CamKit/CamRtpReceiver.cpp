#include "IPCamNAS/CamKit/CamRtpReceiver.h"

#include <vector>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/NetResolve_linux.h"
#include "base/UdpSocket_linux.h"
#include "base/utils_text.h"

namespace {

constexpr int kDatagramSize = 14400;
constexpr int kWaitMs = 500;
constexpr int kHeadLimit = 2048;

}  // namespace

CCamRtpReceiver::CCamRtpReceiver(uint32_t bufferLimit, unsigned receiveBuffer)
    : CCamStreamReceiver(bufferLimit, bufferLimit), m_receiveBuffer(receiveBuffer) {}

CCamRtpReceiver::~CCamRtpReceiver() { Halt(); }

void CCamRtpReceiver::Halt() {
  m_SupportThread.Release();
  Stop();
  if (m_udp_sock >= 0) {
    NetClose(m_udp_sock);
    m_udp_sock = -1;
  }
}

BOOL CCamRtpReceiver::ConnectRtp(fnDataCallback fn, void* context, const std::function<int(int sock)>& bindPort) {
  m_fn = fn;
  m_context = context;
  if (m_udp_sock >= 0) NetClose(m_udp_sock);
  m_udp_sock = NetUdpSocket();
  if (m_udp_sock < 0) {
    m_buffer.Free();
    return FALSE;
  }
  if (m_receiveBuffer > 0) NetSetReceiveBuffer(m_udp_sock, m_receiveBuffer);
  m_myPort = bindPort(m_udp_sock);
  if (m_myPort < 0 || !Launch()) {
    NetClose(m_udp_sock);
    m_udp_sock = -1;
    m_buffer.Free();
    return FALSE;
  }
  m_SupportThread.RegisterSupportThreadCallBack(SupportThreadCallbackProc, this);
  m_SupportThread.Create();
  return TRUE;
}

QvString CCamRtpReceiver::WithHost(QvString requestLine) const {
  requestLine += QvString().Format("Host: %s:%u\r\n", m_HostIP, static_cast<unsigned>(m_Port));
  return WithAuth(requestLine);
}

QvString CCamRtpReceiver::WithAuth(QvString requestLine) const {
  requestLine += AuthLine();
  requestLine += "\r\n";
  return requestLine;
}

void CCamRtpReceiver::Deliver(int length) {
  if (m_fn != nullptr && length > 0) m_fn(m_buffer.Data(), length, FALSE, GetMsCount(), m_context);
}

void CCamRtpReceiver::RunStream() {
  uint32_t camera = 0;
  if (!NetResolveIPv4(m_HostIP, &camera)) return;
  try {
    if (!OpenStream(StartRequest(), "\r\n\r\n", kHeadLimit)) return;
  } catch (int) {
    return;
  }
  CloseGuarded();

  BeginStream();
  std::vector<BYTE> datagram(kDatagramSize);
  while (!StopPending()) {
    if (NetWaitReadable(m_udp_sock, kWaitMs) <= 0) continue;
    uint32_t from = 0;
    const int n = NetRecvFrom(m_udp_sock, datagram.data(), kDatagramSize, &from, nullptr);
    // Another sender's datagrams are not this camera's stream.
    if (n <= 0 || from != camera) continue;
    if (!TakeDatagram(datagram.data(), n)) return;
  }
}

void CCamRtpReceiver::SupportThreadCallbackProc(void* lpParam) {
  auto* self = static_cast<CCamRtpReceiver*>(lpParam);
  if (self == nullptr) return;
  const QvString request = self->KeepAliveRequest();
  // No answer is read; a failed one is skipped, the next comes 30 s later.
  if (!request.empty()) CamSendWithoutAnswer(self->m_HostIP, self->m_Port, request);
}

BOOL CCamRtpReceiver::Disconnect() {
  // The keep-alive reads the camera's address: it stops first.
  m_SupportThread.Release();
  const bool started = ThreadExists();
  Stop();
  if (m_udp_sock >= 0) {
    NetClose(m_udp_sock);
    m_udp_sock = -1;
  }
  if (started && m_HostIP[0] != '\0') {
    CSocketHelper sock;
    CamExchangeSpec spec;
    spec.host = m_HostIP;
    spec.port = static_cast<DWORD>(m_Port);
    spec.connectMs = static_cast<int>(CamTiming().connectMs);
    spec.recvMs = CamTiming().recvMs;
    spec.headLimit = kHeadLimit;
    CamHttpExchange(sock, spec, StopRequest());
  }
  m_HostIP[0] = '\0';
  m_buffer.Free();
  return TRUE;
}
