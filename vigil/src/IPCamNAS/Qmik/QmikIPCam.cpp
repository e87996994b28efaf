#include "IPCamNAS/Qmik/QmikIPCam.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamPacketTyping.h"
#include "IPCamNAS/CamKit/CamRtsp.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "core/DataCallback.h"
#include "core/IPCamInfo.h"

namespace {

constexpr DWORD kPageMs = 5000;
constexpr int kSettingsSize = 5120;
constexpr long kDefaultRtspPort = 554;
constexpr DWORD kMegaSinkBuffer = 1024000;

const char* const kMegaSettings =
    "/cgi-bin/admin/param?action=list&group=Properties.Firmware&group=Input&group=Output&group=General.System"
    "&group=General.Network.eth0.IPAddress&group=General.Network.UPnP&group=General.Network.RTSP";
const char* const kVgaSettings =
    "/cgi-bin/operator/param?action=list&group=Layout&group=Input&group=Output&group=General.System"
    "&group=General.Network.eth0.IPAddress&group=General.Network.UPnP&group=General.Network.RTSP";

int IntOr(const char* reply, const char* key, int fallback) {
  int v = fallback;
  return QmikGetOptionsAsInt(reply, key, v) ? v : fallback;
}

// The audio packet type of a MEGA camera's encoding; 0 refuses audio.
DWORD AudioTypeOf(const char* reply) {
  char encoding[64] = "";
  if (!QmikGetOptionsAsString(reply, "Audio.AudioSource.A0.AudioEncoding", encoding, sizeof(encoding))) return 0;
  if (strcmp(encoding, "g.711 u-law") == 0) return kPACKET_TYPE_AG711_MULAW;
  if (strcmp(encoding, "g.711 a-law") == 0) return kPACKET_TYPE_AG711_ALAW;
  if (strcmp(encoding, "AMR Audio") != 0) return 0;
  char rate[64] = "";
  QmikGetOptionsAsString(reply, "Audio.AudioSource.A0.AudioCodecBitRate", rate, sizeof(rate));
  static const struct {
    const char* rate;
    DWORD type;
  } kAmr[] = {{"4.75k", kPACKET_TYPE_GAMR_4750}, {"5.15k", kPACKET_TYPE_GAMR_5150}, {"5.9k", kPACKET_TYPE_GAMR_5900},
              {"6.7k", kPACKET_TYPE_GAMR_6700},  {"7.4k", kPACKET_TYPE_GAMR_7400},  {"7.95k", kPACKET_TYPE_GAMR_7950},
              {"10.2k", kPACKET_TYPE_GAMR_10200}};
  for (const auto& a : kAmr)
    if (strcmp(rate, a.rate) == 0) return a.type;
  return kPACKET_TYPE_GAMR_12200;
}

}  // namespace

BOOL QmikGetOptionsAsDWORD(LPCTSTR header, LPCTSTR opt, DWORD& ret) {
  if (header == nullptr || opt == nullptr || *opt == '\0') return FALSE;
  const char* at = strstr(header, opt);
  if (at == nullptr) return FALSE;
  at += strlen(opt);
  at += strspn(at, " \r\n");
  if (*at != '=') return FALSE;
  ++at;
  char value[128];
  size_t n = strcspn(at, " \r\n;");
  if (n > sizeof(value) - 1) n = sizeof(value) - 1;
  memcpy(value, at, n);
  value[n] = '\0';
  unsigned v = 0;
  if (sscanf(value, "%u", &v) != 1) return FALSE;
  ret = v;
  return TRUE;
}

CQmikIPCam::CQmikIPCam() {
  m_bAudioPacketReady = TRUE;
  strcpy(m_DefaultVideoFormat, "mpeg4");
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
}

CQmikIPCam::~CQmikIPCam() {
  m_subStream2_MjpegReceiver.Disconnect();
  m_subStream1_MjpegReceiver.Disconnect();
  StopStreams();
}

int CQmikIPCam::GetDINum() { return Row() != nullptr ? Row()->DINum : 0; }
int CQmikIPCam::GetDONum() { return Row() != nullptr ? Row()->DONum : 0; }

BOOL CQmikIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  return QmikGetSubStreamParam(param, sub);
}

void CQmikIPCam::StopStreams() {
  m_IOHandler.Release();
  m_MDReceiver.Disconnect();
  m_Mpeg4Receiver.Disconnect();
  m_rtspClient.Stop();
}

void CQmikIPCam::SetCompress(eCompressType type) {
  CQvAutoLock data(&m_csData);
  m_PrevCompressType = m_PrevCompressType == COMPRESS_NONE ? type : m_CompressType;
  m_CompressType = type;
  m_bCompressTypeChanged = TRUE;
}

bool CQmikIPCam::ReadMegaSettings(const LITE_CONNECT_PARAM& param, bool& rtsp, long& rtspPort) {
  LITE_CONNECT_PARAM record = param;
  CAMERA_VIDEO_PARAM video;
  if (QmikGetVideoParam(&record, &video)) {
    if (video.VideoFormatValue == COMPRESS_MJPEG) strcpy(m_DefaultVideoFormat, "mjpeg");
    if (video.VideoFormatValue == COMPRESS_MPEG4) strcpy(m_DefaultVideoFormat, "mpeg4");
    if (video.VideoFormatValue == COMPRESS_H264) strcpy(m_DefaultVideoFormat, "h264");
  }
  const CamHttpTarget cam{m_HostIP, m_Port, m_Base64Auth};
  std::string reply(kSettingsSize, '\0');
  if (!CamHttpRead(cam, kMegaSettings, &reply[0], kSettingsSize, kPageMs)) return false;
  rtsp = true;
  rtspPort = IntOr(reply.c_str(), "General.Network.RTSP.Port", kDefaultRtspPort);
  m_DINum = IntOr(reply.c_str(), "Input.NbrOfInputs", 0);
  m_DONum = IntOr(reply.c_str(), "Output.NbrOfOutputs", 0);
  std::string audio(kSettingsSize, '\0');
  if (CamHttpRead(cam, "/cgi-bin/admin/param?action=list&group=Audio", &audio[0], kSettingsSize, kPageMs))
    m_dwAudioPacketType = AudioTypeOf(audio.c_str());
  return true;
}

bool CQmikIPCam::ReadVgaSettings(const LITE_CONNECT_PARAM& param, bool& rtsp, long& rtspPort, DWORD& viewer,
                                 DWORD& viewer2) {
  std::string reply(kSettingsSize, '\0');
  if (!CamHttpRead(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, kVgaSettings, &reply[0], kSettingsSize, kPageMs))
    return false;
  const char* r = reply.c_str();
  rtsp = IntOr(r, "General.Network.RTSP.Enabled", 0) != 0;
  rtspPort = IntOr(r, "General.Network.RTSP.R0.Port", kDefaultRtspPort);
  if (!QmikGetOptionsAsString(r, "Layout.DefaultVideoFormat", m_DefaultVideoFormat, sizeof(m_DefaultVideoFormat)))
    m_DefaultVideoFormat[0] = '\0';
  m_DINum = IntOr(r, "Input.NbrOfInputs", 0);
  m_DONum = IntOr(r, "Output.NbrOfOutputs", 0);
  viewer = 8090;
  viewer2 = 8070;
  QmikGetOptionsAsDWORD(r, "General.System.HTTPViewerPort", viewer);
  QmikGetOptionsAsDWORD(r, "General.System.HTTPViewerPort2", viewer2);
  char nat[32] = "", own[32] = "";
  // Reached through a router: the ports the router forwards.
  if (QmikGetOptionsAsString(r, "General.Network.UPnP.NATTraversal.Enabled", nat, sizeof(nat)) &&
      strcmp(nat, "yes") == 0 && QmikGetOptionsAsString(r, "General.Network.eth0.IPAddress", own, sizeof(own)) &&
      strcmp(own, m_HostIP) != 0) {
    QmikGetOptionsAsDWORD(r, "General.Network.UPnP.NATTraversal.HTTPViewerPort", viewer);
    QmikGetOptionsAsDWORD(r, "General.Network.UPnP.NATTraversal.HTTPViewerPort2", viewer2);
  }
  LITE_CONNECT_PARAM record = param;
  CAMERA_VIDEO_PARAM video;
  video.bHasAudio = TRUE;
  video.bEnableAudio = TRUE;
  CAMERA_PARAM_INI flags{};
  flags.EnableAudioInIni = TRUE;
  IPCamLoadVideoParamFromIni(&record, &video, &flags);
  m_bAudioPacketReady = video.bEnableAudio;
  // The VGA RTSP server streams MPEG-4 only.
  if (rtsp) strcpy(m_DefaultVideoFormat, "mpeg4");
  m_dwAudioPacketType = kPACKET_TYPE_AG711_MULAW;
  return true;
}

bool CQmikIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return Row() != nullptr;
}

CCamDriver::ConnectStep CQmikIPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  m_dwPTZCaps = Row()->PTZCaps;
  LITE_CONNECT_PARAM record = param;
  m_eModelSeries = QmikGetSeries(&record);
  m_ConnectRtsp = true;
  m_ConnectRtspPort = kDefaultRtspPort;
  m_ConnectViewer = 8090;
  m_ConnectViewer2 = 8070;
  if (m_eModelSeries == QMIK_SERIES_MEGA) {
    if (!ReadMegaSettings(param, m_ConnectRtsp, m_ConnectRtspPort)) return ConnectStep::kFailed;
  } else if (m_eModelSeries == QMIK_SERIES_VGA) {
    if (!ReadVgaSettings(param, m_ConnectRtsp, m_ConnectRtspPort, m_ConnectViewer, m_ConnectViewer2))
      return ConnectStep::kFailed;
  } else {
    return ConnectStep::kFailed;
  }
  return ConnectStep::kNext;
}

bool CQmikIPCam::StartRtsp(LITE_PROTOCOL protocol) {
  QvString url;
  eCompressType type;
  if (strcmp(m_DefaultVideoFormat, "mjpeg") == 0) {
    type = COMPRESS_MJPEG;
    url.Format("rtsp://%s:%ld/video.mjpg", m_HostIP, m_ConnectRtspPort);
  } else if (strcmp(m_DefaultVideoFormat, "h264") == 0) {
    type = COMPRESS_H264;
    url.Format("rtsp://%s:%ld/video.h264", m_HostIP, m_ConnectRtspPort);
  } else {
    type = COMPRESS_MPEG4;
    url.Format("rtsp://%s:%ld/video.mp4", m_HostIP, m_ConnectRtspPort);
  }
  SetCompress(type);
  m_rtspClient.SetCallbackFunction(DataCallback, this);
  CamRtspWatchMain(m_rtspClient, *this);
  m_rtspClient.setUrl(url.c_str());
  CamRtspTransport(m_rtspClient, protocol, m_Port);
  if (protocol == LITE_PROTOCOL_HTTP) m_rtspClient.setStreamUseTCP(TRUE);
  m_rtspClient.setVideoOnly(FALSE);
  m_rtspClient.setUserName(m_UserName);
  m_rtspClient.setPassword(m_Password);
  if (m_eModelSeries == QMIK_SERIES_MEGA) {
    m_rtspClient.SetNullSinkVideoBufferSize(kMegaSinkBuffer);
    m_rtspClient.setSocketBuffer(static_cast<int>(kMegaSinkBuffer));
  }
  return m_rtspClient.Start() != FALSE;
}

CCamDriver::ConnectStep CQmikIPCam::StartReceivers(const LITE_CONNECT_PARAM& param) {
  if (m_ConnectRtsp) {
    if (!StartRtsp(param.Protocol)) return ConnectStep::kFailed;
  } else {
    SetCompress(strcmp(m_DefaultVideoFormat, "mjpeg") == 0 ? COMPRESS_MJPEG : COMPRESS_MPEG4);
    m_dwHttpViewerPort = m_ConnectViewer;
    m_dwHttpViewerPort2 = m_ConnectViewer2;
    if (!m_Mpeg4Receiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel,
                                 static_cast<long>(EstimateVideoBufferSize()), m_CompressType, m_dwHttpViewerPort,
                                 m_dwHttpViewerPort2, DataCallback, this, nullptr, nullptr, nullptr)) {
      return ConnectStep::kFailed;
    }
  }

  m_MDReceiver.m_ModelSeries = m_eModelSeries;
  m_MDReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, MotionCallback, GetID());
  if (GetDINum() > 0 || GetDONum() >= 1) {
    AimIOPoller(m_IOHandler, IOStatusCallback);
    m_IOHandler.Create(GetDINum(), GetDONum());
  }
  return ConnectStep::kNext;
}

BOOL CQmikIPCam::GetVideoPacketType(PacketType* type, DWORD firstFourBytes) {
  *type = kPACKET_TYPE_NONE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Qmik model index %d", m_ModelIndex);
    return FALSE;
  }
  if (m_CompressType == COMPRESS_MJPEG) {
    *type = kPACKET_TYPE_I;
  } else if (m_CompressType == COMPRESS_MPEG4) {
    const BYTE head[4] = {static_cast<BYTE>(firstFourBytes), static_cast<BYTE>(firstFourBytes >> 8),
                          static_cast<BYTE>(firstFourBytes >> 16), static_cast<BYTE>(firstFourBytes >> 24)};
    *type = CamMpeg4FrameType(head, 4, CAM_MPEG4_HEADERS_OR_OBJECT);
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL CQmikIPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  *type = kPACKET_TYPE_NONE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Qmik model index %d", m_ModelIndex);
    return FALSE;
  }
  if (m_CompressType == COMPRESS_H264)
    *type = static_cast<PacketType>(H264FrameType(frame, length <= 511 ? length : 504));
  return *type != kPACKET_TYPE_NONE;
}

BOOL CQmikIPCam::GetAudioPacketType(PacketType* type) {
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Qmik model index %d", m_ModelIndex);
    return *type != 0;
  }
  *type = static_cast<PacketType>(m_dwAudioPacketType);
  return m_dwAudioPacketType != 0;
}

BOOL CQmikIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("Qmik sub-stream kind %d", kind);
    return FALSE;
  }
  if (m_HostIP[0] == '\0') return FALSE;
  // One receiver serves both kinds.
  if (GetDualStreamingConnectStatus(kDUAL_STREAM_CIF) != qvCamDisconnect) return TRUE;
  SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamConnecting);
  SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamConnecting);
  const CamHttpTarget cam{m_HostIP, m_Port, m_Base64Auth};
  const long buffer = static_cast<long>(EstimateVideoBufferSize());
  const bool mpeg4 = strcmp(m_DefaultVideoFormat, "mpeg4") == 0;
  const bool mjpeg = strcmp(m_DefaultVideoFormat, "mjpeg") == 0;
  const bool h264 = strcmp(m_DefaultVideoFormat, "h264") == 0;
  if (m_eModelSeries == QMIK_SERIES_VGA) {
    if (mpeg4) {
      CamHttpSend(cam,
                  "/cgi-bin/admin/param?action=update&Image.I0.MJPEG.Resolution=320x240"
                  "&Image.I0.MJPEG.Compression=50&Image.I0.MJPEG.FPS=5",
                  kPageMs);
      return m_subStream2_MjpegReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, buffer,
                                                COMPRESS_MJPEG, m_dwHttpViewerPort, m_dwHttpViewerPort2, nullptr,
                                                nullptr, CIFDataCallback, QCIFDataCallback, this);
    }
    if (mjpeg) {
      CamHttpSend(cam,
                  "/cgi-bin/admin/param?action=update&Image.I0.MPEG4.Resolution=320x240"
                  "&Image.I0.MPEG4.RateControl.MaxCompression=30&Image.I0.MPEG4.RateControl.MinCompression=30",
                  kPageMs);
      return m_subStream1_MjpegReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, buffer, 4, 1,
                                                CIFDataCallback, QCIFDataCallback, this);
    }
    QV_ASSERT_FAILF("Qmik sub-stream beside %s", m_DefaultVideoFormat);
    return FALSE;
  }
  if (m_eModelSeries == QMIK_SERIES_MEGA) {
    if (mpeg4) {
      CamHttpSend(cam, "/cgi-bin/admin/param?action=update&Image.I0.Resolution=320x240&Image.I0.H264.Quality.Quant=20",
                  kPageMs);
      CamHttpSend(cam, "/cgi-bin/admin/param?action=update&ImageSource.RecordIndex=0", kPageMs);
    } else if (h264 || mjpeg) {
      CamHttpSend(cam, "/cgi-bin/admin/param?action=update&Image.I1.Resolution=320x240&Image.I1.MPEG4.Quality.Quant=2",
                  kPageMs);
      CamHttpSend(cam, "/cgi-bin/admin/param?action=update&ImageSource.RecordIndex=1", kPageMs);
    } else {
      QV_ASSERT_FAILF("Qmik sub-stream beside %s", m_DefaultVideoFormat);
      return FALSE;
    }
    return m_subStream1_MjpegReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, buffer, 7, 2,
                                              CIFDataCallback, QCIFDataCallback, this);
  }
  QV_ASSERT_FAILF("Qmik series %d", static_cast<int>(m_eModelSeries));
  return FALSE;
}

BOOL CQmikIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("Qmik sub-stream kind %d", kind);
    return FALSE;
  }
  if (GetDualStreamingConnectStatus(kind) == qvCamDisconnect) return TRUE;
  if (kind == kDUAL_STREAM_CIF) {
    m_subStream1_MjpegReceiver.Disconnect();
    m_subStream2_MjpegReceiver.Disconnect();
  }
  SetDualStreamingConnectStatus(kind, qvCamDisconnect);
  return TRUE;
}
