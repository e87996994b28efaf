#include "IPCamNAS/ACTi/XADP.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Error codes of the connections (kept, not read).
constexpr int kStreamNotConnected = 201;
constexpr int kStreamConnectFailed = 202;
constexpr int kStreamLoginRefused = 203;
constexpr int kStreamWrongState = 204;
constexpr int kControlReceiveError = 300;
constexpr int kControlNotConnected = 301;
constexpr int kControlRefused = 302;
constexpr int kControlWrongState = 304;

const BYTE kStartCode[4] = {0x00, 0x00, 0x01, 0xB2};

template <size_t N>
void CopyText(char (&dst)[N], const char* src) {
  snprintf(dst, N, "%s", src);
}

}  // namespace

void CVideoStreaming_2_0::SetConfig(const VIDEO_2_0_VIDEO_STREAMING_CONNECTION_CONFIG* config) {
  if (config != nullptr) m_ConnectionConfig = *config;
}

BOOL CVideoStreaming_2_0::Connect() {
  const auto& c = m_ConnectionConfig;
  if (!m_VideoStreamingTCPConnection.Connect(c.IP, static_cast<DWORD>(c.VideoStreamingPort),
                                             static_cast<DWORD>(c.ConnectTimeOut))) {
    m_LastErrorCode = kStreamConnectFailed;
    return FALSE;
  }
  m_ConnectionStatus = kConnected;
  m_LastErrorCode = 0;
  return TRUE;
}

int CVideoStreaming_2_0::CheckIDPassword() {
  const auto& c = m_ConnectionConfig;
  std::string login(kACTiLoginSize, '\0');
  memcpy(&login[0], c.UserID, strnlen(c.UserID, 32));
  login[60] = static_cast<char>(c.StreamID & 0xFF);
  login[61] = static_cast<char>((c.StreamID >> 8) & 0xFF);
  login[62] = static_cast<char>(c.EncryptionType & 0xFF);
  login[63] = static_cast<char>((c.EncryptionType >> 8) & 0xFF);
  memcpy(&login[64], c.Password, strnlen(c.Password, 64));
  BYTE reply[kACTiLoginSize];
  if (!m_VideoStreamingTCPConnection.SendData(login.data(), kACTiLoginSize) ||
      m_VideoStreamingTCPConnection.RecvData(reply, kACTiLoginSize) != kACTiLoginSize || reply[0] != 0) {
    return 0;
  }
  return static_cast<int>(ACTiU32(reply, 4));
}

BOOL CVideoStreaming_2_0::StartVideoStreaming(int& sessionId) {
  if (m_ConnectionStatus != kConnected) {
    m_LastErrorCode = m_ConnectionStatus > kClosed ? kStreamWrongState : kStreamNotConnected;
    return FALSE;
  }
  const int session = CheckIDPassword();
  if (session == 0) {
    m_ConnectionStatus = kRefused;
    m_LastErrorCode = kStreamLoginRefused;
    return FALSE;
  }
  sessionId = session;
  m_ConnectionStatus = kStreaming;
  m_LastErrorCode = 0;
  return TRUE;
}

void CVideoStreaming_2_0::Lose() {
  m_ConnectionStatus = kClosed;
  m_VideoStreamingTCPConnection.Shutdown();
}

int CVideoStreaming_2_0::GetOneFrame(BYTE* buffer, int size) {
  if (m_ConnectionStatus == kClosed || buffer == nullptr || size < kACTiRecordHeader) return -1;
  if (m_VideoStreamingTCPConnection.RecvData(buffer, kACTiRecordHeader) != kACTiRecordHeader) {
    Lose();
    return -1;
  }
  // A wrong start: the next read takes the next 12 bytes as a header.
  if (memcmp(buffer, kStartCode, 4) != 0) return -1;
  const DWORD length = ACTiU32(buffer, 8);
  if (length > static_cast<DWORD>(size - kACTiRecordHeader)) {
    Lose();
    return -1;
  }
  if (length > 0 && m_VideoStreamingTCPConnection.RecvData(buffer + kACTiRecordHeader, static_cast<int>(length)) !=
                        static_cast<int>(length)) {
    Lose();
    return -1;
  }
  return kACTiRecordHeader + static_cast<int>(length);
}

BOOL CVideoStreaming_2_0::SendCommamd(DWORD command, const void* data, DWORD length) {
  std::string block;
  if (!ACTiCommandBlock(command, data, length, &block)) return FALSE;
  return m_VideoStreamingTCPConnection.SendData(block.data(), static_cast<int>(block.size()));
}

void CVideoStreaming_2_0::Disconnect() {
  m_VideoStreamingTCPConnection.Disconnect();
  m_ConnectionStatus = kClosed;
}

void CVideoControl_2_0::SetConfig(const VIDEO_2_0_VIDEO_CONTROL_CONNECTION_CONFIG* config) {
  if (config != nullptr) m_ConnectionConfig = *config;
}

BOOL CVideoControl_2_0::Connect() {
  const auto& c = m_ConnectionConfig;
  if (!m_VideoControlTCPConnection.Connect(c.IP, static_cast<DWORD>(c.VideoControlPort),
                                           static_cast<DWORD>(c.ConnectTimeOut))) {
    m_LastErrorCode = kControlRefused;
    return FALSE;
  }
  m_ConnectionStatus = kConnected;
  m_LastErrorCode = 0;
  return TRUE;
}

int CVideoControl_2_0::CheckIDPassword() {
  const std::string login = ACTiControlLogin(m_ConnectionConfig.UserID, m_ConnectionConfig.Password);
  if (!m_VideoControlTCPConnection.SendData(login.data(), kACTiLoginSize)) return -1;
  BYTE reply[kACTiLoginSize];
  if (m_VideoControlTCPConnection.RecvData(reply, kACTiLoginSize) != kACTiLoginSize) return -1;
  return ACTiU32(reply, 0) == 0 ? 1 : 0;
}

BOOL CVideoControl_2_0::StartVideoControl() {
  if (m_ConnectionStatus != kConnected) {
    m_LastErrorCode = m_ConnectionStatus > kClosed ? kControlWrongState : kControlNotConnected;
    return FALSE;
  }
  const int login = CheckIDPassword();
  if (login == 1) {
    m_ConnectionStatus = kLoggedIn;
    m_bDoControl = true;
    m_LastErrorCode = 0;
    return TRUE;
  }
  if (login == 0) {
    m_ConnectionStatus = kRefused;
    m_LastErrorCode = kControlRefused;
  } else {
    m_LastErrorCode = kControlReceiveError;
  }
  return FALSE;
}

BOOL CVideoControl_2_0::SendCommamd(DWORD command, const void* data, DWORD length) {
  std::string block;
  if (!ACTiCommandBlock(command, data, length, &block)) return FALSE;
  return m_VideoControlTCPConnection.SendData(block.data(), static_cast<int>(block.size()));
}

void CVideoControl_2_0::Disconnect() {
  m_VideoControlTCPConnection.Disconnect();
  m_ConnectionStatus = kClosed;
}

XADP::XADP() : m_SessionID(0) {
  m_MediaConfig.ChannelNumber = 0;
  m_MediaConfig.HTTPPort = 80;
  m_MediaConfig.ControlPort = 6001;
  m_MediaConfig.StreamingPort = 6002;
}

void XADP::SetMediaConfig(const MEDIA_CONNECTION_CONFIG* config) {
  if (config == nullptr) return;
  m_MediaConfig = *config;
  const MEDIA_CONNECTION_CONFIG& m = m_MediaConfig;
  m_VSConfig = VIDEO_2_0_VIDEO_STREAMING_CONNECTION_CONFIG{};
  CopyText(m_VSConfig.IP, m.UniCastIP);
  CopyText(m_VSConfig.UserID, m.UserID);
  CopyText(m_VSConfig.Password, m.Password);
  m_VSConfig.VideoStreamingPort = m.StreamingPort;
  m_VSConfig.ConnectTimeOut = m.ConnectTimeOut;
  m_VSConfig.AliveTimeout = 15000;
  m_VSConfig.StreamID = m.TCPVideoStreamID;
  m_VSConfig.EncryptionType = m.EncryptionType;
  m_VCConfig = VIDEO_2_0_VIDEO_CONTROL_CONNECTION_CONFIG{};
  CopyText(m_VCConfig.IP, m.UniCastIP);
  CopyText(m_VCConfig.UserID, m.UserID);
  CopyText(m_VCConfig.Password, m.Password);
  m_VCConfig.VideoControlPort = m.ControlPort;
  m_VCConfig.ConnectTimeOut = m.ConnectTimeOut;
  m_VCConfig.StreamID = m.TCPVideoStreamID;
  m_VCConfig.EncryptionType = m.EncryptionType;
}

BOOL XADP::Connect() {
  switch (m_MediaConfig.ContactType) {
    case 4: {
      m_ControlPort.SetConfig(&m_VCConfig);
      const BOOL connected = m_ControlPort.Connect();
      if (connected) m_ControlPort.StartVideoControl();
      return connected;
    }
    case 5:
      m_ControlPort.SetConfig(&m_VCConfig);
      m_StreamingPort.SetConfig(&m_VSConfig);
      if (!m_ControlPort.Connect()) return FALSE;
      m_ControlPort.StartVideoControl();
      return m_StreamingPort.Connect();
    case 1: m_StreamingPort.SetConfig(&m_VSConfig); return m_StreamingPort.Connect();
    default: return FALSE;
  }
}

BOOL XADP::StartStreaming() {
  if (m_MediaConfig.ContactType == 4) return TRUE;
  return m_StreamingPort.StartVideoStreaming(m_SessionID);
}

void XADP::StopStreaming() {
  m_ControlPort.StopVideoControl();
  if (m_MediaConfig.ContactType != 4) m_StreamingPort.StopVideoStreaming();
}

void XADP::Disconnect() {
  m_ControlPort.Disconnect();
  m_StreamingPort.Disconnect();
}

int XADP::GetNextFrame(int& dataType, BYTE* buffer, int size) {
  const int length = m_StreamingPort.GetOneFrame(buffer, size);
  if (length > 0) dataType = buffer[4];
  return length;
}

int XADP::GetNextIFrame(BYTE* buffer, int size) {
  for (;;) {
    const int length = m_StreamingPort.GetOneFrame(buffer, size);
    if (length < 0 && m_StreamingPort.Status() == CVideoStreaming_2_0::kClosed) return length;
    if (length > 80 && buffer[75] == 0x00 && buffer[76] == 0x00 && buffer[77] == 0x01 && buffer[78] == 0xB3) {
      return length;
    }
  }
}
