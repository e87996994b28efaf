#include "IPCamNAS/UDP/UDPMDReceiver.h"

#include "IPCamNAS/CamKit/CamTiming.h"

namespace {

constexpr int kLineLimit = 4096;
constexpr size_t kMinLine = 4;  // six bytes with the CR LF
constexpr size_t kPacketExtra = 32;
constexpr size_t kKindAt = 4;
constexpr size_t kSizeAt = 40;
constexpr size_t kBitsAt = 64;

bool HasMark(const std::string& b) {
  return b.size() > 5 && static_cast<BYTE>(b[4]) == 0xA9 && static_cast<BYTE>(b[5]) == 0xCA;
}

}  // namespace

bool CUDPMetadataParser::IsValidLen(int size, int maxWidth, int maxHeight) {
  return size > 0 && size <= (maxWidth / 16) * (maxHeight / 16) / 8 + 4;
}

bool CUDPMetadataParser::AddLine(const std::string& line, BOOL previous, BOOL* motion) {
  if (line.size() < kMinLine) return false;
  // After a drop only a line that starts a frame starts the buffer again.
  if (m_dropping && !HasMark(line)) return false;
  m_dropping = false;
  m_buffer += line;
  if (m_buffer.size() > kBufferLimit) {
    Reset();
    m_dropping = true;
    return false;
  }
  if (!HasMark(m_buffer)) return false;
  const size_t n = static_cast<BYTE>(m_buffer[0]);
  if (m_buffer.size() < n + 14) return false;
  const size_t l = static_cast<BYTE>(m_buffer[n + 12]) | static_cast<size_t>(static_cast<BYTE>(m_buffer[n + 13])) << 8;
  // The camera's frames sometimes lack two bytes ahead of the bits.
  if (!m_repaired && m_buffer[n] != 0x20 && n >= 2 && m_buffer[n - 2] == 0x20 && m_buffer.size() >= 62) {
    m_buffer.insert(62, "00");
    m_repaired = true;
  }
  if (l == 0 || m_buffer.size() <= l + 96 || m_buffer.size() < n + l + kPacketExtra) return false;
  const std::string packet = m_buffer.substr(n, l + kPacketExtra);
  m_buffer.erase(0, n + l + kPacketExtra);
  m_repaired = false;
  if (packet.size() <= kSizeAt || packet[kKindAt] != 'D') return false;
  const int s = static_cast<BYTE>(packet[kSizeAt]);
  if (!IsValidLen(s, m_maxWidth, m_maxHeight) || static_cast<size_t>(s) >= l) return false;
  *motion = previous;
  bool any = false, examined = false;
  for (size_t i = kBitsAt; i < kBitsAt + static_cast<size_t>(s > 4 ? s - 4 : 0) && i < packet.size(); ++i) {
    examined = true;
    if (packet[i] != 0) any = true;
  }
  if (examined) *motion = any ? TRUE : FALSE;
  return true;
}

CUDPMDReceiver::CUDPMDReceiver() : CCamStreamReceiver(0) {}

CUDPMDReceiver::~CUDPMDReceiver() { Disconnect(); }

BOOL CUDPMDReceiver::Connect(const char* hostIP, long port, long channel, fnMotionCallback fn, long ID, int width,
                             int height) {
  if (!TakeSettings(-1, hostIP, "", port, channel, 0)) return FALSE;
  m_fn = fn;
  m_ID = ID;
  m_MaxWidth = width;
  m_MaxHeight = height;
  return Launch();
}

QvString CUDPMDReceiver::MetaRequest(const char* host) {
  return QvString().Format(
      "POST /nvc-cgi/viewer/avstream.cgi HTTP/1.1\r\nUser-Agent: CLIENT_NVC\r\nHost: %s\r\nContent-Length: 29\r\n"
      "Cache-Control: no-cache\r\n\r\nstreamno=first&streamreq=metaHTTP/1.1\r\n\r\n",
      host);
}

void CUDPMDReceiver::ReadSession() {
  CUDPMetadataParser parser(m_MaxWidth, m_MaxHeight);
  m_socket.SetRecvTimeout(CamTiming().eventWaitMs);
  while (!StopPending()) {
    QvString line;
    try {
      m_reader.ReadUntil("\r\n", kLineLimit, &line);
    } catch (int e) {
      // A quiet camera is waited for; anything else ends the session.
      if (e == SOCK_ERR_TIMEOUT) continue;
      throw;
    }
    std::string text(line.data(), line.size() - 2);
    BOOL motion = m_bLastMotionStatus;
    if (!parser.AddLine(text, m_bLastMotionStatus, &motion)) continue;
    if (m_fn != nullptr && motion != m_bLastMotionStatus && !StopPending()) {
      m_bLastMotionStatus = motion;
      m_fn(m_ID, motion);
    }
  }
}

void CUDPMDReceiver::RunStream() { RunReconnecting(MetaRequest(m_HostIP), CamTiming().retryPauseMs); }
