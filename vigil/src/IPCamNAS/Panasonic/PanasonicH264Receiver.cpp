#include "IPCamNAS/Panasonic/PanasonicH264Receiver.h"

#include <cstring>
#include <vector>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/Globals.h"
#include "base/NetResolve_linux.h"
#include "base/QvAssert.h"
#include "base/UdpSocket_linux.h"
#include "base/utils_text.h"

namespace {

constexpr int kDatagramSize = 14400;
constexpr int kWaitMs = 500;
constexpr int kHeadLimit = 2048;
constexpr int kRtpHeader = 12;
constexpr BYTE kFuA = 28;

void Append(BYTE* buffer, PanasonicH264Frame& frame, const BYTE* data, int length) {
  memcpy(buffer + frame.length, data, static_cast<size_t>(length));
  frame.length += length;
}

}  // namespace

PanasonicRtpResult PanasonicTakeRtp(BYTE* datagram, int length, BYTE* buffer, int bufferSize,
                                    PanasonicH264Frame& frame) {
  if (datagram == nullptr || length <= kRtpHeader) return PANA_RTP_PART;
  int header = kRtpHeader;
  if ((datagram[0] & 0x10) != 0) {
    if (length < header + 4) return PANA_RTP_PART;
    header += 4 + 4 * ((datagram[header + 2] << 8) | datagram[header + 3]);
  }
  if (header >= length) return PANA_RTP_PART;
  BYTE* payload = datagram + header;
  int payloadLength = length - header;
  const int limit = bufferSize < kPanasonicH264FrameLimit ? bufferSize : kPanasonicH264FrameLimit;
  if (static_cast<long long>(frame.length) + 4 + payloadLength > limit) return PANA_RTP_OVERFLOW;

  bool start = false;
  const int type = payload[0] & 0x1F;
  if (type >= 6 && type <= 9) {
    start = true;
  } else if (type == kFuA) {
    if (payloadLength < 2) return PANA_RTP_PART;
    if ((payload[1] & 0x80) != 0) {
      // The fragment starts a unit: its header is the indicator's F and NRI
      // bits with the original type.
      payload[1] = static_cast<BYTE>((payload[0] & 0xE0) | (payload[1] & 0x1F));
      payload += 1;
      payloadLength -= 1;
      start = true;
    } else {
      payload += 2;
      payloadLength -= 2;
    }
  } else if ((payload[0] & 0xC0) != 0) {
    start = true;
  } else {
    QV_ASSERT_FAILF("Panasonic H.264 unit 0x%02x", payload[0]);
  }
  if (start) {
    static const BYTE kStartCode[4] = {0, 0, 0, 1};
    Append(buffer, frame, kStartCode, 4);
    if ((payload[0] & 0x1F) == 5) ++frame.idrCount;
  }
  Append(buffer, frame, payload, payloadLength);
  return (datagram[1] & 0x80) != 0 ? PANA_RTP_PICTURE : PANA_RTP_PART;
}

CPanasonicH264Receiver::CPanasonicH264Receiver()
    : CCamStreamReceiver(kPanasonicH264FrameLimit, kPanasonicH264FrameLimit),
      m_UID(0),
      m_ModelIsVideoServer(false),
      m_udp_sock(-1),
      m_myPort(0),
      m_iStreamNo(1),
      m_fn(nullptr),
      m_context(nullptr),
      m_fnMD(nullptr),
      m_connID(0) {}

CPanasonicH264Receiver::~CPanasonicH264Receiver() {
  m_SupportThread.Release();
  Stop();
  if (m_udp_sock >= 0) NetClose(m_udp_sock);
}

BOOL CPanasonicH264Receiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port,
                                     long channel, long bufferSize, DWORD uid, fnDataCallback fn, void* context,
                                     fnMotionCallback fnMD, long connID) {
  if (bufferSize <= 0 || !TakeSettings(modelIndex, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_UID = uid;
  m_fn = fn;
  m_context = context;
  m_fnMD = fnMD;
  m_connID = connID;
  m_sCamIdx = m_ModelIsVideoServer ? QvString().Format("&ch=%ld", channel) : QvString();
  if (m_udp_sock >= 0) NetClose(m_udp_sock);
  m_udp_sock = NetUdpSocket();
  if (m_udp_sock < 0) {
    m_buffer.Free();
    return FALSE;
  }
  const int sock = m_udp_sock;
  m_myPort = BindPanasonicH264ClientPort([sock](int p) { return NetBind(sock, 0, static_cast<uint16_t>(p)); });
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

QvString CPanasonicH264Receiver::HostLine() const {
  QvString line = QvString().Format("Host: %s:%u\r\n", m_HostIP, static_cast<unsigned>(m_Port));
  line += AuthLine();
  line += "\r\n";
  return line;
}

void CPanasonicH264Receiver::RunStream() {
  uint32_t camera = 0;
  if (!NetResolveIPv4(m_HostIP, &camera)) return;
  QvString request =
      QvString().Format("GET /cgi-bin/h264?connect=start&protocol=rtp&UID=%u&my_port=%u%s&stream=%d HTTP/1.1\r\n",
                        static_cast<unsigned>(m_UID), static_cast<unsigned>(m_myPort), m_sCamIdx.c_str(),
                        m_iStreamNo);
  request += HostLine();
  try {
    // The answer is not judged: the camera sends or it does not.
    if (!OpenStream(request, "\r\n\r\n", kHeadLimit)) return;
  } catch (int) {
    return;
  }
  CloseGuarded();

  std::vector<BYTE> datagram(kDatagramSize);
  PanasonicH264Frame frame;
  while (!StopPending()) {
    if (NetWaitReadable(m_udp_sock, kWaitMs) <= 0) continue;
    uint32_t from = 0;
    const int n = NetRecvFrom(m_udp_sock, datagram.data(), kDatagramSize, &from, nullptr);
    if (n <= 0 || from != camera) continue;
    const PanasonicRtpResult result = PanasonicTakeRtp(datagram.data(), n, m_buffer.Data(), m_buffer.Size(), frame);
    if (result == PANA_RTP_OVERFLOW) {
      QV_ASSERT_FAILF("Panasonic H.264 picture too long");
      return;
    }
    if (result != PANA_RTP_PICTURE) continue;
    // Pictures before the second IDR unit may lack their parameter sets.
    if (m_fn != nullptr && frame.idrCount >= 2) m_fn(m_buffer.Data(), frame.length, FALSE, GetMsCount(), m_context);
    frame.length = 0;
  }
}

void CPanasonicH264Receiver::SupportThreadCallbackProc(void* lpParam) {
  auto* self = static_cast<CPanasonicH264Receiver*>(lpParam);
  if (self == nullptr) return;
  QvString request = QvString().Format("GET /cgi-bin/keep_alive?mode=%s&protocol=rtp&UID=%u%s HTTP/1.1\r\n",
                                       self->Mode(), static_cast<unsigned>(self->m_UID), self->m_sCamIdx.c_str());
  request += self->HostLine();
  // No answer is read; a failed one is skipped, the next comes 30 s later.
  CamSendWithoutAnswer(self->m_HostIP, self->m_Port, request);
}

BOOL CPanasonicH264Receiver::Disconnect() {
  // The keep-alive reads the camera's address: it stops first.
  m_SupportThread.Release();
  const bool started = ThreadExists();
  Stop();
  if (m_udp_sock >= 0) {
    NetClose(m_udp_sock);
    m_udp_sock = -1;
  }
  if (started && m_HostIP[0] != '\0') {
    QvString request =
        QvString().Format("GET /cgi-bin/%s?connect=stop&protocol=rtp&UID=%u&my_port=%u%s HTTP/1.1\r\n", Mode(),
                          static_cast<unsigned>(m_UID), static_cast<unsigned>(m_myPort), m_sCamIdx.c_str());
    request += HostLine();
    CSocketHelper sock;
    CamExchangeSpec spec;
    spec.host = m_HostIP;
    spec.port = static_cast<DWORD>(m_Port);
    spec.connectMs = static_cast<int>(CamTiming().connectMs);
    spec.recvMs = CamTiming().recvMs;
    spec.headLimit = kHeadLimit;
    CamHttpExchange(sock, spec, request);
  }
  m_HostIP[0] = '\0';
  m_buffer.Free();
  return TRUE;
}
