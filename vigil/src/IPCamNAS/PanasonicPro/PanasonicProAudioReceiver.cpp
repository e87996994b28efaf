#include "IPCamNAS/PanasonicPro/PanasonicProAudioReceiver.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamRtp.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/NetResolve_linux.h"
#include "base/QvAssert.h"
#include "base/UdpSocket_linux.h"
#include "base/utils_text.h"

namespace {

constexpr int kLineLimit = 2048;
constexpr uint32_t kMaxBlock = kCamCap8M;
constexpr int kDatagramSize = 1440;
constexpr int kDatagramWaitMs = 500;
CCamPortCounter g_audioPorts(2);

}  // namespace

CPanasonicProAudioReceiver::CPanasonicProAudioReceiver()
    : CCamStreamReceiver(kMaxBlock, kMaxBlock),
      m_fn(nullptr),
      m_context(nullptr),
      m_ModelSeries(PanasonicPro_Series_WV_Old),
      m_uid(0),
      m_CompressType(COMPRESS_MJPEG),
      m_camera(0) {}

CPanasonicProAudioReceiver::~CPanasonicProAudioReceiver() {
  m_SupportThread.Release();
  Stop();
  CloseUdp();
}

int CPanasonicProAudioReceiver::BindClientPort(const std::function<bool(int)>& bind) {
  // Every port tried is taken from the counter, so the next attempt never
  // announces again the port just closed (the camera may still be sending
  // to it).
  return g_audioPorts.Bind(bind);
}

bool CPanasonicProAudioReceiver::OpenUdp() {
  CloseUdp();
  const int sock = NetUdpSocket();
  if (sock < 0) {
    QV_ASSERT_FAILF("PanasonicPro audio: no UDP socket (%d)", NetLastError());
    return false;
  }
  const int port = BindClientPort([sock](int p) { return NetBind(sock, 0, static_cast<uint16_t>(p)); });
  if (port < 0) {
    QV_ASSERT_FAILF("PanasonicPro audio: no free UDP port (%d)", NetLastError());
    NetClose(sock);
    return false;
  }
  m_myPort = port;
  m_udp_sock = sock;
  return true;
}

void CPanasonicProAudioReceiver::CloseUdp() {
  const int sock = m_udp_sock.exchange(-1);
  if (sock >= 0) NetClose(sock);
}

BOOL CPanasonicProAudioReceiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port,
                                         long channel, long bufferSize, long modelSeries, long uid,
                                         eCompressType compType, fnDataCallback fn, void* context) {
  const PANAPRO_LITE_MODEL_PARAM* row = kPanasonicProModels.At(modelIndex);
  if (row != nullptr && channel > 1 &&
      (row->type == PanasonicPro_WJ_NT314 || row->type == PanasonicPro_WJ_GXE500 ||
       row->type == PanasonicPro_WJ_NT304)) {
    return FALSE;
  }
  if (bufferSize <= 0 || !TakeSettings(modelIndex, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_ModelSeries = modelSeries;
  m_uid = static_cast<DWORD>(uid);
  m_CompressType = compType;
  m_fn = fn;
  m_context = context;
  m_bufferSize = m_buffer.Size();
  m_camera = 0;
  if (Rtp()) {
    if (!NetResolveIPv4(m_HostIP, &m_camera) || !OpenUdp()) {
      m_buffer.Free();
      return FALSE;
    }
  }
  if (!Launch()) {
    CloseUdp();
    return FALSE;
  }
  m_SupportThread.RegisterSupportThreadCallBack(SupportThreadCallbackProc, this);
  m_SupportThread.Create();
  return TRUE;
}

QvString CPanasonicProAudioReceiver::Request(const char* what) const {
  const QvString rtpPort =
      Rtp() ? QvString().Format("&my_port=%u", static_cast<unsigned>(m_myPort.load())) : QvString();
  // The camera wants the credentials line even when it is empty.
  return QvString().Format(
      "GET /cgi-bin/audio?connect=%s&protocol=%s&mode=in&UID=%u%s HTTP/1.1\r\nHost: %s:%u\r\nAuthorization: Basic "
      "%s\r\n\r\n",
      what, Rtp() ? "rtp" : "http", static_cast<unsigned>(m_uid), rtpPort.c_str(), m_HostIP,
      static_cast<unsigned>(m_Port), m_Base64Auth);
}

void CPanasonicProAudioReceiver::SendStop() {
  CSocketHelper sock;
  CamExchangeSpec spec;
  spec.host = m_HostIP;
  spec.port = static_cast<DWORD>(m_Port);
  spec.connectMs = static_cast<int>(CamTiming().connectMs);
  spec.recvMs = CamTiming().recvMs;
  spec.headLimit = kLineLimit;
  CamHttpExchange(sock, spec, Request("stop"));
}

void CPanasonicProAudioReceiver::RunStream() {
  bool first = true;
  DWORD lastAttempt = 0;
  for (;;) {
    // At most one attempt per spacing, on the recorder's clock.
    while (!first && GetMsCount() - lastAttempt <= CamTiming().reconnectSpacingMs) {
      if (WaitStop(CamTiming().retryPauseMs)) return;
    }
    if (StopPending()) return;
    first = false;
    lastAttempt = GetMsCount();
    if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) continue;
    try {
      m_socket.SetRecvTimeout(CamTiming().recvMs);
      m_reader.Reset();
      if (NewSeries()) m_socket.SendStr(Request("start"));
      m_reader.ReadUntil("\r\n\r\n", kLineLimit, nullptr);
      for (;;) {
        if (StopPending()) return;
        int length = 0;
        if (!(Rtp() ? RecvAudioDataViaRTP(length) : RecvAudioDataViaHttp(length))) break;
        if (m_fn != nullptr && length > 0) m_fn(m_buffer.Data(), length, TRUE, GetMsCount(), m_context);
      }
    } catch (int) {
      // A failed, closed or silent stream: stop the camera's audio, try again.
    }
    CloseGuarded();
    if (StopPending()) return;
    CloseUdp();
    SendStop();
    // The next attempt announces a new port.
    if (Rtp()) OpenUdp();
  }
}

bool CPanasonicProAudioReceiver::RecvAudioDataViaHttp(int& recvBytes) {
  for (;;) {
    QvString line;
    m_reader.ReadUntil("\r\n", kLineLimit, &line);
    QvString type;
    if (GetOptionAsString(line.c_str(), "Content-Type: ", type) && strstr(type.c_str(), "audio/g.726") != nullptr) {
      break;
    }
  }
  QvString head;
  for (;;) {
    QvString line;
    m_reader.ReadUntil("\r\n", kLineLimit, &line);
    if (line == "\r\n") break;
    head += line;
    if (head.size() >= static_cast<size_t>(kLineLimit)) throw SOCK_ERR_LIMIT;
  }
  int length = 0;
  GetOptionAsInt(head.c_str(), "Content-Length:", length);
  // The part's first byte is not audio.
  BYTE first = 0;
  if (length > 0) m_reader.ReadExact(&first, 1);
  recvBytes = length - 1;
  if (recvBytes < 1 || static_cast<uint32_t>(recvBytes) > kMaxBlock) {
    QV_ASSERT_FAILF("PanasonicPro audio part of %d bytes", length);
    return false;
  }
  if (!EnlargeBuffer(recvBytes)) return false;
  m_bufferSize = m_buffer.Size();
  m_reader.ReadExact(m_buffer.Data(), recvBytes);
  return true;
}

bool CPanasonicProAudioReceiver::RecvAudioDataViaRTP(int& recvBytes) {
  recvBytes = 0;
  const int sock = m_udp_sock.load();
  if (sock < 0 || NetWaitReadable(sock, kDatagramWaitMs) <= 0) return false;
  BYTE datagram[kDatagramSize];
  uint32_t from = 0;
  const int n = NetRecvFrom(sock, datagram, sizeof(datagram), &from, nullptr);
  if (n < 1) return false;
  // Another sender's datagram, or one too short for its header, carries no
  // audio of this camera.
  CamRtpPacket packet;
  if (from != m_camera || !CamRtpParse(datagram, n, &packet)) return true;
  const int payload = packet.payloadLength;
  if (!EnlargeBuffer(payload)) return false;
  m_bufferSize = m_buffer.Size();
  memcpy(m_buffer.Data(), packet.payload, static_cast<size_t>(payload));
  recvBytes = payload;
  return true;
}

void CPanasonicProAudioReceiver::SupportThreadCallbackProc(void* lpParam) {
  auto* self = static_cast<CPanasonicProAudioReceiver*>(lpParam);
  if (self == nullptr || !self->NewSeries()) return;
  // No answer is read; a failed one is skipped, the next comes 30 s later.
  CamSendWithoutAnswer(self->m_HostIP, self->m_Port,
                       QvString().Format("GET /cgi-bin/keep_alive?mode=audio&protocol=%s&UID=%u HTTP/1.1\r\n\r\n",
                                         self->Rtp() ? "rtp" : "http", static_cast<unsigned>(self->m_uid)));
}

BOOL CPanasonicProAudioReceiver::Disconnect() {
  // The keep-alive reads the connection settings: it stops first.
  m_SupportThread.Release();
  const bool started = ThreadExists();
  Stop();
  CloseUdp();
  if (started && m_HostIP[0] != '\0') SendStop();
  CCamStreamReceiver::Disconnect();
  m_bufferSize = 0;
  return TRUE;
}
