#include "IPCamNAS/Hunt/HuntIPCam.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "IPCamNAS/Hunt/HuntIPCamInfo.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"

namespace {
constexpr int kAudioBufferSize = 1024;
constexpr long kSecondStream = 2;
}  // namespace

CHuntIPCam::CHuntIPCam() : m_dwAudioCodec(0), m_bAudioEnable(FALSE) {
  strcpy(m_DefaultVideoFormat, "MPEG4");
  m_bAudioPacketReady = TRUE;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
}

CHuntIPCam::~CHuntIPCam() {
  m_SubStreamReceiver.Disconnect();
  StopStreams();
}

const LITE_MODEL_PARAM* CHuntIPCam::Row() const { return kHuntModels.At(m_ModelIndex); }

int CHuntIPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CHuntIPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

void CHuntIPCam::StopStreams() {
  m_IOHandler.Release();
  m_MjpegReceiver.Disconnect();
  m_Mpeg4Receiver.Disconnect();
  m_H264Receiver.Disconnect();
  m_AudioReceiver.Disconnect();
}

bool CHuntIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return m_ModelIndex >= 0 && m_ModelIndex < kHuntModelCount;
}

CCamDriver::ConnectStep CHuntIPCam::ReadCamera(const LITE_CONNECT_PARAM&) {
  const LITE_MODEL_PARAM& row = sm_HuntModelParam[m_ModelIndex];
  const HuntCamera cam = Camera();
  char settingsPage[48];
  snprintf(settingsPage, sizeof(settingsPage), "/GetMultimedia.cgi?CH=%ld", ChannelIndex());
  m_dwAudioCodec = static_cast<DWORD>(row.AudioCodec);
  m_bAudioEnable = FALSE;
  if (m_dwAudioCodec != 0 && !ReadAudioEnabled(cam, settingsPage)) return ConnectStep::kFailed;
  m_dwPTZCaps = row.PTZCaps;
  if (row.AudioCodec == qvACodecG711) HuntHttpSend(cam, "/SetMultimedia.cgi?Audio_Type=2");
  if (!ReadVideoMode(cam, settingsPage)) return ConnectStep::kFailed;
  m_VideoPort = ReadVideoPort(cam);
  m_bCompressTypeChanged = TRUE;
  return ConnectStep::kNext;
}

bool CHuntIPCam::ReadAudioEnabled(const HuntCamera& cam, const char* settingsPage) {
  char answer[2048] = "";
  if (!HuntHttpRead(cam, settingsPage, answer, sizeof(answer))) return false;
  const char* audioAt = strstr(answer, "Audio=");
  char audio[32] = "";
  HuntGetParameterAsString(audioAt ? audioAt : answer, "Audio", audio, sizeof(audio));
  m_bAudioEnable = strcmp(audio, "1") == 0 ? TRUE : FALSE;
  return true;
}

bool CHuntIPCam::ReadVideoMode(const HuntCamera& cam, const char* settingsPage) {
  char answer[2048] = "";
  if (!HuntHttpRead(cam, "/GetStatus.cgi", answer, sizeof(answer), HUNT_WAIT_STATUS)) {
    QV_ASSERT_FAILF("Hunt camera %ld: no status page", GetID());
    return false;
  }
  if (!HuntGetParameterAsString(answer, "mode=", m_DefaultVideoFormat, sizeof(m_DefaultVideoFormat))) {
    if (HuntHttpRead(cam, settingsPage, answer, sizeof(answer))) {
      HuntGetParameterAsString(answer, "Mode", m_DefaultVideoFormat, sizeof(m_DefaultVideoFormat));
    }
  }
  m_PrevCompressType = m_CompressType;
  if (strcmp(m_DefaultVideoFormat, "mpeg4") == 0) {
    m_CompressType = COMPRESS_MPEG4;
  } else if (strcmp(m_DefaultVideoFormat, "mjpeg") == 0) {
    m_CompressType = COMPRESS_MJPEG;
  } else if (strcmp(m_DefaultVideoFormat, "h264") == 0) {
    m_CompressType = COMPRESS_H264;
  } else {
    QV_ASSERT_FAILF("Hunt camera %ld: video mode %s", GetID(), m_DefaultVideoFormat);
    return false;
  }
  return true;
}

long CHuntIPCam::ReadVideoPort(const HuntCamera& cam) {
  char answer[2048] = "";
  long videoPort = m_Port;
  if (HuntHttpRead(cam, "/GetNetwork.cgi", answer, sizeof(answer))) {
    char port[32];
    if (HuntGetParameterAsString(answer, "Video_Port", port, sizeof(port))) {
      char* end = nullptr;
      const long value = strtol(port, &end, 10);
      if (end != port && value > 0 && value <= 65535) videoPort = value;
    }
  }
  return videoPort;
}

CCamDriver::ConnectStep CHuntIPCam::StartReceivers(const LITE_CONNECT_PARAM&) {
  CHuntVideoReceiver* video = &m_MjpegReceiver;
  if (m_CompressType == COMPRESS_MPEG4) video = &m_Mpeg4Receiver;
  if (m_CompressType == COMPRESS_H264) video = &m_H264Receiver;
  if (!video->Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_VideoPort, m_Channel,
                      static_cast<long>(EstimateVideoBufferSize()), sm_HuntModelParam[m_ModelIndex].IsVideoServer,
                      GetID(), MotionCallback, IOStatusCallback, DataCallback, this)) {
    return ConnectStep::kFailed;
  }
  if (m_bAudioEnable && (m_dwAudioCodec == qvACodecPCM || m_dwAudioCodec == qvACodecG711)) {
    m_AudioReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, kAudioBufferSize, FALSE,
                            DataCallback, this);
  }
  if (GetDINum() > 0 || GetDONum() >= 1) {
    AimIOPoller(m_IOHandler, IOStatusCallback);
    m_IOHandler.Create(GetDINum(), GetDONum());
  }
  return ConnectStep::kNext;
}

BOOL CHuntIPCam::GetVideoPacketType(PacketType*, DWORD) { return FALSE; }

BOOL CHuntIPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  if (!Row()) {
    QV_ASSERT_FAILF("Hunt model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  switch (m_CompressType) {
    case COMPRESS_MJPEG: *type = kPACKET_TYPE_I; break;
    case COMPRESS_MPEG4: {
      const bool header = frame != nullptr && length >= 4 && frame[0] == 0 && frame[1] == 0 && frame[2] == 1 &&
                          (frame[3] == 0xB0 || frame[3] == 0xB3 || frame[3] == 0x00);
      *type = header ? kPACKET_TYPE_I : kPACKET_TYPE_P;
      break;
    }
    case COMPRESS_H264: *type = static_cast<PacketType>(H264FrameType(frame, length)); break;
    default: *type = kPACKET_TYPE_NONE; break;
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL CHuntIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (Row() && m_dwAudioCodec == qvACodecPCM) {
    *type = kPACKET_TYPE_ADPCM_HUNT;
  } else if (Row() && m_dwAudioCodec == qvACodecG711) {
    *type = kPACKET_TYPE_AG711;
  } else {
    QV_ASSERT_FAILF("Hunt audio codec %lu, model %d", static_cast<unsigned long>(m_dwAudioCodec), m_ModelIndex);
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL CHuntIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  return HuntGetSubStreamParam(param, sub);
}

BOOL CHuntIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("Hunt sub-stream kind %d", kind);
    return FALSE;
  }
  if (m_HostIP[0] == '\0') return FALSE;
  if (GetDualStreamingConnectStatus(kind) != qvCamDisconnect) return TRUE;
  // One receiver feeds both sub-streams.
  SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamConnecting);
  SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamConnecting);
  if (!HuntHttpSend(Camera(), "/SetMultimedia.cgi?CH=1&Jpeg_Quality=3&Video_Size=320x240&Fps=5&Mode=mjpeg")) {
    return FALSE;
  }
  // A receiver still running for the other kind already feeds this one.
  if (m_SubStreamReceiver.ThreadExists()) return TRUE;
  return m_SubStreamReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, kSecondStream,
                                     Row() ? Row()->IsVideoServer : FALSE, static_cast<long>(EstimateVideoBufferSize()),
                                     CIFDataCallback, QCIFDataCallback, this);
}

BOOL CHuntIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("Hunt sub-stream kind %d", kind);
    return FALSE;
  }
  if (GetDualStreamingConnectStatus(kind) == qvCamDisconnect) return TRUE;
  if (kind == kDUAL_STREAM_CIF && m_SubStreamReceiver.ThreadExists()) m_SubStreamReceiver.Disconnect();
  SetDualStreamingConnectStatus(kind, qvCamDisconnect);
  return TRUE;
}
