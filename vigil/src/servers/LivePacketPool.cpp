// STAND-IN: see LivePacketPool.h.
#include "servers/LivePacketPool.h"

#include <algorithm>
#include <cstring>

#include "base/QvAssert.h"
#include "core/ZyloHeader.h"

CLivePacketPool::CLivePacketPool() : m_probe(nullptr), m_probeContext(nullptr) {
  memset(m_header, 0, sizeof(m_header));
  memset(m_headerLength, 0, sizeof(m_headerLength));
  memset(m_sequence, 0, sizeof(m_sequence));
  memset(m_videoTime, 0, sizeof(m_videoTime));
}

CLivePacketPool::~CLivePacketPool() = default;

void CLivePacketPool::PutHeader(int camera, BYTE* header, int length) {
  if (!IsCameraChannel(camera)) {
    QV_ASSERT_FAILF("camera %d", camera);
    return;
  }
  CQvAutoLock lock(&m_cs);
  if (m_probe) m_probe(camera, m_probeContext);
  if (header && length > 0) {
    const int n = std::min(length, kHeaderSlot);
    memcpy(m_header[camera], header, n);
    m_headerLength[camera] = n;
  } else {
    m_headerLength[camera] = 0;
  }
}

void CLivePacketPool::ClearPacketQueue(int ch) {
  if (!IsCameraChannel(ch)) {
    QV_ASSERT_FAILF("channel %d", ch);
    return;
  }
  CQvAutoLock lock(&m_cs);
  m_queue[ch].clear();
}

void CLivePacketPool::PutPacket(int camera, BYTE* header, int headerLength, BYTE* payload, int payloadLength,
                                BOOL isAudio, _RecordingStatus status) {
  if (!IsCameraChannel(camera)) {
    QV_ASSERT_FAILF("camera %d", camera);
    return;
  }
  ZyloPacketHeader h = {};
  if (header && headerLength >= static_cast<int>(sizeof(h))) memcpy(&h, header, sizeof(h));
  CQvAutoLock lock(&m_cs);
  if (m_probe) m_probe(camera, m_probeContext);
  CLivePacket packet;
  packet.sequence = ++m_sequence[camera];
  packet.type = h.packet_type;
  packet.isAudio = isAudio;
  packet.sync = isAudio || IsIFramePacketType(h.packet_type);
  packet.status = status;
  packet.time = m_videoTime[camera] + h.time_stamp;
  if (!isAudio) m_videoTime[camera] = packet.time;
  if (header && headerLength > 0) packet.bytes.assign(header, header + headerLength);
  if (payload && payloadLength > 0) packet.bytes.insert(packet.bytes.end(), payload, payload + payloadLength);
  std::deque<CLivePacket>& queue = m_queue[camera];
  if (IsIFramePacketType(h.packet_type)) {
    while (queue.size() > kKeepBeforeIFrame) queue.pop_front();
  }
  if (queue.size() >= kMaxQueue) queue.pop_front();
  queue.push_back(std::move(packet));
}

std::vector<BYTE> CLivePacketPool::GetHeader(int camera) {
  if (!IsCameraChannel(camera)) return {};
  CQvAutoLock lock(&m_cs);
  return std::vector<BYTE>(m_header[camera], m_header[camera] + m_headerLength[camera]);
}

std::vector<CLivePacket> CLivePacketPool::GetPackets(int camera) {
  if (!IsCameraChannel(camera)) return {};
  CQvAutoLock lock(&m_cs);
  return std::vector<CLivePacket>(m_queue[camera].begin(), m_queue[camera].end());
}

DWORD CLivePacketPool::PutCount(int camera) {
  if (!IsCameraChannel(camera)) return 0;
  CQvAutoLock lock(&m_cs);
  return m_sequence[camera];
}

void CLivePacketPool::SetPutProbe(PutProbe probe, void* context) {
  CQvAutoLock lock(&m_cs);
  m_probe = probe;
  m_probeContext = context;
}
