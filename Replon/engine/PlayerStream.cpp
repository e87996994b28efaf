// A channel played from a recorder's live streaming service.
#include <memory>

#include "Replon/engine/PlayEngine.h"
#include "Replon/net/RTPDataSource.h"

namespace replon {

namespace {

// Servers of this kind speak the 2.0 requests from this version on.
bool SpeaksVersion2(const std::string& type, const int version[4]) {
  static const int kFirst[4] = {3, 2, 0, 0};
  if (type != "Halvane") return false;
  for (int i = 0; i < 4; ++i) {
    if (version[i] != kFirst[i]) return version[i] > kFirst[i];
  }
  return true;
}

}  // namespace

void CPlayEngine::SetStreamSource(int channel, const std::string& url, const std::string& serverType,
                                  const int version[4], DWORD sessionNo) {
  if (channel < 0 || channel >= kPlayerChannels) return;
  CPlayChannel::StreamSource s;
  s.url = url;
  s.serverType = serverType;
  for (int i = 0; i < 4; ++i) s.serverVersion[i] = version ? version[i] : 0;
  s.session = sessionNo;
  m_pChannel[channel]->SetStreamSource(std::move(s));
}

BOOL CPlayEngine::OpenRemoteChannel(int channel, int port) {
  if (channel < 0 || channel >= kPlayerChannels) return FALSE;
  m_msgQueue.Post(kCmdOpenRemoteChannel, channel, port, false);
  if (!m_bThreadRunning.load()) return FALSE;
  m_hDoneEvent.Wait(INFINITE);
  return m_nResult.load() != 0;
}

void CPlayEngine::OnCmdOpenRemoteChannel(int ch, int port) {
  if (ch < 0 || ch >= kPlayerChannels) {
    Done(0);
    return;
  }
  if (IsChannelOpen(ch)) OnCmdCloseChannel(ch);
  const CPlayChannel::StreamSource& c = m_pChannel[ch]->GetStreamSource();
  std::unique_ptr<CRTSPClient> client(SpeaksVersion2(c.serverType, c.serverVersion) ? new CRTSPClient2
                                                                                    : new CRTSPClient);
  client->SetPort(port);
  client->SetSessionNo(c.session);
  client->SetTimings(m_streamTimings);
  const int rc = client->Open(c.url, 1);
  if (rc != 0) {
    m_nErrorCode = rc;
    Done(0);
    return;
  }
  const std::string tag(reinterpret_cast<const char*>(client->StreamHeader()), 4);
  const DWORD total = client->TotalTime();
  std::unique_ptr<CRTPDataSource> src = CreateStreamSource(tag, std::move(client));
  if (!src) {
    m_nErrorCode = 0;
    Done(0);
    return;
  }
  src->SetStreamHeader(src->Client()->StreamHeader(), src->Client()->HeaderLength());
  const int32_t endMs = total > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(total);
  if (!AttachChannel(ch, std::move(src), endMs)) {
    m_nErrorCode = 0;
    Done(0);
    return;
  }
  m_pChannel[ch]->MarkStream();
  m_nErrorCode = 0;
  Done(1);
}

}  // namespace replon
