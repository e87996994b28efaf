#include "IPCamNAS/Arecont/ArecontIPCam.h"

#include <cstdlib>
#include <cstring>

#include "IPCamNAS/Arecont/ArecontIPCamInfo.h"
#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "core/DataCallback.h"

namespace {
constexpr DWORD kPageMs = 5000;
}  // namespace

CArecontIPCam::CArecontIPCam() {
  m_bAudioPacketReady = TRUE;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
}

CArecontIPCam::~CArecontIPCam() {
  if (m_bUnderSharedMode && (GetChStatus() == qvCamConnecting || GetChStatus() == qvCamConnected))
    SharedReceiverMgr().Disconnect(m_SharedReceiverID, static_cast<int>(m_Channel));
  m_cif_MjpegReceiver.Disconnect();
  m_IOHandler.Release();
  StopMainStreams();
}

CSharedReceiverMgr& CArecontIPCam::SharedReceiverMgr() {
  static CSharedReceiverMgr s_manager;
  return s_manager;
}

const LITE_MODEL_PARAM* CArecontIPCam::Row() const { return kArecontModels.At(m_ModelIndex); }

int CArecontIPCam::GetDINum() { return Row() != nullptr ? Row()->DINum : 0; }
int CArecontIPCam::GetDONum() { return Row() != nullptr ? Row()->DONum : 0; }

bool CArecontIPCam::SetDOLevel(int, bool on) {
  return CamHttpSend(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, on ? "/set?auxout=on" : "/set?auxout=off",
                     kPageMs) != FALSE;
}

BOOL CArecontIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  return ArecontGetSubStreamParam(param, sub);
}

void CArecontIPCam::StopMainStreams() {
  m_MjpegReceiver.Disconnect();
  m_H264Receiver.Disconnect();
  m_MDReceiver.Disconnect();
}

bool CArecontIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return Row() != nullptr;
}

// The sensor's window; a camera that does not answer gives the model's size.
void CArecontIPCam::ReadWindow(const LITE_CONNECT_PARAM& param) {
  const LITE_MODEL_PARAM* row = Row();
  const CamHttpTarget cam{m_HostIP, m_Port, m_Base64Auth};
  const QvString sensor = row->CamNum > 1 ? QvString().Format("%d", static_cast<int>(param.Channel)) : QvString();
  int window[4] = {0, 0, 1600, 1200};
  const char* const keys[4] = {"imgleft", "imgtop", "imgwidth", "imgheight"};
  const int fallback[4] = {0, 0, row->MaxWidth, row->MaxHeight};
  for (int i = 0; i < 4; ++i) {
    char reply[128] = "";
    const QvString path = QvString().Format("/get%s?%s", sensor.c_str(), keys[i]);
    if (!CamHttpRead(cam, path.c_str(), reply, sizeof(reply), kPageMs)) {
      window[i] = fallback[i];
      continue;
    }
    char value[128] = "";
    if (ArecontGetOptionsAsString2(reply, keys[i], value, sizeof(value))) window[i] = atoi(value);
  }
  m_iLeft = window[0];
  m_iTop = window[1];
  m_iRight = window[0] + window[2];
  m_iBottom = window[1] + window[3];
}

CCamDriver::ConnectStep CArecontIPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  const LITE_MODEL_PARAM* row = Row();
  m_MjpegReceiver.SetDwordModel(row->Name);
  m_cif_MjpegReceiver.SetDwordModel(row->Name);
  ReadWindow(param);

  LITE_CONNECT_PARAM record = param;
  CAMERA_VIDEO_PARAM& video = m_ConnectVideo;
  video = CAMERA_VIDEO_PARAM();
  if (!ArecontGetVideoParam(&record, &video)) {
    QV_ASSERT_FAILF("Arecont settings of %s unread", row->Name);
    video.VideoFormatValue = COMPRESS_MJPEG;
    video.ResolutionValue = "full";
    video.FramerateValue = "5";
    video.QualityValue = "10";
  }
  if (video.VideoFormatValue == COMPRESS_H264) {
    CamHttpSend(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, "/setreg?page=3&reg=21&val=10", kPageMs);
  }
  return ConnectStep::kNext;
}

void CArecontIPCam::TakeCompressType(eCompressType type) {
  CQvAutoLock data(&m_csData);
  m_PrevCompressType = m_CompressType;
  m_CompressType = type;
  m_bCompressTypeChanged = TRUE;
}

// The shared receiver of the camera's sensors; the settings it really uses
// are stored back.
void CArecontIPCam::StartShared(const LITE_CONNECT_PARAM& param) {
  CAMERA_VIDEO_PARAM& video = m_ConnectVideo;
  CSharedReceiverMgr& manager = SharedReceiverMgr();
  char format[16] = "MJPG";
  if (video.VideoFormatValue == COMPRESS_H264) {
    strcpy(format, "H264");
  } else if (video.VideoFormatValue != COMPRESS_MJPEG) {
    QV_ASSERT_FAILF("Arecont format %d", static_cast<int>(video.VideoFormatValue));
  }
  int fps = atoi(video.FramerateValue.c_str());
  int quality = atoi(video.QualityValue.c_str());
  if (fps < 1) {
    QV_ASSERT_FAILF("Arecont frame rate %d", fps);
    fps = 5;
  }
  if (quality < 1) {
    QV_ASSERT_FAILF("Arecont quality %d", quality);
    quality = 10;
  }
  int half = video.ResolutionValue == "half" ? 1 : 0;
  int dx0 = m_iLeft, dy0 = m_iTop, dx1 = m_iRight, dy1 = m_iBottom;
  m_wReceiverID = manager.RegistryConnectParam(m_HostIP, static_cast<DWORD>(m_Port), m_UserName, m_Password);
  if (manager.InitialReceiver(m_wReceiverID, static_cast<int>(m_Channel), fps, quality, half, format, dx0, dy0, dx1,
                              dy1)) {
    video.VideoFormatValue = strcmp(format, "H264") == 0 ? COMPRESS_H264 : COMPRESS_MJPEG;
  }
  TakeCompressType(video.VideoFormatValue);
  m_wDataCallBackID = manager.RegistryDataCallBack(m_wReceiverID, DataCallback, static_cast<DWORD>(m_Channel), this,
                                                   this, MotionCallback, GetID());
  m_SharedReceiverID = m_wReceiverID | (static_cast<DWORD>(m_wDataCallBackID) << 16);
  manager.Connect(m_SharedReceiverID, static_cast<int>(m_Channel));
  video.FramerateValue.Format("%d", fps);
  video.QualityValue.Format("%d", quality);
  video.ResolutionValue = half ? "half" : "full";
  LITE_CONNECT_PARAM record = param;
  if (ArecontSetVideoParam2(&record, &video) != 1) QV_ASSERT_FAILF("Arecont shared settings unsaved");
}

bool CArecontIPCam::StartOwnReceiver(const LITE_CONNECT_PARAM& param) {
  const CAMERA_VIDEO_PARAM& video = m_ConnectVideo;
  const LITE_MODEL_PARAM* row = Row();
  const bool h264 = video.VideoFormatValue == COMPRESS_H264;
  CArecontReceiver& receiver = h264 ? static_cast<CArecontReceiver&>(m_H264Receiver) : m_MjpegReceiver;
  receiver.m_dx0 = m_iLeft;
  receiver.m_dy0 = m_iTop;
  receiver.m_dx1 = m_iRight;
  receiver.m_dy1 = m_iBottom;
  receiver.m_Resolution = video.ResolutionValue == "half" ? 1 : 0;
  receiver.m_Quality = atoi(video.QualityValue.c_str());
  receiver.m_Framerate = atoi(video.FramerateValue.c_str());
  receiver.m_Protocol = param.Protocol;
  TakeCompressType(video.VideoFormatValue);
  if (param.Protocol == LITE_PROTOCOL_UDP) receiver.RegisterMotionCallBack(MotionCallback, GetID());
  else receiver.RegisterMotionCallBack(nullptr, -1);
  const long buffer = static_cast<long>(EstimateVideoBufferSize());
  return (h264 ? m_H264Receiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, row->CamNum, m_Channel, buffer,
                                        DataCallback, this)
               : m_MjpegReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, row->CamNum, m_Channel, buffer,
                                         DataCallback, this)) != FALSE;
}

CCamDriver::ConnectStep CArecontIPCam::StartReceivers(const LITE_CONNECT_PARAM& param) {
  const LITE_MODEL_PARAM* row = Row();
  const eCompressType format = m_ConnectVideo.VideoFormatValue;
  m_bUnderSharedMode = ArecontUseSharedReceiver(&param);
  if (m_bUnderSharedMode) {
    StartShared(param);
  } else if (format == COMPRESS_MJPEG || format == COMPRESS_H264) {
    // Not shared: StopStreams stops only this channel's receivers.
    if (!StartOwnReceiver(param)) return ConnectStep::kFailed;
  } else {
    QV_ASSERT_FAILF("Arecont format %d", static_cast<int>(format));
  }

  if (param.Protocol == LITE_PROTOCOL_HTTP)
    m_MDReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, row->CamNum, m_Channel, MotionCallback, GetID());
  if (GetDINum() > 0 || GetDONum() > 0) {
    AimIOPoller(m_IOHandler, IOStatusCallback);
    m_IOHandler.Create();
  }
  return ConnectStep::kNext;
}

void CArecontIPCam::StopStreams() {
  if (m_bUnderSharedMode) SharedReceiverMgr().Disconnect(m_SharedReceiverID, static_cast<int>(m_Channel));
  StopMainStreams();
}

BOOL CArecontIPCam::GetVideoPacketType(PacketType* type, DWORD) {
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Arecont model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  *type = m_CompressType == COMPRESS_MJPEG ? kPACKET_TYPE_I : kPACKET_TYPE_NONE;
  return *type != kPACKET_TYPE_NONE;
}

BOOL CArecontIPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Arecont model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  *type = kPACKET_TYPE_NONE;
  // Long frames are typed from their head: the slice header comes first.
  if (m_CompressType == COMPRESS_H264)
    *type = static_cast<PacketType>(H264FrameType(frame, length <= 511 ? length : 504));
  return *type != kPACKET_TYPE_NONE;
}

BOOL CArecontIPCam::GetAudioPacketType(PacketType* type) {
  if (Row() == nullptr) QV_ASSERT_FAILF("Arecont model index %d", m_ModelIndex);
  *type = kPACKET_TYPE_NONE;
  return FALSE;
}

BOOL CArecontIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("Arecont sub-stream kind %d", kind);
    return FALSE;
  }
  if (m_HostIP[0] == '\0' || Row() == nullptr) return FALSE;
  // One receiver serves both kinds.
  if (GetDualStreamingConnectStatus(kDUAL_STREAM_CIF) != qvCamDisconnect) return TRUE;
  SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamConnecting);
  SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamConnecting);
  if (m_iLeft >= 0 && m_iTop >= 0) {
    m_cif_MjpegReceiver.m_dx0 = m_iLeft;
    m_cif_MjpegReceiver.m_dy0 = m_iTop;
    m_cif_MjpegReceiver.m_dx1 = m_iLeft + Row()->MaxWidth;
    m_cif_MjpegReceiver.m_dy1 = m_iTop + Row()->MaxHeight;
  }
  return m_cif_MjpegReceiver.ConnectEx(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, Row()->CamNum, m_Channel,
                                       static_cast<long>(EstimateVideoBufferSize()), "320x240", CIFDataCallback, this,
                                       QCIFDataCallback, this);
}

BOOL CArecontIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("Arecont sub-stream kind %d", kind);
    return FALSE;
  }
  if (GetDualStreamingConnectStatus(kind) == qvCamDisconnect) return TRUE;
  if (kind == kDUAL_STREAM_CIF) m_cif_MjpegReceiver.Disconnect();
  SetDualStreamingConnectStatus(kind, qvCamDisconnect);
  return TRUE;
}
