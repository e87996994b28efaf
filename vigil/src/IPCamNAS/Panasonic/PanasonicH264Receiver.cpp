#include "IPCamNAS/Panasonic/PanasonicH264Receiver.h"

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/UdpSocket_linux.h"

CPanasonicH264Receiver::CPanasonicH264Receiver()
    : CCamRtpReceiver(kCamRtpFrameLimit, 0),
      m_UID(0),
      m_ModelIsVideoServer(false),
      m_iStreamNo(1),
      m_fnMD(nullptr),
      m_connID(0) {}

CPanasonicH264Receiver::~CPanasonicH264Receiver() { Halt(); }

BOOL CPanasonicH264Receiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port,
                                     long channel, long bufferSize, DWORD uid, fnDataCallback fn, void* context,
                                     fnMotionCallback fnMD, long connID) {
  if (bufferSize <= 0 || !TakeSettings(modelIndex, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_UID = uid;
  m_fnMD = fnMD;
  m_connID = connID;
  m_sCamIdx = m_ModelIsVideoServer ? QvString().Format("&ch=%ld", channel) : QvString();
  return ConnectRtp(fn, context, [](int sock) {
    return BindPanasonicH264ClientPort([sock](int p) { return NetBind(sock, 0, static_cast<uint16_t>(p)); });
  });
}

QvString CPanasonicH264Receiver::StartRequest() const {
  return WithHost(
      QvString().Format("GET /cgi-bin/h264?connect=start&protocol=rtp&UID=%u&my_port=%u%s&stream=%d HTTP/1.1\r\n",
                        static_cast<unsigned>(m_UID), static_cast<unsigned>(MyPort()), m_sCamIdx.c_str(), m_iStreamNo));
}

QvString CPanasonicH264Receiver::StopRequest() const {
  return WithHost(QvString().Format("GET /cgi-bin/%s?connect=stop&protocol=rtp&UID=%u&my_port=%u%s HTTP/1.1\r\n",
                                    Mode(), static_cast<unsigned>(m_UID), static_cast<unsigned>(MyPort()),
                                    m_sCamIdx.c_str()));
}

QvString CPanasonicH264Receiver::KeepAliveRequest() const {
  return WithHost(QvString().Format("GET /cgi-bin/keep_alive?mode=%s&protocol=rtp&UID=%u%s HTTP/1.1\r\n", Mode(),
                                    static_cast<unsigned>(m_UID), m_sCamIdx.c_str()));
}

bool CPanasonicH264Receiver::TakeDatagram(BYTE* datagram, int length) {
  const CamRtpResult result = CamRtpTakeH264Datagram(datagram, length, m_buffer.Data(), m_buffer.Size(), m_frame);
  if (result == CAM_RTP_OVERFLOW) {
    QV_ASSERT_FAILF("Panasonic H.264 picture too long");
    return false;
  }
  if (result != CAM_RTP_PICTURE) return true;
  // Pictures before the second IDR unit may lack their parameter sets.
  if (m_frame.idrCount >= 2) Deliver(m_frame.length);
  m_frame.length = 0;
  return true;
}
