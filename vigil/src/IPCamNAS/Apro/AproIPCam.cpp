#include "IPCamNAS/CamKit/CamRtsp.h"
#include "IPCamNAS/Apro/AproIPCam.h"

#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamPacketTyping.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"

namespace {

constexpr DWORD kRtspBuffer = 0x100000;

// A number after "OK <name>=" of "/vb.htm?paratest=<name>"; false when the
// camera did not answer so.
bool ModeQuery(const LITE_CONNECT_PARAM& p, const char* name, int* value) {
  char reply[512] = "";
  const QvString path = QvString("/vb.htm?paratest=") + name;
  if (!CamHttpRead(CamHttpTarget{p.HostIP, p.Port, ""}, path.c_str(), reply, sizeof(reply), CamTiming().recvMs))
    return false;
  const QvString key = QvString("OK ") + name + "=";
  int v = 0;
  if (!GetOptionAsInt(reply, key.c_str(), v)) return false;
  *value = v;
  return true;
}

}  // namespace

BOOL AproGetCameraParaAsInt2(LITE_CONNECT_PARAM* connParam, const char* paraName, int& iValue) {
  return AproGetCameraParaAsInt(connParam, paraName, iValue);
}

CAproIPCam::CAproIPCam() {
  m_bAudioPacketReady = TRUE;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
}

CAproIPCam::~CAproIPCam() {
  m_qcif_MjpegReceiver.Disconnect();
  m_cif_MjpegReceiver.Disconnect();
  StopStreams();
}

int CAproIPCam::GetDINum() { return Row() != nullptr ? Row()->DINum : 0; }
int CAproIPCam::GetDONum() { return Row() != nullptr ? Row()->DONum : 0; }

BOOL CAproIPCam::SupportMove() { return (m_dwPTZCaps & (qvPTZPane | qvPTZTilt)) != 0; }

BOOL CAproIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* connParam, SUB_STREAM_PARAM* pParam) {
  return AproGetSubStreamParam(connParam, pParam);
}

void CAproIPCam::StopStreams() {
  m_rtspClient.Stop();
  m_HttpReceiver.Disconnect();
  m_IOHandler.Release();
}

bool CAproIPCam::BuildRtspUrl(const LITE_CONNECT_PARAM& param, int resolution, QvString* url) {
  const SANTEC_SERIES series = Row()->Series;
  const bool h264 = m_CompressType == COMPRESS_H264;
  const bool second = resolution == 0;
  if (series == Series_Mega3) {
    if (h264)
      url->Format(second ? "rtsp://%s:8556/2?videoCodecType=H.264" : "rtsp://%s:8557/2?videoCodecType=H.264", m_HostIP);
    else url->Format(second ? "rtsp://%s:8554/1?videoCodecType=MPEG4" : "rtsp://%s/1?videoCodecType=MPEG4", m_HostIP);
    return true;
  }
  if (series == Series_D1 || series == Series_HD) {
    url->Format(second ? "rtsp://%s:8556/h264" : "rtsp://%s:8557/h264", m_HostIP);
    return true;
  }
  const char* name = h264 ? (second ? "h264sub" : "h264") : (second ? "mpeg4sub" : "mpeg4");
  int port = 0;
  if (series == Series_VS) {
    if (!ModeQuery(param, "rtsp_port", &port)) return false;
    url->Format("rtsp://%s:%d/%s", m_HostIP, port, name);
    return true;
  }
  int nvr = 0, rtsp = 0;
  if (!ModeQuery(param, "nvrmode", &nvr)) return false;
  if (nvr != 0) {
    if (h264) url->Format(second ? "rtsp://%s:8556/h264" : "rtsp://%s:8557/h264", m_HostIP);
    else url->Format(second ? "rtsp://%s:8554/mpeg4" : "rtsp://%s/mpeg4", m_HostIP);
    return true;
  }
  if (!ModeQuery(param, "rtspmode", &rtsp)) return false;
  if (rtsp == 0) {
    if (h264) url->Format(second ? "rtsp://%s:8554/h264" : "rtsp://%s/h264", m_HostIP);
    else url->Format(second ? "rtsp://%s:8554/mpeg4" : "rtsp://%s/mpeg4", m_HostIP);
    return true;
  }
  if (!ModeQuery(param, "rtsp_port", &port)) return false;
  url->Format("rtsp://%s:%d/%s", m_HostIP, port, name);
  return true;
}

bool CAproIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return Row() != nullptr;
}

CCamDriver::ConnectStep CAproIPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  const APRO_MODEL_PARAM* row = Row();
  m_Protocol = param.Protocol;
  m_rtspUrl.clear();
  {
    CQvAutoLock data(&m_csData);
    m_bIFrameNoHeaderB6 = FALSE;
    m_bIFrameNoHeaderB0 = FALSE;
    m_bH264IFrameNoHeader = FALSE;
    m_bH264_SANTEC_FirstFrame_Header = FALSE;
  }
  m_rtspClient.setSantecH264Sink(FALSE);
  m_dwAudioCodec = row->AudioCodec;
  m_dwPTZCaps = row->PTZCaps;

  LITE_CONNECT_PARAM record = param;
  CAMERA_VIDEO_PARAM video;
  if (!AproGetVideoParam(&record, &video)) return ConnectStep::kFailed;
  SettleCodec(video);
  return ConnectStep::kNext;
}

void CAproIPCam::SettleCodec(const CAMERA_VIDEO_PARAM& video) {
  const SANTEC_SERIES series = Row()->Series;
  const int resolution = atoi(video.ResolutionValue.c_str());
  m_StreamResolution = resolution;
  m_bAudioEnable = video.bEnableAudio == 1 ? TRUE : FALSE;
  bool useRtsp = false;
  const bool mega = series == Series_Mega13 || series == Series_Mega3 || series == Series_VS;
  {
    CQvAutoLock data(&m_csData);
    m_PrevCompressType = m_PrevCompressType == COMPRESS_NONE ? video.VideoFormatValue : m_CompressType;
    m_CompressType = video.VideoFormatValue;
    m_bCompressTypeChanged = TRUE;
    switch (m_CompressType) {
      case COMPRESS_MJPEG: m_SupportDualStreamResolution = series == Series_VS ? resolution != 2 : TRUE; break;
      case COMPRESS_MPEG4:
        m_bIFrameNoHeaderB6 = TRUE;
        if (!mega) {
          m_bIFrameNoHeaderB0 = TRUE;
          m_SupportDualStreamResolution = resolution == 2;
        } else {
          useRtsp = m_Protocol != LITE_PROTOCOL_HTTP;
          m_SupportDualStreamResolution = series == Series_VS ? resolution != 1 : resolution != 2 && resolution != 4;
        }
        break;
      case COMPRESS_H264:
        m_bH264IFrameNoHeader = TRUE;
        m_bH264_SANTEC_FirstFrame_Header = TRUE;
        if (series == Series_Mega3 || series == Series_VS)
          useRtsp = m_Protocol == LITE_PROTOCOL_TCP || m_Protocol == LITE_PROTOCOL_UDP;
        else useRtsp = m_Protocol != LITE_PROTOCOL_HTTP;
        m_SupportDualStreamResolution =
            series == Series_VS ? resolution != 1 : resolution != 2 && resolution != 4 && resolution != 5;
        break;
      default: break;
    }
  }
  m_bStreamRtsp = useRtsp;
  m_bRtspBigBuffer = mega && atoi(video.QualityValue.c_str()) >= 2000;
  if (m_CompressType == COMPRESS_H264 && useRtsp && series != Series_Mega3 && series != Series_VS)
    m_rtspClient.setSantecH264Sink(TRUE);
  SetVideoInterlace(TRUE);
}

bool CAproIPCam::StartRtsp(const LITE_CONNECT_PARAM& param) {
  QvString url;
  if (!BuildRtspUrl(param, m_StreamResolution, &url)) return false;
  m_rtspUrl = url;
  m_rtspClient.SetCallbackFunction(DataCallback, this);
  CamRtspWatchMain(m_rtspClient, *this);
  m_rtspClient.setUrl(url.c_str());
  if (m_Protocol == LITE_PROTOCOL_TCP) m_rtspClient.setStreamUseTCP(TRUE);
  if (m_Protocol == LITE_PROTOCOL_UDP) m_rtspClient.setStreamUseTCP(FALSE);
  m_rtspClient.setVideoOnly(m_bAudioEnable ? FALSE : TRUE);
  m_rtspClient.setUserName(m_UserName);
  m_rtspClient.setPassword(m_Password);
  if (m_bRtspBigBuffer) {
    m_rtspClient.SetNullSinkVideoBufferSize(kRtspBuffer);
    m_rtspClient.setSocketBuffer(static_cast<int>(kRtspBuffer));
  }
  return m_rtspClient.Start() != FALSE;
}

CCamDriver::ConnectStep CAproIPCam::StartReceivers(const LITE_CONNECT_PARAM& param) {
  const SANTEC_SERIES series = Row()->Series;
  if (m_bStreamRtsp) {
    if (!StartRtsp(param)) return ConnectStep::kFailed;
  } else if (!m_HttpReceiver.Connect(m_HostIP, m_Port, m_UserName, m_Password, m_Channel,
                                     static_cast<long>(EstimateVideoBufferSize()), m_CompressType, m_StreamResolution,
                                     series, DataCallback, this, "NONE")) {
    QV_ASSERT_FAILF("Apro stream receiver did not start");
    return ConnectStep::kFailed;
  }

  m_IOHandler.RegisterIOStatusCallBack(IOStatusCallback, this, series == Series_VS ? TRUE : FALSE);
  m_IOHandler.RegisterMDStatusCallBack(MotionCallback, GetID());
  m_IOHandler.SetAddress(m_HostIP);
  m_IOHandler.SetPort(static_cast<DWORD>(m_Port));
  if (!m_IOHandler.Create(GetDINum(), GetDONum())) {
    QV_ASSERT_FAILF("Apro I/O poller did not start");
    return ConnectStep::kFailed;
  }
  return ConnectStep::kNext;
}

BOOL CAproIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE t) {
  if (!IsSubStreamKind(t)) {
    QV_ASSERT_FAILF("Apro sub-stream kind %d", t);
    return FALSE;
  }
  if (!m_SupportDualStreamResolution || m_HostIP[0] == '\0' || Row() == nullptr) return FALSE;
  if (GetDualStreamingConnectStatus(t) != qvCamDisconnect) return TRUE;
  SetDualStreamingConnectStatus(t, qvCamConnecting);
  if (m_CompressType == COMPRESS_MJPEG) {
    m_HttpReceiver.RegisterSubStreamDataCallBack(CIFDataCallback, QCIFDataCallback);
    return TRUE;
  }
  const bool qcif = t == kDUAL_STREAM_QCIF;
  CAproHTTPReceiver& receiver = qcif ? m_qcif_MjpegReceiver : m_cif_MjpegReceiver;
  return receiver.Connect(m_HostIP, m_Port, m_UserName, m_Password, m_Channel,
                          static_cast<long>(EstimateVideoBufferSize()), COMPRESS_MJPEG, 0, Row()->Series,
                          qcif ? QCIFDataCallback : CIFDataCallback, this, qcif ? "MIN" : "LOW");
}

BOOL CAproIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE t) {
  if (GetDualStreamingConnectStatus(t) == qvCamDisconnect) return TRUE;
  if (!IsSubStreamKind(t)) return FALSE;
  if (m_CompressType != COMPRESS_MJPEG) {
    (t == kDUAL_STREAM_QCIF ? m_qcif_MjpegReceiver : m_cif_MjpegReceiver).Disconnect();
  } else {
    m_HttpReceiver.UnRegisterSubStreamDataCallBack();
  }
  SetDualStreamingConnectStatus(t, qvCamDisconnect);
  return TRUE;
}

BOOL CAproIPCam::GetVideoPacketType(PacketType*, DWORD) { return FALSE; }

BOOL CAproIPCam::GetVideoPacketType(PacketType* packetType, const BYTE* pData, int dataLen) {
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Apro model index %d", m_ModelIndex);
    *packetType = kPACKET_TYPE_NONE;
    return FALSE;
  }
  PacketType type = kPACKET_TYPE_NONE;
  if (m_CompressType == COMPRESS_MJPEG) {
    type = kPACKET_TYPE_I;
  } else if (m_CompressType == COMPRESS_MPEG4) {
    type = kPACKET_TYPE_P;
    if (pData != nullptr && dataLen >= 4 && pData[0] == 0 && pData[1] == 0 && pData[2] == 1) {
      const BYTE code = pData[3];
      if (code == 0xB0 || code == 0xB3 || (m_bIFrameNoHeaderB0 && code <= 0x1F)) type = kPACKET_TYPE_I;
      if (code == 0xB6 && dataLen >= 5 && (pData[4] & 0xC0) == 0 && m_bIFrameNoHeaderB6) type = kPACKET_TYPE_I;
    }
  } else if (m_CompressType == COMPRESS_H264) {
    type = static_cast<PacketType>(H264FrameType(pData, dataLen >= 512 ? 504 : dataLen));
  }
  *packetType = type;
  return type != kPACKET_TYPE_NONE;
}

BOOL CAproIPCam::GetAudioPacketType(PacketType* packetType) {
  if (Row() == nullptr) QV_ASSERT_FAILF("Apro model index %d", m_ModelIndex);
  if (m_dwAudioCodec == qvACodecG711) *packetType = kPACKET_TYPE_AG711;
  return *packetType != kPACKET_TYPE_NONE;
}

BOOL CAproIPCam::SendCGI(const QvString& cgi) {
  char reply[4096] = "";
  const QvString path = QvString("/vb.htm?") + cgi.c_str();
  if (!CamHttpRead(CamHttpTarget{m_HostIP, m_Port, ""}, path.c_str(), reply, sizeof(reply), CamTiming().longRecvMs))
    return FALSE;
  for (const char* refusal : {"NG", "NS", "UW", "UA"})
    if (strstr(reply, refusal) != nullptr) return FALSE;
  return strstr(reply, "OK") != nullptr;
}

BOOL CAproIPCam::GetCameraParaAsInt(const char* paraName, int& iValue) {
  LITE_CONNECT_PARAM p{};
  strcpy(p.HostIP, m_HostIP);
  p.Port = m_Port;
  return AproGetCameraParaAsInt(&p, paraName, iValue);
}
