#include "IPCamNAS/StarDot/StarDotIPCam.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "core/DataCallback.h"
#include "core/IPCamInfo.h"

namespace {
constexpr int kPageSize = 2048;
}  // namespace

CStarDotIPCam::CStarDotIPCam() {
  strcpy(m_DefaultVideoFormat, "mjpeg");
  m_bAudioPacketReady = TRUE;
}

CStarDotIPCam::~CStarDotIPCam() {
  m_SubStreamReceiver.Disconnect();
  StopStreams();
}

int CStarDotIPCam::GetDINum() { return Row() != nullptr ? Row()->DINum : 0; }
int CStarDotIPCam::GetDONum() { return Row() != nullptr ? Row()->DONum : 0; }

const TCHAR* CStarDotIPCam::GetPresetName(int preset_no) {
  if (preset_no < 0 || preset_no > 15) return "";
  return m_PresetName[preset_no];
}

bool CStarDotIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return Row() != nullptr;
}

void CStarDotIPCam::LoadStored(const LITE_CONNECT_PARAM& param, eCompressType& format, long& rate,
                               CAMERA_VIDEO_PARAM& video) {
  format = COMPRESS_MJPEG;
  rate = -1;
  const bool server = strcmp(param.ModelName, "SD-EXP4") == 0 || strcmp(param.ModelName, "SD-EXP2") == 0;
  if (server) return;
  rate = 30;
  CAMERA_VIDEO_PARAM saved;
  CAMERA_PARAM_INI flags{TRUE, FALSE, TRUE, FALSE, FALSE};
  if (IPCamLoadVideoParamFromIni(&param, &saved, &flags) && !(saved.FramerateValue == "-1")) {
    rate = atoi(saved.FramerateValue.c_str());
    format = saved.VideoFormatValue;
    video.FramerateValue = saved.FramerateValue;
  }
}

bool CStarDotIPCam::ReadResolution(const LITE_CONNECT_PARAM& param, const char* admin, CAMERA_VIDEO_PARAM& video) {
  const bool sdh = strstr(param.ModelName, "SDH") != nullptr;
  std::string resolutions(kPageSize, '\0');
  if (!CamHttpRead(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth},
                   sdh ? "/info.cgi?resolutions&api=2" : "/info.cgi?resolutions", &resolutions[0], kPageSize,
                   2 * CamTiming().longRecvMs))
    return false;
  std::unique_ptr<StarDotList> list(new StarDotList[1]);
  memset(list.get(), 0, sizeof(StarDotList));
  int count = 0;
  StarDotSaveResolutionListFromIni(GetID(), resolutions.c_str(), *list, count, sdh);
  video.ResolutionValue = (*list)[0];
  char value[128] = "";
  if (StarDotGetOptionsAsString2(admin, "resolution=", value, sizeof(value))) {
    const int r = atoi(value);
    if (r >= 0 && r < count) video.ResolutionValue = (*list)[r];
  }
  return true;
}

CCamDriver::ConnectStep CStarDotIPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  eCompressType format = COMPRESS_MJPEG;
  long rate = -1;
  CAMERA_VIDEO_PARAM video;
  LoadStored(param, format, rate, video);
  {
    CQvAutoLock data(&m_csData);
    m_PrevCompressType = m_PrevCompressType == COMPRESS_NONE ? format : m_CompressType;
    m_CompressType = format;
    m_bCompressTypeChanged = TRUE;
  }
  std::string admin(kPageSize, '\0');
  char path[64];
  snprintf(path, sizeof(path), "/admin.cgi?image&_&camera=%ld", m_Channel - 1);
  if (!CamHttpRead(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, path, &admin[0], kPageSize,
                   2 * CamTiming().longRecvMs))
    return ConnectStep::kFailed;
  char value[128] = "";
  if (format == COMPRESS_MJPEG) {
    int q = 90;
    if (StarDotGetOptionsAsString2(admin.c_str(), "\nquality=", value, sizeof(value))) q = atoi(value) / 10 * 10;
    video.QualityValue = QvString(q);
  } else {
    video.QualityValue = "90";
    video.FramerateValue = "30";
    if (StarDotGetOptionsAsString2(admin.c_str(), "h264_framerate=", value, sizeof(value)))
      video.FramerateValue = QvString(2 * atoi(value));
  }
  if (!ReadResolution(param, admin.c_str(), video)) return ConnectStep::kFailed;
  video.VideoFormatValue = format;
  CAMERA_PARAM_INI save{TRUE, TRUE, TRUE, TRUE, FALSE};
  IPCamSaveVideoParamInIni(&param, &video, &save);
  m_ConnectFormat = format;
  m_ConnectRate = rate;
  return ConnectStep::kNext;
}

CCamDriver::ConnectStep CStarDotIPCam::StartReceivers(const LITE_CONNECT_PARAM&) {
  const long buffer = static_cast<long>(EstimateVideoBufferSize());
  if (m_ConnectFormat == COMPRESS_MJPEG) {
    strcpy(m_DefaultVideoFormat, "mjpeg");
    if (!m_MjpegReceiver.Connect(m_HostIP, m_Base64Auth, m_Port, m_Channel, buffer, DataCallback, this, MotionCallback,
                                 GetID(), m_ConnectRate, FALSE))
      return ConnectStep::kFailed;
  } else if (m_ConnectFormat == COMPRESS_H264) {
    strcpy(m_DefaultVideoFormat, "h264");
    if (!m_H264Receiver.Connect(m_HostIP, m_Base64Auth, m_Port, m_Channel, buffer, DataCallback, this, MotionCallback,
                                GetID(), FALSE))
      return ConnectStep::kFailed;
  }
  StartIOPoller(m_IOHandler, IOStatusCallback);
  return ConnectStep::kNext;
}

void CStarDotIPCam::StopStreams() {
  m_MjpegReceiver.Disconnect();
  m_H264Receiver.Disconnect();
  m_IOHandler.Release();
}

BOOL CStarDotIPCam::GetVideoPacketType(PacketType* packetType, const BYTE* pData, int dataLen) {
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("StarDot model index %d", m_ModelIndex);
    *packetType = kPACKET_TYPE_NONE;
    return FALSE;
  }
  if (m_CompressType == COMPRESS_MJPEG) *packetType = kPACKET_TYPE_I;
  if (m_CompressType == COMPRESS_H264) *packetType = static_cast<PacketType>(H264FrameType(pData, dataLen));
  return *packetType != kPACKET_TYPE_NONE;
}

BOOL CStarDotIPCam::GetAudioPacketType(PacketType* packetType) {
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("StarDot model index %d", m_ModelIndex);
    return *packetType != kPACKET_TYPE_NONE;
  }
  *packetType = kPACKET_TYPE_AG711_ALAW;
  return TRUE;
}

BOOL CStarDotIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE t) {
  if (!IsSubStreamKind(t)) {
    QV_ASSERT_FAILF("StarDot sub-stream kind %d", t);
    return FALSE;
  }
  if (m_HostIP[0] == '\0') return FALSE;
  if (GetDualStreamingConnectStatus(t) != qvCamDisconnect) return TRUE;
  SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamConnecting);
  SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamConnecting);
  // One receiver serves both kinds; a second call finds it running.
  if (m_SubStreamReceiver.ThreadExists()) return TRUE;
  return m_SubStreamReceiver.Connect(3, m_HostIP, m_Base64Auth, m_Port, m_Channel,
                                     static_cast<long>(EstimateVideoBufferSize()), CIFDataCallback, QCIFDataCallback,
                                     this);
}

BOOL CStarDotIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE t) {
  if (!IsSubStreamKind(t)) {
    QV_ASSERT_FAILF("StarDot sub-stream kind %d", t);
    return FALSE;
  }
  if (GetDualStreamingConnectStatus(t) == qvCamDisconnect) return TRUE;
  if (t == kDUAL_STREAM_CIF && m_SubStreamReceiver.ThreadExists()) m_SubStreamReceiver.Disconnect();
  SetDualStreamingConnectStatus(t, qvCamDisconnect);
  return TRUE;
}
