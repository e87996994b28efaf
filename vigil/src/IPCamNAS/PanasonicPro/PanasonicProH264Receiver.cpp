#include "IPCamNAS/PanasonicPro/PanasonicProH264Receiver.h"

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/UdpSocket_linux.h"

namespace {

constexpr unsigned kReceiveBuffer = 65536;
// The driver's frame buffer (pictures stay a little under it).
constexpr uint32_t kBufferLimit = 0x1E0000;

}  // namespace

CPanasonicProH264Receiver::CPanasonicProH264Receiver()
    : CCamRtpReceiver(kBufferLimit, kReceiveBuffer), m_UID(0), m_ModelSeries(-1), m_ModelIsVideoServer(false) {}

CPanasonicProH264Receiver::~CPanasonicProH264Receiver() { Halt(); }

BOOL CPanasonicProH264Receiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port,
                                        long channel, long bufferSize, DWORD uid, fnDataCallback fn, void* context,
                                        fnMotionCallback fnMD, long connID) {
  if (bufferSize <= 0 || !TakeSettings(modelIndex, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_UID = uid;
  m_vmd.SetSink(fnMD, connID);
  m_sCamIdx = m_ModelIsVideoServer ? QvString().Format("&ch=%ld", channel) : QvString();
  return ConnectRtp(fn, context, [](int sock) {
    return BindPanasonicH264ClientPort([sock](int p) { return NetBind(sock, 0, static_cast<uint16_t>(p)); });
  });
}

QvString CPanasonicProH264Receiver::Request(const char* path, const char* what) const {
  return WithHost(QvString().Format("GET /cgi-bin/%s?connect=%s&protocol=rtp&UID=%u&my_port=%u%s HTTP/1.1\r\n", path,
                                    what, static_cast<unsigned>(m_UID), static_cast<unsigned>(MyPort()),
                                    m_sCamIdx.c_str()));
}

QvString CPanasonicProH264Receiver::KeepAliveRequest() const {
  return WithHost(QvString().Format("GET /cgi-bin/keep_alive?mode=h264&protocol=rtp&UID=%u%s HTTP/1.1\r\n",
                                    static_cast<unsigned>(m_UID), m_sCamIdx.c_str()));
}

bool CPanasonicProH264Receiver::TakeDatagram(BYTE* datagram, int length) {
  CamRtpPacket packet;
  if (!CamRtpParse(datagram, length, &packet)) return true;
  if (packet.extension != nullptr) m_vmd.ProcessVMD(packet.extension, packet.extensionLength);
  const CamRtpResult result = CamRtpTakeH264(packet, m_buffer.Data(), m_buffer.Size(), m_frame);
  if (result == CAM_RTP_OVERFLOW) {
    QV_ASSERT_FAILF("PanasonicPro H.264 picture too long");
    return false;
  }
  if (result != CAM_RTP_PICTURE) return true;
  // Pictures before the second IDR unit may lack their parameter sets.
  if (m_frame.idrCount > 1) Deliver(m_frame.length);
  m_frame.length = 0;
  return true;
}
