/*
 * Asks a camera over HTTP to send MPEG-4 as RTP to a local UDP port and joins the packets into
 * whole pictures for the callback. Connect stores the settings and the motion sink before it
 * starts the base receiver, which uses the request texts built here and hands each datagram to
 * TakeDatagram. The model's row chooses between the WV-NM100 requests and those of the other
 * models. The picture state is reset by BeginStream and after each finished picture.
 */
#include "IPCamNAS/PanasonicPro/PanasonicProMpeg4Receiver.h"

#include <cstring>

#include "base/QvAssert.h"
#include "base/UdpSocket_linux.h"

namespace {

constexpr unsigned kMpeg4ReceiveBuffer = 65536;
// The driver's frame buffer (pictures stay a little under it).
constexpr uint32_t kMpeg4BufferLimit = 0x1E0000;

// The length test covers all four bytes, so Vop and HeaderStart may read p[3] once this has
// returned true.
bool StartCode(const BYTE* p, int length) { return length >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 1; }
// 0xB6 is the MPEG-4 Visual start code of a coded picture (VOP).
bool Vop(const BYTE* p, int length) { return StartCode(p, length) && p[3] == 0xB6; }
// 0x20 to 0x2F start a video object layer and 0xB0 a visual object sequence: the headers a decoder
// needs before its first picture.
bool HeaderStart(const BYTE* p, int length) { return StartCode(p, length) && ((p[3] & 0xF0) == 0x20 || p[3] == 0xB0); }

}  // namespace

CPanasonicProMpeg4Receiver::CPanasonicProMpeg4Receiver()
    : CCamRtpReceiver(kMpeg4BufferLimit, kMpeg4ReceiveBuffer),
      m_UID(0),
      m_ModelSeries(-1),
      m_ModelIsVideoServer(false) {}

// The worker has to stop here, while this class's members and overrides still exist; in the base
// destructor they would already be gone.
CPanasonicProMpeg4Receiver::~CPanasonicProMpeg4Receiver() { Halt(); }

CCamPortCounter& CPanasonicProMpeg4Receiver::Ports() {
  static CCamPortCounter ports(1);
  return ports;
}

bool CPanasonicProMpeg4Receiver::NM100() const { return Row() != nullptr && Row()->type == PanasonicPro_WV_NM100; }

BOOL CPanasonicProMpeg4Receiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port,
                                         long channel, long bufferSize, DWORD uid, fnDataCallback fn, void* context,
                                         fnMotionCallback fnMD, long connID) {
  // Nothing below runs unless the settings were taken, so a refused call leaves the UID, the
  // motion sink and the channel suffix as they were.
  if (bufferSize <= 0 || !TakeSettings(modelIndex, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_UID = uid;
  m_vmd.SetSink(fnMD, connID);
  // Only a video server's requests name a channel: channel 2 gives "&ch=2". The suffix must be
  // ready before ConnectRtp, since the requests read it.
  m_sCamIdx = m_ModelIsVideoServer ? QvString().Format("&ch=%ld", channel) : QvString();
  return ConnectRtp(fn, context, [](int sock) {
    return Ports().Bind([sock](int p) { return NetBind(sock, 0, static_cast<uint16_t>(p)); });
  });
}

QvString CPanasonicProMpeg4Receiver::StartRequest() const {
  if (NM100()) {
    return WithAuth(QvString().Format("GET /cgi-bin/mpeg4_conn?my_port=%d&connect=PLAY HTTP/1.1\r\n", MyPort()));
  }
  return WithHost(QvString().Format("GET /cgi-bin/mpeg4?connect=start&protocol=rtp&UID=%u&my_port=%u%s HTTP/1.1\r\n",
                                    static_cast<unsigned>(m_UID), static_cast<unsigned>(MyPort()), m_sCamIdx.c_str()));
}

QvString CPanasonicProMpeg4Receiver::StopRequest() const {
  if (NM100()) {
    return WithAuth(QvString().Format("GET /cgi-bin/mpeg4_conn?my_port=%d&connect=STOP HTTP/1.1\r\n", MyPort()));
  }
  return WithHost(QvString().Format("GET /cgi-bin/mpeg4?connect=stop&protocol=rtp&UID=%u&my_port=%u%s HTTP/1.1\r\n",
                                    static_cast<unsigned>(m_UID), static_cast<unsigned>(MyPort()), m_sCamIdx.c_str()));
}

QvString CPanasonicProMpeg4Receiver::KeepAliveRequest() const {
  const PANAPRO_LITE_MODEL_PARAM* row = Row();
  if (row == nullptr) return QvString();
  if (row->series == PanasonicPro_Series_WV_New || row->series == PanasonicPro_Series_WV_NewEx) {
    return WithHost(QvString().Format("GET /cgi-bin/keep_alive?mode=mpeg4&protocol=rtp&UID=%u%s HTTP/1.1\r\n",
                                      static_cast<unsigned>(m_UID), m_sCamIdx.c_str()));
  }
  if (row->series == PanasonicPro_Series_WV_Old && row->type == PanasonicPro_WV_NM100) {
    return WithAuth(QvString().Format("GET /cgi-bin/keep_alive?Port=%u HTTP/1.1\r\n", static_cast<unsigned>(MyPort())));
  }
  // An empty text means no keep-alive; among the listed models this is the case for WV-NP472 and
  // WV-NS324.
  return QvString();
}

void CPanasonicProMpeg4Receiver::BeginStream() {
  m_frameSize = 0;
  m_headerCount = 0;
  m_ok = true;
}

bool CPanasonicProMpeg4Receiver::TakeDatagram(BYTE* datagram, int length) {
  CamRtpPacket packet;
  // A datagram that is not valid RTP is skipped, and the picture so far is kept.
  if (!CamRtpParse(datagram, length, &packet)) return true;
  if (packet.extension != nullptr) m_vmd.ProcessVMD(packet.extension, packet.extensionLength);
  const BYTE* payload = packet.payload;
  const int payloadLength = packet.payloadLength;
  // A packet that starts the next picture ends one whose marker was lost.
  if (m_frameSize > 0 && payloadLength > 18 &&
      (Vop(payload, payloadLength) || (HeaderStart(payload, payloadLength) && Vop(payload + 14, payloadLength - 14)))) {
    // The test above also looks for a VOP behind 14 bytes of headers, and its minimum of more than
    // 18 bytes keeps the four bytes read at offset 14 inside the payload.
    Deliver(m_frameSize);
    m_frameSize = 0;
    m_ok = true;
  }
  const int limit = m_buffer.Size() < kCamRtpFrameLimit ? m_buffer.Size() : kCamRtpFrameLimit;
  // The sum is made in 64 bits so that it cannot overflow before the comparison. The check must
  // stay ahead of the memcpy, which has no bound of its own.
  if (static_cast<long long>(m_frameSize) + payloadLength > limit) {
    QV_ASSERT_FAILF("PanasonicPro MPEG-4 picture too long");
    return false;
  }
  BYTE* buffer = m_buffer.Data();
  memcpy(buffer + m_frameSize, payload, static_cast<size_t>(payloadLength));
  m_frameSize += payloadLength;
  if (!packet.marker) return true;
  if (HeaderStart(buffer, m_frameSize)) {
    ++m_headerCount;
  } else if (!Vop(buffer, m_frameSize)) {
    m_ok = false;  // its first packet was lost
  }
  // The first header picture may follow a cut stream: pictures go on from
  // the second.
  if (m_headerCount > 1 && m_ok) Deliver(m_frameSize);
  memset(buffer, 0, static_cast<size_t>(m_buffer.Size() < 4 ? m_buffer.Size() : 4));
  m_frameSize = 0;
  m_ok = true;
  return true;
}
