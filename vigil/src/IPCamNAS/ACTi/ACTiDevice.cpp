#include "IPCamNAS/ACTi/ACTiDevice.h"

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils_text.h"

CACTiDevice::CACTiDevice(const char* host, long port, const char* user, const char* password, long channel)
    : m_host(host != nullptr ? host : ""),
      m_port(port),
      m_user(CamPercentEncode(user != nullptr ? user : "")),
      m_password(CamPercentEncode(password != nullptr ? password : "")),
      m_channel(channel),
      m_reply(kReplySize, '\0') {
  if (!Build64Auth(user != nullptr ? user : "", password != nullptr ? password : "", m_auth, sizeof(m_auth))) {
    m_auth[0] = '\0';
  }
}

QvString CACTiDevice::Path(const char* cgi, const char* tail) const {
  QvString path;
  path.Format("%s?USER=%s&PWD=%s%s", cgi, m_user.c_str(), m_password.c_str(), tail);
  return path;
}

QvString CACTiDevice::ChannelPath(const char* cgi, const char* tail) const {
  QvString rest;
  rest.Format("&CHANNEL=%ld%s", m_channel, tail);
  return Path(cgi, rest.c_str());
}

BOOL CACTiDevice::Read(const QvString& path, DWORD recvMs) {
  return CamHttpRead(CamHttpTarget{m_host.c_str(), m_port, m_auth}, path.c_str(), m_reply.data(), kReplySize,
                     recvMs != 0 ? recvMs : CamTiming().recvMs);
}

BOOL CACTiDevice::ReadInto(const QvString& path, char* body, int size) {
  return CamHttpRead(CamHttpTarget{m_host.c_str(), m_port, m_auth}, path.c_str(), body, size, CamTiming().recvMs);
}

BOOL CACTiDevice::Send(const QvString& path) {
  return CamHttpSend(CamHttpTarget{m_host.c_str(), m_port, m_auth}, path.c_str(), CamTiming().recvMs);
}
