#include "IPCamNAS/Sony/SonyIPCam.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Sony/SonyIPCamInfo.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"
#include "core/IPCamInfo.h"

namespace {

constexpr int kInquirySize = 4096;
constexpr int kCameraInquirySize = 4000;
constexpr int kServerInquirySize = 2048;
constexpr long kAudioBuffer = 640;
constexpr int kStoredRateDefault = 15;

constexpr SONY_ONLY_MODEL_PARAM Only(BOOL doInq, int quality, BOOL patrol) {
  return SONY_ONLY_MODEL_PARAM{doInq, quality, patrol};
}

bool HasPrefix(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

}  // namespace

// Rows 61 and 62 belong to no model.
const SONY_ONLY_MODEL_PARAM sm_SonyOnlyModelParam[sm_SonyOnlyModelCount] = {
    Only(FALSE, 10, FALSE), Only(FALSE, 10, FALSE), Only(FALSE, 10, TRUE),  Only(FALSE, 5, FALSE),
    Only(FALSE, 5, FALSE),  Only(FALSE, 5, FALSE),  Only(FALSE, 5, FALSE),  Only(FALSE, 5, FALSE),
    Only(FALSE, 5, FALSE),  Only(FALSE, 5, TRUE),   Only(TRUE, 10, FALSE),  Only(TRUE, 10, FALSE),
    Only(TRUE, 10, FALSE),  Only(TRUE, 10, FALSE),  Only(TRUE, 10, TRUE),   Only(TRUE, 10, TRUE),
    Only(TRUE, 10, TRUE),   Only(TRUE, 10, TRUE),   Only(FALSE, 10, FALSE), Only(TRUE, 10, FALSE),
    Only(TRUE, 10, FALSE),  Only(TRUE, 10, FALSE),  Only(TRUE, 10, FALSE),  Only(TRUE, 10, FALSE),
    Only(TRUE, 10, FALSE),  Only(TRUE, 10, TRUE),   Only(TRUE, 10, TRUE),   Only(TRUE, 10, TRUE),
    Only(TRUE, 10, TRUE),   Only(FALSE, 10, FALSE), Only(FALSE, 10, FALSE), Only(TRUE, 10, TRUE),
    Only(TRUE, 10, TRUE),   Only(TRUE, 10, TRUE),   Only(TRUE, 10, TRUE),   Only(TRUE, 10, TRUE),
    Only(TRUE, 10, TRUE),   Only(TRUE, 10, TRUE),   Only(TRUE, 10, TRUE),   Only(TRUE, 10, TRUE),
    Only(TRUE, 10, FALSE),  Only(TRUE, 10, FALSE),  Only(TRUE, 10, FALSE),  Only(TRUE, 10, FALSE),
    Only(TRUE, 10, FALSE),  Only(TRUE, 10, TRUE),   Only(TRUE, 10, FALSE),  Only(TRUE, 10, FALSE),
    Only(FALSE, 10, FALSE), Only(TRUE, 10, FALSE),  Only(FALSE, 10, FALSE), Only(TRUE, 10, FALSE),
    Only(TRUE, 10, FALSE),  Only(FALSE, 10, FALSE), Only(TRUE, 10, FALSE),  Only(TRUE, 10, FALSE),
    Only(TRUE, 10, FALSE),  Only(TRUE, 10, FALSE),  Only(FALSE, 10, FALSE), Only(FALSE, 10, FALSE),
    Only(FALSE, 10, FALSE), Only(TRUE, 10, FALSE),  Only(TRUE, 10, FALSE),
};

CSonyIPCam::CSonyIPCam()
    : m_dwAudioCodec(0), m_bAudioEnable(FALSE), m_dwTimeAfterSendCgi(0), m_bZoomStop(TRUE), m_iGeneration(-1) {
  strcpy(m_DefaultVideoFormat, "jpeg");
  m_bAudioPacketReady = TRUE;
  m_dwDOStatus = 0;
}

CSonyIPCam::~CSonyIPCam() {
  StopStreams();
  m_subStream_MjpegReceiver.Disconnect();
  m_subStream_MjpegReceiver2.Disconnect();
}

const LITE_MODEL_PARAM* CSonyIPCam::Row() const { return kSonyModels.At(m_ModelIndex); }

bool CSonyIPCam::Mpeg4Model() const { return Row() != nullptr && strstr(Row()->VideoCodecDesc, "MPEG4") != nullptr; }

bool CSonyIPCam::ModelIn(std::initializer_list<const char*> names) const {
  if (Row() == nullptr) return false;
  for (const char* n : names) {
    if (strcmp(Row()->Name, n) == 0) return true;
  }
  return false;
}

int CSonyIPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CSonyIPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

BOOL CSonyIPCam::Send(const QvString& path) { return CamHttpSend(Camera(), path.c_str(), CamTiming().recvMs); }

BOOL CSonyIPCam::Read(const char* path, char* body, int bodySize) {
  return CamHttpRead(Camera(), path, body, bodySize, CamTiming().recvMs);
}

void CSonyIPCam::StopStreams() {
  m_IOHandler.Release();
  m_MDReceiver.Disconnect();
  m_AudioReceiver.Disconnect();
  m_Mpeg4Receiver.Disconnect();
  m_MjpegReceiver.Disconnect();
}

bool CSonyIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) {
    m_ModelIndex = GetModelIndex(param.ModelName);
    if (m_ModelIndex < 0) return false;
  }
  return Row() != nullptr;
}

void CSonyIPCam::ReadCameraInquiry(bool mpeg4Model) {
  char camera[kCameraInquirySize] = "";
  Read("/command/inquiry.cgi?inq=camera", camera, sizeof(camera));
  if (m_iGeneration == 1) {
    strcpy(m_DefaultVideoFormat, "jpeg");
  } else if (mpeg4Model) {
    // A missing (or over-long) value keeps the format of the last connect.
    SonyGetOptionsAsString2(camera, m_iGeneration == 5 ? "ImageCodec1" : "ImageCodec", m_DefaultVideoFormat,
                            sizeof(m_DefaultVideoFormat));
  }
  char codec[16] = "";
  if (SonyGetOptionsAsString2(camera, "AudInCodec", codec, sizeof(codec))) {
    if (strcmp(codec, "g711_64") == 0) {
      m_dwAudioCodec = qvACodecG711;
    } else if (strcmp(codec, "g726_40") == 0) {
      if (m_iGeneration == 5) {
        m_dwAudioCodec = qvACodecG726_40;
      } else {
        // The older cameras' 40 kbit/s stream is not read: ask for 32.
        Send("/command/camera.cgi?AudInCodec=g726_32");
        m_dwAudioCodec = qvACodecG726_32;
      }
    } else if (strcmp(codec, "g726_32") == 0) {
      m_dwAudioCodec = qvACodecG726_32;
    } else if (strcmp(codec, "g726_24") == 0) {
      m_dwAudioCodec = qvACodecG726_24;
    } else if (strcmp(codec, "g726_16") == 0) {
      m_dwAudioCodec = qvACodecG726_16;
    }
  }
  char audioIn[8] = "";
  if (SonyGetOptionsAsString2(camera, "AudioIn", audioIn, sizeof(audioIn)) && strcmp(audioIn, "on") == 0) {
    m_bAudioEnable = TRUE;
  }
}

void CSonyIPCam::ReadServerInquiry() {
  char format[kServerInquirySize] = "";
  Read("/command/inquiry.cgi?inq=imageformat", format, sizeof(format));
  char value[16] = "";
  const bool jpeg =
      SonyGetOptionsAsString2(format, QvString().Format("Vi%ldImageCodec", m_Channel).c_str(), value, sizeof(value)) &&
      strcmp(value, "0") == 0;
  strcpy(m_DefaultVideoFormat, jpeg ? "jpeg" : "mpeg4");
  m_dwAudioCodec = qvACodecG711;
  char sound[kServerInquirySize] = "";
  Read("/command/inquiry.cgi?inq=sound", sound, sizeof(sound));
  char audioIn[8] = "";
  if (SonyGetOptionsAsString2(sound, "AudioIn", audioIn, sizeof(audioIn)) && strcmp(audioIn, "1") == 0) {
    m_bAudioEnable = TRUE;
  }
}

CCamDriver::ConnectStep CSonyIPCam::ReadCamera(const LITE_CONNECT_PARAM&) {
  m_iGeneration = SonyGeneration(m_ModelIndex);
  const bool mpeg4Model = Mpeg4Model();
  char reply[kInquirySize] = "";
  if (!Read(mpeg4Model ? "/command/inquiry.cgi?inq=system" : "/command/inquiry.cgi?inq=sysinfo", reply,
            sizeof(reply))) {
    return ConnectStep::kFailed;
  }
  if (m_iGeneration != 0) {
    ReadCameraInquiry(mpeg4Model);
  } else {
    ReadServerInquiry();
  }
  m_dwPTZCaps = Row()->PTZCaps;
  return ConnectStep::kNext;
}

bool CSonyIPCam::StartVideo(const LITE_CONNECT_PARAM& param) {
  const BOOL isVideoServer = Row()->IsVideoServer;
  const long bufferSize = static_cast<long>(EstimateVideoBufferSize());
  const bool h264 = HasPrefix(m_DefaultVideoFormat, "h264");
  const bool mpeg4 = HasPrefix(m_DefaultVideoFormat, "mpeg4");
  if (!h264 && !mpeg4 && !HasPrefix(m_DefaultVideoFormat, "jpeg")) return true;
  m_PrevCompressType = m_CompressType;
  m_CompressType = h264 ? COMPRESS_H264 : mpeg4 ? COMPRESS_MPEG4 : COMPRESS_MJPEG;
  m_bCompressTypeChanged = TRUE;
  if (h264 || mpeg4) {
    return m_Mpeg4Receiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, isVideoServer, bufferSize,
                                   DataCallback, this, h264 ? TRUE : FALSE) != FALSE;
  }
  if (m_iGeneration == 1) {
    CAMERA_VIDEO_PARAM video;
    video.bHasAudio = FALSE;
    video.bEnableAudio = FALSE;
    CAMERA_PARAM_INI flags{};
    flags.FramerateInIni = TRUE;
    IPCamLoadVideoParamFromIni(&param, &video, &flags);
    int rate = atoi(video.FramerateValue.c_str());
    if (rate < 0 || rate > 30) rate = kStoredRateDefault;
    m_MjpegReceiver.m_iFrameRate = rate;
    m_MjpegReceiver.m_bMjpegOnly = TRUE;
  }
  return m_MjpegReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, isVideoServer, bufferSize,
                                 DataCallback, this) != FALSE;
}

CCamDriver::ConnectStep CSonyIPCam::StartReceivers(const LITE_CONNECT_PARAM& param) {
  const LITE_MODEL_PARAM* row = Row();
  if (!StartVideo(param)) return ConnectStep::kFailed;
  if (m_bAudioEnable) {
    m_AudioReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, kAudioBuffer, DataCallback, this);
  }
  if (m_iGeneration == 5 && ModelIn({"SNT-EP154", "SNT-EP104", "SNC-CH120", "SNC-CH260"})) {
    Send("/command/system.cgi?AlarmData=on");
  }
  if (row->SupportMotionDetect && !(m_CompressType == COMPRESS_H264 && m_iGeneration == 3)) {
    Send("/command/motiondetection.cgi?MdAlarmData=on");
    m_MDReceiver.Connect(m_iGeneration, m_HostIP, m_Base64Auth, m_Port, m_Channel, MotionCallback, GetID(), row->Name);
  }
  if (GetDINum() > 0 || GetDONum() >= 1) {
    m_IOHandler.m_bOutputEnable = sm_SonyOnlyModelParam[m_ModelIndex].HasDoInq;
    m_IOHandler.m_bMjpegOnly = m_iGeneration == 1 ? TRUE : FALSE;
    AimIOPoller(m_IOHandler, IOStatusCallback);
    m_IOHandler.Create(GetDINum(), GetDONum(), m_iGeneration);
  }
  return ConnectStep::kNext;
}

BOOL CSonyIPCam::GetVideoPacketType(PacketType*, DWORD) { return FALSE; }

BOOL CSonyIPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Sony model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  if (m_CompressType == COMPRESS_MJPEG) {
    *type = kPACKET_TYPE_I;
  } else if (m_CompressType == COMPRESS_MPEG4) {
    *type = static_cast<PacketType>(GetMpeg4FrameType(frame, length < 512 ? length : 512));
  } else if (m_CompressType == COMPRESS_H264) {
    *type = static_cast<PacketType>(H264FrameType(frame, length));
  } else {
    *type = kPACKET_TYPE_NONE;
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL CSonyIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Sony model index %d", m_ModelIndex);
    return FALSE;
  }
  switch (m_dwAudioCodec) {
    case qvACodecG711: *type = kPACKET_TYPE_AG711_MULAW; break;
    case qvACodecG726_40: *type = kPACKET_TYPE_G726_40_B_RS2; break;
    case qvACodecG726_32: *type = kPACKET_TYPE_G726_32_B_RS2; break;
    case qvACodecG726_24: *type = kPACKET_TYPE_G726_24_B_RS3; break;
    case qvACodecG726_16: *type = kPACKET_TYPE_G726_16_B_RS2; break;
    default: break;
  }
  return *type != 0;
}

BOOL CSonyIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  return SonyGetSubStreamParam(param, sub);
}

BOOL CSonyIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("Sony sub-stream kind %d", kind);
    return FALSE;
  }
  if (m_HostIP[0] == '\0') return FALSE;
  // One source serves both kinds.
  if (GetDualStreamingConnectStatus(kDUAL_STREAM_CIF) != qvCamDisconnect) return TRUE;
  SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamConnecting);
  SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamConnecting);
  const LITE_MODEL_PARAM* row = Row();
  const BOOL isVideoServer = row != nullptr ? row->IsVideoServer : FALSE;
  const long bufferSize = static_cast<long>(EstimateVideoBufferSize());
  const bool mainJpeg = HasPrefix(m_DefaultVideoFormat, "jpeg");
  if (m_iGeneration >= 2 && m_iGeneration <= 4 && !mainJpeg) {
    Send("/command/camera.cgi?JpQuality=5&JpImageSize=320,0");
  }
  if (m_iGeneration != 5) {
    return m_subStream_MjpegReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, isVideoServer,
                                             bufferSize, CIFDataCallback, QCIFDataCallback, this);
  }

  char camera[kInquirySize] = "";
  char codec[16] = "";
  const bool secondJpeg = Read("/command/inquiry.cgi?inq=camera", camera, sizeof(camera)) &&
                          SonyGetOptionsAsString2(camera, "ImageCodec2", codec, sizeof(codec)) &&
                          strcmp(codec, "jpeg") == 0;
  bool usable = false;
  if (!(row != nullptr && SonyIsMotionRestrictionModel(row->Name) && !secondJpeg)) {
    {
      CSocketHelper probe;
      probe.Open(m_HostIP, static_cast<int>(m_Port), CamTiming().connectMs);
      if (!probe.IsOk()) {
        QV_ASSERT_FAILF("Sony camera %ld: no connection for the second stream", GetID());
        return FALSE;
      }
    }
    Send("/command/camera.cgi?ImageCodec2=jpeg&ImageSize2=320,240&Bandwidth2=0.5&FrameRate2=3&Quality2=8");
    CamSleepMs(CamTiming().secondStreamSettleMs);
    CSocketHelper sock;
    CamExchangeSpec spec;
    spec.host = m_HostIP;
    spec.port = static_cast<DWORD>(m_Port);
    spec.connectMs = static_cast<int>(CamTiming().connectMs);
    spec.recvMs = CamTiming().recvMs;
    QvString request("GET /image2 HTTP/1.0\r\n");
    if (m_Base64Auth[0] != '\0') request += QvString().Format("Authorization: Basic %s\r\n", m_Base64Auth);
    request += "\r\n";
    const CamExchangeResult probe = CamHttpExchange(sock, spec, request);
    if (probe.error != CAM_EX_OK) return FALSE;
    usable = strstr(probe.head.c_str(), "200 OK") != nullptr;
  }
  if (usable) {
    if (!m_MjpegReceiver.GetConnectedStatus() && !m_Mpeg4Receiver.GetConnectedStatus()) return FALSE;
    m_subStream_MjpegReceiver2.RegisterSubStreamDataCallBack(CIFDataCallback);
    m_subStream_MjpegReceiver2.RegisterSubStreamMinDataCallBack(QCIFDataCallback);
    return m_subStream_MjpegReceiver2.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, isVideoServer,
                                              bufferSize, nullptr, this);
  }
  if (mainJpeg) {
    m_MjpegReceiver.RegisterSubStreamDataCallBack(CIFDataCallback);
    m_MjpegReceiver.RegisterSubStreamMinDataCallBack(QCIFDataCallback);
    m_MjpegReceiver.UseOriginalMainStream();
    return TRUE;
  }
  if (!HasPrefix(m_DefaultVideoFormat, "mpeg4") && !HasPrefix(m_DefaultVideoFormat, "h264")) return TRUE;
  return m_subStream_MjpegReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, isVideoServer,
                                           bufferSize, CIFDataCallback, QCIFDataCallback, this);
}

BOOL CSonyIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("Sony sub-stream kind %d", kind);
    return FALSE;
  }
  if (GetDualStreamingConnectStatus(kind) == qvCamDisconnect) return TRUE;
  if (kind == kDUAL_STREAM_CIF) {
    m_subStream_MjpegReceiver.Disconnect();
    m_subStream_MjpegReceiver2.Disconnect();
    // A main stream that fed the sub-streams stops feeding them, so their
    // state stays disconnected.
    m_MjpegReceiver.RegisterSubStreamDataCallBack(nullptr);
    m_MjpegReceiver.RegisterSubStreamMinDataCallBack(nullptr);
  }
  SetDualStreamingConnectStatus(kind, qvCamDisconnect);
  return TRUE;
}
