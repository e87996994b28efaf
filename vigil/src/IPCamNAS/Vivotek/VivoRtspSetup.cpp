// The RTSP set-up of the driver: the stream URL per series and model, the
// transport and the camera quirks switched on in the stream source.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "IPCamNAS/CamKit/CamRtsp.h"
#include "IPCamNAS/Vivotek/VivoIPCam.h"
#include "RTSPClient/RTSPSourceImp.h"
#include "RTSPClient/liveMedia/RTSPUrl.h"
#include "base/QvAssert.h"
#include "core/DataCallback.h"

namespace {

// The 7000 series' own stream account, written into its URLs.
std::mutex g_accountMutex;
std::string g_account7000User = "admin";
std::string g_account7000Password = "qulpe";

// LevelOne cameras whose old firmware cannot interleave RTP on the RTSP
// connection.
const struct {
  const char* compactName;
  const char* lastOldFirmware;
} kNoInterleave[] = {
    {"PT7135-LVLO", "0202a"}, {"PT7137-LVLO", "0202d"}, {"IP7135-LVLO", "0202a"}, {"IP7137-LVLO", "0203b"}};

const int kBigBuffer = 2048000;

}  // namespace

void vivoSetSeries7000Account(const char* user, const char* password) {
  std::lock_guard<std::mutex> lock(g_accountMutex);
  g_account7000User = user != nullptr ? user : "";
  g_account7000Password = password != nullptr ? password : "";
}

std::string CVivoIPCam::Rtsp7000Url() const {
  std::string user, password;
  {
    std::lock_guard<std::mutex> lock(g_accountMutex);
    user = g_account7000User;
    password = g_account7000Password;
  }
  char tail[256];
  snprintf(tail, sizeof(tail), "%s:%u/%s", m_HostIP, static_cast<unsigned>(m_currParam.m_RtspPort),
           m_currParam.m_7000AccessName);
  return "rtsp://" + encodeURLCredential(user.c_str()) + ":" + encodeURLCredential(password.c_str()) + "@" + tail;
}

std::string CVivoIPCam::RtspNewerUrl() const {
  const VIVO_MODEL_PARAM& row = sm_VivoModelParam[m_ModelIndex];
  const unsigned port = static_cast<unsigned>(m_currParam.m_RtspPort);
  char url[512];
  if (m_ModelSeries == Series_8000_VS) {
    const std::string account =
        m_UserName[0] != '\0' ? encodeURLCredential(m_UserName) + ":" + encodeURLCredential(m_Password) + "@" : "";
    snprintf(url, sizeof(url), "rtsp://%s%s:%u/%s", account.c_str(), m_HostIP, port, m_currParam.m_rtspAccessName_s0);
    return url;
  }
  if (row.CamNum > 1) {
    snprintf(url, sizeof(url), "rtsp://%s:%u/%ld/%s", m_HostIP, port, m_Channel - 1, m_currParam.m_rtspAccessName_s0);
    return url;
  }
  if (m_Channel != 1) QV_ASSERT_FAILF("channel %ld on a single-channel model", m_Channel);
  const bool third = vivoModelContains(m_ModelIndex, "IP8133") || vivoModelContains(m_ModelIndex, "IP8352");
  snprintf(url, sizeof(url), "rtsp://%s:%u/%s", m_HostIP, port,
           third ? m_currParam.m_rtspAccessName_s2 : m_currParam.m_rtspAccessName_s0);
  return url;
}

BOOL CVivoIPCam::InterleaveAllowed() const {
  if (m_Protocol != LITE_PROTOCOL_TCP && m_Protocol != LITE_PROTOCOL_HTTP) return TRUE;
  const char* compact = sm_VivoModelParam[m_ModelIndex].CompactName;
  for (const auto& old : kNoInterleave) {
    if (strcmp(compact, old.compactName) == 0 && strcmp(m_FirmwareVersion, old.lastOldFirmware) <= 0) return FALSE;
  }
  return TRUE;
}

void CVivoIPCam::CommonRtspSettings(const std::string& url) {
  m_pRTSPClient->setUserName(m_UserName);
  m_pRTSPClient->setPassword(m_Password);
  m_pRTSPClient->setUrl(url.c_str());
  m_pRTSPClient->setVideoOnly(FALSE);
  m_pRTSPClient->SetCallbackFunction(DataCallback, this);
  CamRtspWatchMain(*m_pRTSPClient, *this);
  m_pRTSPClient->setUserAgent("RTPExPlayer");
  m_pRTSPClient->SetRTPExtCallbackFunction(VivoRTPExtCallback, this, m_pRTPExtBuffer, sizeof(m_pRTPExtBuffer));
}

void CVivoIPCam::RtspTransport(BOOL series7000) {
  ChooseRtspProtocol(m_Protocol);
  switch (m_Protocol) {
    case LITE_PROTOCOL_TCP: m_pRTSPClient->setStreamUseTCP(TRUE); break;
    case LITE_PROTOCOL_UDP:
      m_pRTSPClient->setStreamUseTCP(FALSE);
      // Only the newer series need their multicast quirk handled.
      if (!series7000) m_pRTSPClient->setVivo7KV2MultiCastWorkAround(TRUE);
      break;
    case LITE_PROTOCOL_HTTP:
      m_pRTSPClient->setRTSPOverHTTPWorkAround(TRUE);
      m_pRTSPClient->setTunnelOverHTTPPortNum(static_cast<DWORD>(m_Port));
      // The 7000 series wants its tunnel authenticated with Basic.
      if (series7000) m_pRTSPClient->setVivo7000AuthWorkAround(TRUE);
      m_pRTSPClient->setStreamUseTCP(TRUE);
      break;
    default:
      QV_ASSERT_FAILF("protocol %d", static_cast<int>(m_Protocol));
      m_pRTSPClient->setStreamUseTCP(TRUE);
      break;
  }
}

BOOL CVivoIPCam::StartRtsp7000() {
  m_pRTSPClient = new CRTSPSourceImp;
  const std::string url = Rtsp7000Url();
  RtspTransport(TRUE);
  CommonRtspSettings(url);
  m_pRTSPClient->setNotUsingInterleaved(InterleaveAllowed() ? FALSE : TRUE);
  return m_pRTSPClient->Start();
}

BOOL CVivoIPCam::StartRtspNewer() {
  m_pRTSPClient = new CRTSPSourceImp;
  if (sm_VivoModelParam[m_ModelIndex].MaxWidth > 1000) {
    m_pRTSPClient->SetNullSinkVideoBufferSize(kBigBuffer);
    m_pRTSPClient->setSocketBuffer(kBigBuffer);
  }
  const std::string url = RtspNewerUrl();
  RtspTransport(FALSE);
  CommonRtspSettings(url);
  if (m_CompressType == COMPRESS_H264) m_pRTSPClient->setNotAppendSPSPPSinH264NullSink(TRUE);
  if (!m_pRTSPClient->Start()) {
    QV_ASSERT_FAILF("RTSP stream did not start");
    return FALSE;
  }
  return TRUE;
}
