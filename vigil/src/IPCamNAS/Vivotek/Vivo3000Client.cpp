#include "IPCamNAS/Vivotek/Vivo3000Client.h"

#include <cstring>
#include <memory>
#include <string>

#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

// The number after pattern, up to the next backslash: digits only and at
// most max; -1 otherwise.
long long NumberAfter(const std::string& page, const char* pattern, long long max) {
  size_t at = page.find(pattern);
  if (at == std::string::npos) return -1;
  at += strlen(pattern);
  size_t end = page.find('\\', at);
  if (end == std::string::npos || end == at || end - at > 10) return -1;
  long long v = 0;
  for (size_t i = at; i < end; ++i) {
    if (page[i] < '0' || page[i] > '9') return -1;
    v = v * 10 + (page[i] - '0');
  }
  return v <= max ? v : -1;
}

}  // namespace

CVivo3000Client::CVivo3000Client()
    : m_DataFunc(nullptr),
      m_DataContext(nullptr),
      m_IOFunc(nullptr),
      m_IOContext(nullptr),
      m_Port(80),
      m_Protocol(0),
      m_RemotePort(0),
      m_RemoteID(0),
      m_AudioPort(0),
      m_VideoPort(0),
      m_fHttpOnly(FALSE),
      m_fEnhanceAudio(FALSE),
      m_CtrlChannel(nullptr),
      m_AudioStream(nullptr),
      m_VideoStream(nullptr),
      m_forceI(FALSE) {
  m_HostIP[0] = m_UserName[0] = m_Password[0] = m_Base64Auth[0] = '\0';
  memset(m_ID, 0, sizeof(m_ID));
}

CVivo3000Client::~CVivo3000Client() { Disconnect(); }

void CVivo3000Client::RegisterDataCallBack(fn3000Client_DataCallback fn, LPVOID lpParam) {
  m_DataFunc = fn;
  m_DataContext = lpParam;
}

void CVivo3000Client::RegisterIOCallBack(fn3000Client_IOCallback fn, LPVOID lpParam) {
  m_IOFunc = fn;
  m_IOContext = lpParam;
}

void CVivo3000Client::Message(BYTE code, BYTE arg, BYTE* out) const {
  memset(out, 0, 10);
  out[0] = code;
  memcpy(out + 1, m_ID, 4);
  out[5] = arg;
}

void CVivo3000Client::CloseAll() {
  for (CSocketHelper** s : {&m_CtrlChannel, &m_AudioStream, &m_VideoStream}) {
    if (*s == nullptr) continue;
    (*s)->Close();
    delete *s;
    *s = nullptr;
  }
}

BOOL CVivo3000Client::ReadHomePage() {
  CSocketHelper page(false);
  page.SetRecvTimeout(CamTiming().recvMs);
  page.Open(m_HostIP, static_cast<int>(m_Port), CamTiming().connectMs);
  if (!page.IsOk()) return FALSE;
  QvString text, request;
  CCamExchangeDeadline deadline(page, CamTiming().recvMs);
  request.Format(
      "GET /main.html HTTP/1.1\r\nAccept-Encoding: gzip, deflate\r\nHost: %s\r\nConnection: Keep-Alive\r\n"
      "Cache-Control: no-cache\r\nAuthorization: Basic %s\r\n\r\n",
      m_HostIP, m_Base64Auth);
  try {
    page.SendStr(request);
    page.ReadUntilClose(text, 8192);
  } catch (int) {
    // What was read is kept.
  }
  page.Close();
  std::string s = text;
  // Some cameras put a separator line into the page; it is cut out.
  const std::string close = "Connection: close\r\n";
  size_t a = s.find(close), b = s.find("<html>");
  if (a != std::string::npos && b != std::string::npos && b > a + close.size()) {
    std::string separator = s.substr(a + close.size(), b - a - close.size());
    for (size_t at; (at = s.find(separator)) != std::string::npos;) s.erase(at, separator.size());
  }
  long long port = NumberAfter(s, "\\\"RemotePort\\\" VALUE=\\\"", 65535);
  long long id = NumberAfter(s, "\\\"RemoteID\\\" VALUE=\\\"", 0xFFFFFFFFLL);
  if (port < 1 || id < 0) return FALSE;
  m_RemotePort = static_cast<int>(port);
  m_RemoteID = static_cast<int>(static_cast<unsigned>(id));
  for (int i = 0; i < 4; ++i) m_ID[i] = static_cast<BYTE>(static_cast<unsigned long long>(id) >> (8 * i));
  return TRUE;
}

BOOL CVivo3000Client::OpenSession() {
  m_CtrlChannel->SetRecvTimeout(CamTiming().recvMs);
  m_CtrlChannel->Open(m_HostIP, m_RemotePort, CamTiming().connectMs);
  if (!m_CtrlChannel->IsOk()) return FALSE;
  BYTE msg[10], reply[10];
  try {
    Message(0x01, m_Protocol == 1 ? 'Q' : 'P', msg);
    msg[8] = 0x11;
    m_CtrlChannel->Send(msg, 10);
    {
      CCamExchangeDeadline deadline(*m_CtrlChannel, CamTiming().recvMs);
      m_CtrlChannel->Recv(reply, 10);
    }
    if (reply[0] != 0x02) return FALSE;
    m_AudioPort = reply[5] | reply[6] << 8;
    m_VideoPort = reply[7] | reply[8] << 8;
    m_fHttpOnly = (reply[9] & 0x80) != 0;
    m_fEnhanceAudio = (reply[9] & 0x08) != 0;
    const bool tcp = m_Protocol == 1;
    m_AudioStream->Open(m_HostIP, m_AudioPort, CamTiming().connectMs, tcp, nullptr);
    m_VideoStream->Open(m_HostIP, m_VideoPort, CamTiming().connectMs, tcp, nullptr);
    if (!m_AudioStream->IsOk() || !m_VideoStream->IsOk()) return FALSE;
    m_AudioStream->SetRecvTimeout(CamTiming().recvMs);
    m_VideoStream->SetRecvTimeout(CamTiming().recvMs);
    Message(0x08, 0, msg);
    m_AudioStream->Send(msg, 10);
    m_VideoStream->Send(msg, 10);
    {
      CCamExchangeDeadline deadline(*m_CtrlChannel, CamTiming().recvMs);
      m_CtrlChannel->Recv(reply, 10);
    }
    if (!m_CtrlChannel->IsOk()) return FALSE;
    Message(0x06, 0, msg);
    m_CtrlChannel->Send(msg, 10);
  } catch (int) {
    return FALSE;
  }
  return TRUE;
}

BOOL CVivo3000Client::OpenHttpVideo() {
  m_VideoStream->SetRecvTimeout(CamTiming().recvMs);
  m_VideoStream->Open(m_HostIP, static_cast<int>(m_Port), CamTiming().connectMs);
  if (!m_VideoStream->IsOk()) return FALSE;
  QvString request, head;
  CCamExchangeDeadline deadline(*m_VideoStream, CamTiming().recvMs);
  request.Format(
      "GET /cgi-bin/video.vam HTTP/1.1\r\nUser-Agent: Mozilla/3.0 (compatible)\r\nHost: %s\r\n"
      "Cache-Control: no-cache\r\nAuthorization: Basic %s\r\n\r\n",
      m_HostIP, m_Base64Auth);
  try {
    m_VideoStream->SendStr(request);
    m_VideoStream->ReadUntilLFLF(head, 2048);
  } catch (int) {
  }
  return head.find("200 OK") != std::string::npos;
}

BOOL CVivo3000Client::Connect(const char* HostIP, DWORD dwPort, const char* Username, const char* Password,
                              const char* Base64Auth, int Protocol) {
  if (ThreadExists() || m_CtrlChannel != nullptr || m_AudioStream != nullptr || m_VideoStream != nullptr) {
    QV_ASSERT_FAILF("3000-series client connected twice");
    return FALSE;
  }
  m_CtrlChannel = new CSocketHelper(false);
  m_AudioStream = new CSocketHelper(false);
  m_VideoStream = new CSocketHelper(false);
  if (!IsSafeString(HostIP, 128, nullptr) || !IsSafeString(Username, 64, nullptr) ||
      !IsSafeString(Password, 64, nullptr) || !IsSafeString(Base64Auth, 128, nullptr) || Protocol < 1 || Protocol > 3) {
    QV_ASSERT_FAILF("3000-series client settings refused");
    CloseAll();
    return FALSE;
  }
  CamCopySetting(m_HostIP, sizeof(m_HostIP), HostIP);
  CamCopySetting(m_UserName, sizeof(m_UserName), Username);
  CamCopySetting(m_Password, sizeof(m_Password), Password);
  CamCopySetting(m_Base64Auth, sizeof(m_Base64Auth), Base64Auth);
  m_Port = dwPort;
  m_Protocol = Protocol;
  BOOL ok = ReadHomePage() && (Protocol == 3 ? OpenHttpVideo() : OpenSession());
  if (!ok || !Start()) {
    CloseAll();
    return FALSE;
  }
  return TRUE;
}

BOOL CVivo3000Client::Disconnect() {
  if (!Stop()) return FALSE;
  CloseAll();
  return TRUE;
}

void CVivo3000Client::RunStream() {
  BYTE iPicture[10], keepAlive[10];
  Message(0x0A, 0x09, iPicture);
  Message(0x0A, 0x00, keepAlive);
  m_forceI.store(FALSE);
  if (m_CtrlChannel == nullptr || m_AudioStream == nullptr || m_VideoStream == nullptr) return;
  const bool http = m_Protocol == 3;
  std::unique_ptr<CVivo3000Stream> video(new CVivo3000Stream);
  std::unique_ptr<CVivo3000Stream> audio(http ? nullptr : new CVivo3000Stream);
  DWORD lastKeepAlive = GetMsCount();
  try {
    if (!http) m_CtrlChannel->Send(iPicture, 10);
    if (!video->Connect(m_DataFunc, m_DataContext, m_IOFunc, m_IOContext, FALSE, m_fEnhanceAudio, m_Protocol, &m_forceI,
                        m_VideoStream)) {
      throw 0;
    }
    if (audio && !audio->Connect(m_DataFunc, m_DataContext, m_IOFunc, m_IOContext, TRUE, m_fEnhanceAudio, m_Protocol,
                                 nullptr, m_AudioStream)) {
      throw 0;
    }
    while (!StopPending()) {
      if (m_forceI.exchange(FALSE) && !http) m_CtrlChannel->Send(iPicture, 10);
      if (GetMsCount() - lastKeepAlive > CamTiming().keepAliveShortMs - 1) {
        lastKeepAlive = GetMsCount();
        if (!http) m_CtrlChannel->Send(keepAlive, 10);
      }
      if (WaitStop(CamTiming().iPictureRequestMs)) break;
    }
  } catch (int) {
    // A control send failed or a receiver would not start: the session ends.
  }
  video->Disconnect();
  if (audio) audio->Disconnect();
}
