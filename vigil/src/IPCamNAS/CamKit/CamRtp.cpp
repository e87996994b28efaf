#include "IPCamNAS/CamKit/CamRtp.h"

#include <cstring>

#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

constexpr int kRtpHeader = 12;
constexpr BYTE kFuA = 28;
constexpr int kFirstPort = 10000;
constexpr int kLastPort = 65535;

void Append(BYTE* buffer, CamH264Frame& frame, const BYTE* data, int length) {
  memcpy(buffer + frame.length, data, static_cast<size_t>(length));
  frame.length += length;
}

}  // namespace

bool CamRtpParse(BYTE* datagram, int length, CamRtpPacket* packet) {
  if (datagram == nullptr || packet == nullptr || length <= kRtpHeader) return false;
  int header = kRtpHeader;
  packet->extension = nullptr;
  packet->extensionLength = 0;
  if ((datagram[0] & 0x10) != 0) {
    if (length < header + 4) return false;
    const int words = (datagram[header + 2] << 8) | datagram[header + 3];
    header += 4 + 4 * words;
    if (header >= length) return false;
    packet->extension = datagram + kRtpHeader + 4;
    packet->extensionLength = 4 * words;
  }
  packet->payload = datagram + header;
  packet->payloadLength = length - header;
  packet->marker = (datagram[1] & 0x80) != 0;
  return true;
}

CamRtpResult CamRtpTakeH264(CamRtpPacket& packet, BYTE* buffer, int bufferSize, CamH264Frame& frame) {
  BYTE* payload = packet.payload;
  int payloadLength = packet.payloadLength;
  if (payload == nullptr || payloadLength < 1) return CAM_RTP_PART;
  const int limit = bufferSize < kCamRtpFrameLimit ? bufferSize : kCamRtpFrameLimit;
  if (static_cast<long long>(frame.length) + 4 + payloadLength > limit) return CAM_RTP_OVERFLOW;

  bool start = false;
  const int type = payload[0] & 0x1F;
  if (type >= 6 && type <= 9) {
    start = true;
  } else if (type == kFuA) {
    if (payloadLength < 2) return CAM_RTP_PART;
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
    QV_ASSERT_FAILF("H.264 unit 0x%02x over RTP", payload[0]);
  }
  if (start) {
    static const BYTE kStartCode[4] = {0, 0, 0, 1};
    Append(buffer, frame, kStartCode, 4);
    if ((payload[0] & 0x1F) == 5) ++frame.idrCount;
  }
  Append(buffer, frame, payload, payloadLength);
  return packet.marker ? CAM_RTP_PICTURE : CAM_RTP_PART;
}

CamRtpResult CamRtpTakeH264Datagram(BYTE* datagram, int length, BYTE* buffer, int bufferSize, CamH264Frame& frame) {
  CamRtpPacket packet;
  if (!CamRtpParse(datagram, length, &packet)) return CAM_RTP_PART;
  return CamRtpTakeH264(packet, buffer, bufferSize, frame);
}

int CCamPortCounter::Bind(const std::function<bool(int)>& bind) {
  CQvAutoLock lock(&m_lock);
  if (m_next == 0) m_next = static_cast<int>(GetMsCount() & 0xFFF) + kFirstPort;
  for (int tries = 0; tries < (kLastPort - kFirstPort) / m_step + 1; ++tries) {
    const int port = m_next;
    m_next += m_step;
    if (m_next > kLastPort) m_next = kFirstPort;
    if (bind(port)) return port;
  }
  return -1;
}

int CCamPortCounter::Next() {
  CQvAutoLock lock(&m_lock);
  return m_next;
}

void CCamPortCounter::SetNext(int port) {
  CQvAutoLock lock(&m_lock);
  m_next = port;
}
