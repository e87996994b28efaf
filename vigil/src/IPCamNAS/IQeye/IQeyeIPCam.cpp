#include "IPCamNAS/CamKit/CamRtsp.h"
#include "IPCamNAS/IQeye/IQeyeIPCam.h"

#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"

namespace {

constexpr long kDefaultRtspPort = 554;
constexpr DWORD kDefaultAacRate = 48000;
constexpr int kReplySize = 6000;
constexpr int kLargeSinkBuffer = 1048576;
// Bit rates above this need the larger sink buffer.
constexpr long kLargeBitRate = 4000;
// One SEI unit a second is read for motion.
constexpr DWORD kMotionGapMs = 1000;

// The RTSP port a reply names after "1.17.3.1="; port unchanged without one.
void ReadRtspPort(const char* reply, long& port) {
  char value[32] = "";
  if (!IQeyeGetOptionsAsString(reply, "1.17.3.1=", value, sizeof(value))) return;
  const long n = strtol(value, nullptr, 10);
  if (n > 0 && n <= 65535) port = n;
}

}  // namespace

CIQeyeIPCam::CIQeyeIPCam()
    : m_MotionFunc(nullptr),
      m_dwAudioCodec(0),
      m_dwAACSampleRate(kDefaultAacRate),
      m_dPreMotiontime(0),
      m_dMotiontime(0),
      m_bHasMotion(FALSE),
      m_bPreHasMotion(FALSE) {
  strcpy(m_DefaultVideoFormat, "mjpeg");
  m_bAudioPacketReady = TRUE;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
}

CIQeyeIPCam::~CIQeyeIPCam() { StopStreams(); }

int CIQeyeIPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CIQeyeIPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

bool CIQeyeIPCam::SetDOLevel(int pin, bool on) {
  if (GetChStatus() == qvCamDisconnect || pin < 0 || pin + 1 > GetDONum()) return false;
  return SwitchOutput(pin, on, [&](DWORD) {
    return CamHttpSend(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth},
                       on ? "/set.oid?OidTR1.3.5.1=CLOSE" : "/set.oid?OidTR1.3.5.1=OPEN", CamTiming().recvMs) != FALSE;
  });
}

void CIQeyeIPCam::StopStreams() {
  m_IOHandler.Release();
  m_MjpegReceiver.Disconnect();
  m_rtspClient.Stop();
}

void CIQeyeIPCam::RegisterMDStatusCallBack(fnMotionCallback fn, long id) {
  CQvAutoLock data(&m_csData);
  m_MotionFunc = fn;
  m_ID = id;
}

bool CIQeyeIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  {
    // No stream runs: the frame path's members start afresh.
    CQvAutoLock data(&m_csData);
    m_bHasMotion = FALSE;
    m_bPreHasMotion = FALSE;
    m_bH264IFrameNoHeader = FALSE;
    m_MotionFunc = nullptr;
  }
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return Row() != nullptr;
}

CCamDriver::ConnectStep CIQeyeIPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  m_dwPTZCaps = Row()->PTZCaps;
  m_RtspPort = kDefaultRtspPort;
  m_bStreamAudio = false;
  m_bLowResolution = false;
  m_bLargeBitRate = false;
  m_bCompressTypeChanged = TRUE;
  m_PrevCompressType = m_CompressType;
  if (Row()->Series != Series_IQeye_Old) return ReadNewSeries(param) ? ConnectStep::kNext : ConnectStep::kFailed;
  m_CompressType = COMPRESS_MJPEG;
  char reply[kReplySize] = "";
  if (strcmp(Row()->Name, "IQA25S") == 0 &&
      CamHttpRead(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, "/get.oid?1.17.7.1&1.17.3.1&1.17.1.1", reply,
                  sizeof(reply), CamTiming().recvMs)) {
    char value[32] = "";
    if (IQeyeGetOptionsAsString(reply, "1.17.7.1=", value, sizeof(value)) && strcmp(value, "Enabled") == 0) {
      m_CompressType = COMPRESS_H264;
    }
    ReadRtspPort(reply, m_RtspPort);
  }
  return ConnectStep::kNext;
}

bool CIQeyeIPCam::ReadNewSeries(const LITE_CONNECT_PARAM& param) {
  CAMERA_VIDEO_PARAM video;
  LITE_CONNECT_PARAM record = param;
  if (!IQeyeGetVideoParam(&record, &video)) return false;
  m_CompressType = video.VideoFormatValue;
  char reply[kReplySize] = "";
  if (m_CompressType == COMPRESS_H264 &&
      CamHttpRead(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, "/get.oid?1.17.3.1&1.17.1.1", reply, sizeof(reply),
                  CamTiming().recvMs)) {
    ReadRtspPort(reply, m_RtspPort);
    if (video.bEnableAudio) {
      m_bStreamAudio = true;
      m_dwAudioCodec = qvACodecG711;
    }
  }
  m_bLowResolution = video.ResolutionValue == "0";
  m_bLargeBitRate = strtol(video.QualityValue.c_str(), nullptr, 10) > kLargeBitRate;
  return true;
}

bool CIQeyeIPCam::StartRtsp(LITE_PROTOCOL protocol) {
  const bool old = Row()->Series == Series_IQeye_Old;
  QvString url;
  if (!old) {
    const bool low = m_bLowResolution;
    if (protocol == LITE_PROTOCOL_HTTP) {
      url.Format(low ? "rtsp://%s/rtsp/now.mp4?res=low" : "rtsp://%s/rtsp/now.mp4", m_HostIP);
    } else {
      url.Format(low ? "rtsp://%s:%ld/now.mp4?res=low" : "rtsp://%s:%ld/now.mp4", m_HostIP, m_RtspPort);
    }
    if (low) {
      CQvAutoLock data(&m_csData);
      m_bH264IFrameNoHeader = TRUE;
    }
  } else {
    url.Format("rtsp://%s:%ld/now.mp4", m_HostIP, m_RtspPort);
  }
  m_rtspClient.setVideoOnly(!old && m_dwAudioCodec == qvACodecG711 && m_bStreamAudio ? FALSE : TRUE);
  m_rtspClient.setUrl(url.c_str());
  m_rtspClient.setUserName(m_UserName);
  m_rtspClient.setPassword(m_Password);
  switch (protocol) {
    case LITE_PROTOCOL_TCP: m_rtspClient.setStreamUseTCP(TRUE); break;
    case LITE_PROTOCOL_UDP: m_rtspClient.setStreamUseTCP(FALSE); break;
    case LITE_PROTOCOL_HTTP:
      m_rtspClient.setTunnelOverHTTPPortNum(static_cast<DWORD>(m_Port));
      m_rtspClient.setStreamUseTCP(TRUE);
      break;
    default: return false;
  }
  m_rtspClient.SetCallbackFunction(DataCallback, this);
  CamRtspWatchMain(m_rtspClient, *this);
  if (m_bLargeBitRate) m_rtspClient.SetNullSinkVideoBufferSize(kLargeSinkBuffer);
  if (Row()->SupportMotionDetect) RegisterMDStatusCallBack(MotionCallback, GetID());
  return m_rtspClient.Start() != FALSE;
}

CCamDriver::ConnectStep CIQeyeIPCam::StartReceivers(const LITE_CONNECT_PARAM& param) {
  if (m_CompressType == COMPRESS_H264) {
    if (!StartRtsp(param.Protocol)) return ConnectStep::kFailed;
  } else if (!m_MjpegReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel,
                                      static_cast<long>(EstimateVideoBufferSize()), DataCallback, this, MotionCallback,
                                      GetID())) {
    return ConnectStep::kFailed;
  }
  if (GetDINum() > 0 || GetDONum() >= 1) {
    AimIOPoller(m_IOHandler, IOStatusCallback);
    m_IOHandler.Create(GetDINum(), GetDONum());
  }
  return ConnectStep::kNext;
}

BOOL CIQeyeIPCam::GetVideoPacketType(PacketType* type, DWORD firstFourBytes) {
  if (type == nullptr) return FALSE;
  if (!Row()) {
    QV_ASSERT_FAILF("IQeye model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  if (m_CompressType == COMPRESS_MJPEG) {
    *type = kPACKET_TYPE_I;
  } else if (m_CompressType == COMPRESS_MPEG4) {
    *type = firstFourBytes == 0xB0010000 || firstFourBytes == 0xB3010000 ? kPACKET_TYPE_I : kPACKET_TYPE_P;
  } else {
    *type = kPACKET_TYPE_NONE;
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL CIQeyeIPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  if (!Row()) {
    QV_ASSERT_FAILF("IQeye model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  if (m_CompressType != COMPRESS_H264 || frame == nullptr || length <= 0) {
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  static const BYTE kSei[] = {0x00, 0x00, 0x00, 0x01, 0x06, 0x05};
  if (length >= static_cast<int>(sizeof(kSei)) && memcmp(frame, kSei, sizeof(kSei)) == 0) {
    GetMDinformation(frame, length);
  }
  *type = static_cast<PacketType>(H264FrameType(frame, length >= 512 ? 504 : length));
  return *type != kPACKET_TYPE_NONE;
}

BOOL CIQeyeIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (!Row()) {
    QV_ASSERT_FAILF("IQeye model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  if (m_dwAudioCodec == qvACodecG711) {
    *type = kPACKET_TYPE_AG711_MULAW;
  } else if (m_dwAudioCodec == qvACodecAAC && m_dwAACSampleRate == 48000) {
    *type = kPACKET_TYPE_AAAC_48K_2CH;
  } else {
    *type = kPACKET_TYPE_NONE;
  }
  return *type != kPACKET_TYPE_NONE;
}

void CIQeyeIPCam::GetMDinformation(const BYTE* frame, int length) {
  constexpr int kTextStart = 25;
  char text[64] = "";
  if (frame != nullptr && length > kTextStart) {
    const int n = length - kTextStart < 63 ? length - kTextStart : 63;
    memcpy(text, frame + kTextStart, static_cast<size_t>(n));
    text[n] = '\0';
  }
  m_dMotiontime = GetMsCount();
  if (m_dMotiontime - m_dPreMotiontime <= kMotionGapMs) return;
  m_dPreMotiontime = m_dMotiontime;
  char value[32] = "";
  if (!IQeyeGetOptionsAsString(text, "Pragma: trigger=", value, sizeof(value))) return;
  m_bHasMotion = strstr(value, "motion") != nullptr;
  if (m_bHasMotion != m_bPreHasMotion) {
    if (m_MotionFunc != nullptr) m_MotionFunc(GetID(), m_bHasMotion);
    m_bPreHasMotion = m_bHasMotion;
  }
}

BOOL IQeyeGetSampleRateFromSDP(const char* sdp, DWORD& rate) { return CamSdpAacSampleRate(sdp, rate); }

BOOL IQeyeGetOptionsAsInt(const char* text, const char* key, int& value) {
  static const CamOptionRule kIntRule{false, " \r\n", '=', "", " \r\n;"};
  if (text == nullptr || key == nullptr) return FALSE;
  return CamOptionInt(text, key, value, kIntRule);
}
