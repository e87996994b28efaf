#include "IPCamNAS/Mobotix/MobotixIPCam.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Mobotix/MobotixIPCamInfo.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"
#include "core/IPCamInfo.h"

namespace {

constexpr int kFormatPageLimit = 2048;

bool At(const BYTE* p, int i, const char* bytes, int n) { return memcmp(p + i, bytes, static_cast<size_t>(n)) == 0; }

}  // namespace

PacketType MobotixMxpegFrameType(const BYTE* data, int length) {
  PacketType type = kPACKET_TYPE_P;
  int limit = length;
  for (int i = 0; i < length; ++i) {
    if (i < length - 5 && At(data, i, "M1IMG", 5)) {
      type = kPACKET_TYPE_I;
    } else if (i < length - 2 && At(data, i, "MXM", 3)) {
      limit = i + 11;
    } else if (i < length - 2 && data[i] == 0xFF && (data[i + 1] == 0xDB || data[i + 1] == 0xDA)) {
      break;
    }
    if (i > limit && data[i] != 0xFF) break;
  }
  return type;
}

CMobotixIPCam::CMobotixIPCam() : m_dwAudioCodec(0), m_bAudioEnable(FALSE) {
  strcpy(m_DefaultVideoFormat, "mjpeg");
  m_bAudioPacketReady = TRUE;
}

CMobotixIPCam::~CMobotixIPCam() {
  m_MjpegReceiver.Disconnect();
  m_MDReceiver.Disconnect();
  m_qcif_MjpegReceiver.Disconnect();
  m_cif_MjpegReceiver.Disconnect();
}

int CMobotixIPCam::GetModelIndex(const char* modelName) {
  if (modelName == nullptr || !IsSafeString(modelName, 32, nullptr)) return -1;
  for (int i = 0; i < sm_MobotixModelCount; ++i) {
    if (strcmp(sm_MobotixModelParam[i].Name, modelName) == 0) return i;
  }
  return -1;
}

const LITE_MODEL_PARAM* CMobotixIPCam::Row() const { return kMobotixModels.At(m_ModelIndex); }
int CMobotixIPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CMobotixIPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

bool CMobotixIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return m_ModelIndex >= 0 && Row() != nullptr && param.HostIP[0] != '\0';
}

CCamDriver::ConnectStep CMobotixIPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  char page[kFormatPageLimit] = "";
  if (!CamHttpRead(Camera(), "/control/control?read&section=mxpegparam&motionjpeg", page, sizeof(page),
                   CamTiming().recvMs)) {
    return ConnectStep::kFailed;
  }
  char value[16] = "";
  MobotixGetOptionsAsString3(page, "motionjpeg=", value);
  const bool mjpeg = strcmp(value, "disable") == 0;
  strcpy(m_DefaultVideoFormat, mjpeg ? "mjpeg" : "mxpeg");
  m_PrevCompressType = m_CompressType;
  m_CompressType = mjpeg ? COMPRESS_MJPEG : COMPRESS_MXPEG;
  m_dwAudioCodec = qvACodecG711;
  m_bAudioEnable = TRUE;
  m_dwPTZCaps = 0;
  m_bCompressTypeChanged = TRUE;
  // The channel's stored setting decides the audio; none stored: off.
  CAMERA_VIDEO_PARAM stored;
  stored.bEnableAudio = FALSE;
  CAMERA_PARAM_INI flags;
  memset(&flags, 0, sizeof(flags));
  flags.EnableAudioInIni = TRUE;
  IPCamLoadVideoParamFromIni(&param, &stored, &flags);
  m_bStreamAudio = stored.bEnableAudio;
  return ConnectStep::kNext;
}

CCamDriver::ConnectStep CMobotixIPCam::StartReceivers(const LITE_CONNECT_PARAM&) {
  m_MjpegReceiver.RegisterIOStatusCallBack(IOStatusCallback, this);
  if (!m_MjpegReceiver.Connect(m_HostIP, m_Base64Auth, m_Port, m_Channel, static_cast<long>(EstimateVideoBufferSize()),
                               DataCallback, this, m_CompressType == COMPRESS_MXPEG, m_bStreamAudio, GetDINum(),
                               GetDONum())) {
    return ConnectStep::kFailed;
  }
  m_MDReceiver.Connect(m_HostIP, m_Base64Auth, m_Port, m_Channel, MotionCallback, GetID());
  return ConnectStep::kNext;
}

void CMobotixIPCam::StopStreams() {
  m_MjpegReceiver.Disconnect();
  m_MDReceiver.Disconnect();
}

BOOL CMobotixIPCam::GetVideoPacketType(PacketType*, DWORD) { return FALSE; }

BOOL CMobotixIPCam::GetVideoPacketType(PacketType* type, const BYTE* data, int length) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Mobotix model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  *type = m_CompressType == COMPRESS_MJPEG ? kPACKET_TYPE_I : MobotixMxpegFrameType(data, length);
  return TRUE;
}

BOOL CMobotixIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Mobotix model index %d", m_ModelIndex);
    return *type != kPACKET_TYPE_NONE;
  }
  *type = kPACKET_TYPE_AG711_ALAW;
  return TRUE;
}

BOOL CMobotixIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  return MobotixGetSubStreamParam(param, sub);
}

BOOL CMobotixIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("Mobotix sub-stream kind %d", static_cast<int>(kind));
    return FALSE;
  }
  if (m_HostIP[0] == '\0') return FALSE;
  if (GetDualStreamingConnectStatus(kind) != qvCamDisconnect) return TRUE;
  SetDualStreamingConnectStatus(kind, qvCamConnecting);
  const bool qcif = kind == kDUAL_STREAM_QCIF;
  return (qcif ? m_qcif_MjpegReceiver : m_cif_MjpegReceiver)
      .Connect(qcif ? 2 : 3, m_HostIP, m_Base64Auth, m_Port, m_Channel, static_cast<long>(EstimateVideoBufferSize()),
               qcif ? "160x120" : "320x240", qcif ? QCIFDataCallback : CIFDataCallback, this);
}

BOOL CMobotixIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) {
  if (GetDualStreamingConnectStatus(kind) == qvCamDisconnect) return TRUE;
  if (!IsSubStreamKind(kind)) return FALSE;
  (kind == kDUAL_STREAM_QCIF ? m_qcif_MjpegReceiver : m_cif_MjpegReceiver).Disconnect();
  SetDualStreamingConnectStatus(kind, qvCamDisconnect);
  return TRUE;
}
