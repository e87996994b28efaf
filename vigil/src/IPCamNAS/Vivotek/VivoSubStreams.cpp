// The driver's CIF and QCIF sub-streams: dedicated MJPEG receivers on the
// camera's second and third streams (wide cameras), one MJPEG receiver
// feeding both (narrower cameras), the main MJPEG receiver itself or the
// snapshot receiver (the 8000-series video server).
#include <cstring>
#include <string>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Vivotek/VivoHttpHelper.h"
#include "IPCamNAS/Vivotek/VivoIPCam.h"
#include "base/QvAssert.h"
#include "core/DataCallback.h"

namespace {

const DWORD kWide = 1600;

const char* WideCommand(DUAL_STREAM_TYPE t, bool ip8362, bool quality) {
  if (t == kDUAL_STREAM_CIF) {
    if (ip8362) {
      return quality ? "/cgi-bin/admin/setparam.cgi?videoin_c0_s1_codectype=mjpeg&videoin_c0_s1_resolution=384x216&"
                       "videoin_c0_s1_mjpeg_maxframe=5&videoin_c0_s1_mjpeg_quant=2&roi_c0_s1_size=1920x1080"
                     : "/cgi-bin/admin/setparam.cgi?videoin_c0_s1_codectype=mjpeg&videoin_c0_s1_resolution=192x144&"
                       "videoin_c0_s1_mjpeg_maxframe=3&videoin_c0_s1_mjpeg_quant=2&roi_c0_s1_size=800x600";
    }
    return quality ? "/cgi-bin/admin/setparam.cgi?videoin_c0_s1_codectype=mjpeg&videoin_c0_s1_resolution=400x300&"
                     "videoin_c0_s1_mjpeg_maxframe=3&videoin_c0_s1_mjpeg_quant=2&roi_c0_s1_size=1600x1200"
                   : "/cgi-bin/admin/setparam.cgi?videoin_c0_s1_codectype=mjpeg&videoin_c0_s1_resolution=400x300&"
                     "videoin_c0_s1_mjpeg_maxframe=3&videoin_c0_s1_mjpeg_quant=2&roi_c0_s1_size=800x600";
  }
  if (ip8362) {
    return quality ? "/cgi-bin/admin/setparam.cgi?videoin_c0_s2_codectype=mjpeg&videoin_c0_s2_resolution=384x216&"
                     "videoin_c0_s2_mjpeg_maxframe=3&videoin_c0_s2_mjpeg_quant=2&roi_c0_s2_size=1920x1080"
                   : "/cgi-bin/admin/setparam.cgi?videoin_c0_s2_codectype=mjpeg&videoin_c0_s2_resolution=192x144&"
                     "videoin_c0_s2_mjpeg_maxframe=1&videoin_c0_s2_mjpeg_quant=2&roi_c0_s2_size=800x600";
  }
  return "/cgi-bin/admin/setparam.cgi?videoin_c0_s2_codectype=mjpeg&videoin_c0_s2_mjpeg_maxframe=3&"
         "videoin_c0_s2_mjpeg_quant=2";
}

const char* NarrowCommand(int index) {
  if (vivoModelIsOneOf(index, {"FD8134", "FD8133"})) {
    return "/cgi-bin/admin/setparam.cgi?videoin_c0_s1_codectype=mjpeg&videoin_c0_s1_resolution=320x200&"
           "roi_c0_s1_size=1280x800&videoin_c0_s1_mjpeg_maxframe=5&videoin_c0_s1_mjpeg_quant=3";
  }
  if (vivoModelIsOneOf(index, {"IP8330", "IP8332"})) {
    return "/cgi-bin/admin/setparam.cgi?videoin_c0_s1_codectype=mjpeg&videoin_c0_s1_resolution=320x200&"
           "roi_c0_s1_size=1280x800&videoin_c0_s1_mjpeg_maxframe=3&videoin_c0_s1_mjpeg_quant=3";
  }
  if (vivoModelIsOneOf(index, {"IP8151"})) {
    return "/cgi-bin/admin/setparam.cgi?videoin_c0_s1_codectype=mjpeg&videoin_c0_s1_resolution=320x240&"
           "roi_c0_s1_size=1280x1024&videoin_c0_s1_mjpeg_maxframe=5&videoin_c0_s1_mjpeg_quant=3";
  }
  if (vivoModelIsOneOf(index, {"SD81X1", "VS8102"})) {
    return "/cgi-bin/admin/setparam.cgi?videoin_c0_s1_codectype=mjpeg&videoin_c0_s1_resolution=CIF&"
           "videoin_c0_s1_mjpeg_maxframe=5&videoin_c0_s1_mjpeg_quant=3";
  }
  if (vivoModelContains(index, "IP8133")) {
    return "/cgi-bin/admin/setparam.cgi?videoin_c0_s0_codectype=mjpeg&videoin_c0_s0_resolution=320x200&"
           "roi_c0_s0_size=1280x800&videoin_c0_s0_mjpeg_maxframe=5&videoin_c0_s0_mjpeg_quant=3";
  }
  if (vivoModelContains(index, "IP8352")) {
    return "/cgi-bin/admin/setparam.cgi?videoin_c0_s0_codectype=mjpeg&videoin_c0_s0_resolution=320x256&"
           "roi_c0_s0_size=1280x800&videoin_c0_s0_mjpeg_maxframe=5&videoin_c0_s0_mjpeg_quant=3";
  }
  return "/cgi-bin/admin/setparam.cgi?videoin_c0_s1_codectype=mjpeg&videoin_c0_s1_resolution=320x240&"
         "videoin_c0_s1_mjpeg_maxframe=5&videoin_c0_s1_mjpeg_quant=3";
}

}  // namespace

BOOL CVivoIPCam::WideSubStream() const {
  return m_ModelIndex >= 0 && m_ModelIndex < kVivoModelCount && sm_VivoModelParam[m_ModelIndex].MaxWidth >= kWide;
}

BOOL CVivoIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE t) {
  if (m_ModelSeries != Series_7000_V2 && m_ModelSeries != Series_8000 && m_ModelSeries != Series_8000_VS) {
    return FALSE;
  }
  if (t != kDUAL_STREAM_QCIF && t != kDUAL_STREAM_CIF) {
    QV_ASSERT_FAILF("sub-stream %d", static_cast<int>(t));
    return FALSE;
  }
  if (m_HostIP[0] == '\0') return FALSE;
  if (GetDualStreamingConnectStatus(t) != qvCamDisconnect) return TRUE;
  SetDualStreamingConnectStatus(t, qvCamConnecting);

  if (m_ModelSeries == Series_8000_VS) {
    if (m_CompressType == COMPRESS_MJPEG && m_pMjpgReceiver != nullptr) {
      SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamConnecting);
      SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamConnecting);
      m_pMjpgReceiver->RegisterSubStreamDataCallBack(CIFDataCallback, this);
      m_pMjpgReceiver->RegisterSubStreamMinDataCallBack(QCIFDataCallback);
      return TRUE;
    }
    if (m_CompressType == COMPRESS_MJPEG) return TRUE;  // the main receiver is not there yet
    return m_sub_MjpegReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel,
                                       static_cast<long>(EstimateVideoBufferSize()), CIFDataCallback, QCIFDataCallback,
                                       this);
  }

  CVivoHttpHelper http;
  http.SetAddressPort(m_HostIP, static_cast<DWORD>(m_Port));
  http.SetUserPassword(m_UserName, m_Password);
  const int bound = static_cast<int>(CamTiming().connectMs);
  if (WideSubStream()) {
    char options[32] = "framerate";
    char reply[1024] = "";
    if (http.HttpOperation("/cgi-bin/admin/getparam.cgi?videoin_c0_options", reply, sizeof(reply), FALSE, bound) &&
        reply[0] != '\0') {
      vivoGetOptionAsString(reply, "videoin_c0_options", options, sizeof(options), TRUE);
    }
    const bool ip8362 = vivoModelIsOneOf(m_ModelIndex, {"IP8362"});
    http.HttpOperation(WideCommand(t, ip8362, strcmp(options, "quality") == 0), nullptr, 0, FALSE, bound);
    http.Close();
    const bool cif = t == kDUAL_STREAM_CIF;
    CVivoMjpgReceiver& receiver = cif ? m_cif_MjpegReceiver : m_qcif_MjpegReceiver;
    receiver.RegisterSubStreamDataCallBack(cif ? CIFDataCallback : QCIFDataCallback, this);
    receiver.SetAddress(m_HostIP);
    receiver.SetPort(static_cast<DWORD>(m_Port));
    receiver.SetBase64Auth(m_Base64Auth);
    return receiver.Connect(m_ModelSeries, 0, cif ? 3 : 0, static_cast<int>(m_Channel),
                            cif ? m_currParam.m_mjpgAccessName_s1 : m_currParam.m_mjpgAccessName_s2);
  }
  SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamConnecting);
  SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamConnecting);
  m_cif_MjpegReceiver.RegisterSubStreamMinDataCallBack(QCIFDataCallback);
  http.HttpOperation(NarrowCommand(m_ModelIndex), nullptr, 0, FALSE, bound);
  http.Close();
  m_cif_MjpegReceiver.RegisterSubStreamDataCallBack(CIFDataCallback, this);
  m_cif_MjpegReceiver.SetAddress(m_HostIP);
  m_cif_MjpegReceiver.SetPort(static_cast<DWORD>(m_Port));
  m_cif_MjpegReceiver.SetBase64Auth(m_Base64Auth);
  const bool firstStream = vivoModelContains(m_ModelIndex, "IP8133") || vivoModelContains(m_ModelIndex, "IP8352");
  return m_cif_MjpegReceiver.Connect(m_ModelSeries, 0, 3, static_cast<int>(m_Channel),
                                     firstStream ? m_currParam.m_mjpgAccessName_s0 : m_currParam.m_mjpgAccessName_s1);
}

BOOL CVivoIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE t) {
  if (t != kDUAL_STREAM_QCIF && t != kDUAL_STREAM_CIF) return TRUE;
  if (GetDualStreamingConnectStatus(t) == qvCamDisconnect) return TRUE;
  const bool wide = WideSubStream();
  if (t == kDUAL_STREAM_CIF) {
    m_cif_MjpegReceiver.Disconnect();
    m_cif_MjpegReceiver.RegisterSubStreamDataCallBack(nullptr, nullptr);
    if (!wide) {
      SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamDisconnect);
      m_cif_MjpegReceiver.RegisterSubStreamMinDataCallBack(nullptr);
    }
  } else if (wide) {
    m_qcif_MjpegReceiver.Disconnect();
  }
  if (m_ModelSeries == Series_8000_VS && m_CompressType != COMPRESS_MJPEG && m_sub_MjpegReceiver.ThreadExists()) {
    m_sub_MjpegReceiver.Disconnect();
  }
  SetDualStreamingConnectStatus(t, qvCamDisconnect);
  return TRUE;
}
