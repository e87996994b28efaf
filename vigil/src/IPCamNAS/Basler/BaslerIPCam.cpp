#include "IPCamNAS/CamKit/CamRtsp.h"
#include "IPCamNAS/Basler/BaslerIPCam.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"
#include "core/IPCamInfo.h"

namespace {

constexpr int kDefaultRtspPort = 554;
constexpr int kStreamBuffer = 2048000;
constexpr int kTypedLimit = 512;
constexpr int kMotionWindow = 1000;
// Where the camera puts its motion text: in a JPEG, 200 bytes from byte
// 116 (the block is marked by an 'F' there); in an H.264 SEI unit, from
// byte 24 on.
constexpr int kJpegTextAt = 116;
constexpr int kJpegTextLength = 200;
constexpr int kSeiTextAt = 24;
const BYTE kJfif[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00};
const BYTE kSei[] = {0x00, 0x00, 0x00, 0x01, 0x06, 0x05};
const char kOutputOrder[] = "/cgi-bin/param_if.cgi?NumActions=1&Action_0=IOPins.OutputPin0.SetValue&Parameter_0_0";

bool StartsWith(const BYTE* data, int length, const BYTE* prefix, int n) {
  return length >= n && memcmp(data, prefix, static_cast<size_t>(n)) == 0;
}

// The first place of text within [from, to); to when it is not there.
const char* Find(const char* from, const char* to, const char* text) {
  return std::search(from, to, text, text + strlen(text));
}

}  // namespace

CBaslerIPCam::CBaslerIPCam() : m_MotionFunc(nullptr), m_dwAudioCodec(0), m_bHasMotion(FALSE) {
  m_bAudioPacketReady = TRUE;
  m_CompressType = COMPRESS_MPEG4;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
}

CBaslerIPCam::~CBaslerIPCam() { StopStreams(); }

int CBaslerIPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CBaslerIPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

bool CBaslerIPCam::SetDOLevel(int, bool on) {
  if (GetChStatus() == qvCamDisconnect || GetDONum() < 1) return false;
  char path[128];
  snprintf(path, sizeof(path), "%s=%d", kOutputOrder, on ? 1 : 0);
  return CamHttpSend(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, path, CamTiming().recvMs) != FALSE;
}

void CBaslerIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = 0;
  hasIndex = FALSE;
}

const TCHAR* CBaslerIPCam::GetPresetName(int) {
  static const TCHAR kNone[] = "";
  return kNone;
}

BOOL CBaslerIPCam::SyncPresetPoint() { return GetChStatus() != qvCamDisconnect; }

void CBaslerIPCam::RegisterMDStatusCallBack(fnMotionCallback fn, long ID) {
  m_MotionFunc = fn;
  m_ID = ID;
}

BOOL CBaslerIPCam::ReadRtspPort(int* port) {
  *port = kDefaultRtspPort;
  const CamHttpTarget camera{m_HostIP, m_Port, m_Base64Auth};
  if (!CamHttpSend(camera, kBaslerStreamSelect, CamTiming().recvMs)) return TRUE;
  std::vector<char> reply(kBaslerQueryReplySize, '\0');
  if (!CamHttpRead(camera, kBaslerQuery, reply.data(), kBaslerQueryReplySize, CamTiming().recvMs)) return FALSE;
  const QvString text(reply.data());
  QvString result;
  size_t begin = 0, end = 0;
  for (int i = 0; i <= 6; ++i) ParseOneResult(text, result, begin, end);
  *port = atoi(result.c_str());
  return TRUE;
}

BOOL CBaslerIPCam::StartRtsp(LITE_PROTOCOL protocol, int rtspPort) {
  QvString url;
  url.Format(m_CompressType == COMPRESS_MPEG4 ? "rtsp://%s:%d/mpeg4" : "rtsp://%s:%d/h264?metainfo=sei", m_HostIP,
             rtspPort);
  m_rtspClient.setSocketBuffer(kStreamBuffer);
  m_rtspClient.setUrl(url.c_str());
  m_rtspClient.setUserName(m_UserName);
  m_rtspClient.setPassword(m_Password);
  if (protocol == LITE_PROTOCOL_TCP) {
    m_rtspClient.setStreamUseTCP(TRUE);
  } else if (protocol == LITE_PROTOCOL_UDP) {
    m_rtspClient.setStreamUseTCP(FALSE);
  }
  m_rtspClient.setVideoOnly(TRUE);
  m_rtspClient.SetCallbackFunction(DataCallback, this);
  CamRtspWatchMain(m_rtspClient, *this);
  m_rtspClient.SetNullSinkVideoBufferSize(kStreamBuffer);
  m_rtspClient.setNotAppendSPSPPSinH264NullSink(TRUE);
  return m_rtspClient.Start();
}

bool CBaslerIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return ValidModel();
}

CCamDriver::ConnectStep CBaslerIPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  m_dwPTZCaps = Row()->PTZCaps;
  m_dwAudioCodec = static_cast<DWORD>(Row()->AudioCodec);
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;

  // The saved format first; the camera's own settings, when it answers,
  // decide.
  CAMERA_VIDEO_PARAM video;
  CAMERA_PARAM_INI asked{TRUE, TRUE, TRUE, FALSE, FALSE};
  IPCamLoadVideoParamFromIni(&param, &video, &asked);
  LITE_CONNECT_PARAM record = param;
  BaslerGetVideoParam(&record, &video);
  eCompressType codec = m_CompressType;
  if (video.VideoFormatValue == COMPRESS_MJPEG || video.VideoFormatValue == COMPRESS_MPEG4 ||
      video.VideoFormatValue == COMPRESS_H264) {
    codec = video.VideoFormatValue;
  }

  m_RtspPort = kDefaultRtspPort;
  if (!ReadRtspPort(&m_RtspPort)) return ConnectStep::kFailed;
  CQvAutoLock data(&m_csData);
  m_PrevCompressType = m_CompressType;
  m_CompressType = codec;
  m_bCompressTypeChanged = TRUE;
  // A camera switched between MPEG-4 and H.264 since the last connect
  // must not keep the other codec's header rules.
  m_bIFrameHeaderInFirstFrame = m_bMpeg4IFrameNoHeader = m_bIFrameNoHeaderB6 = FALSE;
  m_bH264IFrameNoHeader = FALSE;
  if (codec == COMPRESS_MPEG4) {
    m_bIFrameHeaderInFirstFrame = m_bMpeg4IFrameNoHeader = m_bIFrameNoHeaderB6 = TRUE;
  } else if (codec == COMPRESS_H264) {
    m_bH264IFrameNoHeader = TRUE;
  }
  return ConnectStep::kNext;
}

CCamDriver::ConnectStep CBaslerIPCam::StartReceivers(const LITE_CONNECT_PARAM& param) {
  const eCompressType codec = m_CompressType;
  // Registered before the stream starts: the first pictures may carry it.
  if (Row()->SupportMotionDetect == TRUE && (codec == COMPRESS_H264 || codec == COMPRESS_MJPEG)) {
    RegisterMDStatusCallBack(MotionCallback, m_ID);
  }

  if (codec == COMPRESS_MPEG4 || codec == COMPRESS_H264) {
    if (!StartRtsp(param.Protocol, m_RtspPort)) return ConnectStep::kFailed;
  } else if (codec == COMPRESS_MJPEG) {
    if (!m_MjpegReceiver.Connect(m_HostIP, m_Base64Auth, m_Port, m_Channel,
                                 static_cast<long>(EstimateVideoBufferSize()), DataCallback, this, MotionCallback, m_ID,
                                 FALSE)) {
      return ConnectStep::kFailed;
    }
  } else {
    QV_ASSERT_FAILF("Basler compression %d", static_cast<int>(codec));
  }

  StartIOPoller(m_IOHandler, IOStatusCallback);
  return ConnectStep::kNext;
}

BOOL CBaslerIPCam::OnDisconnect() {
  const IPCamStatus status = GetChStatus();
  if (status != qvCamConnected && status != qvCamConnecting) return FALSE;
  if (m_CompressType != COMPRESS_MJPEG && m_CompressType != COMPRESS_MPEG4 && m_CompressType != COMPRESS_H264) {
    QV_ASSERT_FAILF("Basler compression %d", static_cast<int>(m_CompressType));
    return FALSE;
  }
  StopStreams();
  SetChStatus(qvCamDisconnect);
  return TRUE;
}

void CBaslerIPCam::StopStreams() {
  m_MjpegReceiver.Disconnect();
  m_IOHandler.Release();
  m_rtspClient.Stop();
}

BOOL CBaslerIPCam::GetVideoPacketType(PacketType* type, DWORD) {
  if (type == nullptr) return FALSE;
  if (!ValidModel()) {
    QV_ASSERT_FAILF("Basler model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  if (m_CompressType != COMPRESS_MJPEG) *type = kPACKET_TYPE_NONE;
  return FALSE;
}

BOOL CBaslerIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (!ValidModel()) {
    QV_ASSERT_FAILF("Basler model index %d", m_ModelIndex);
    return FALSE;
  }
  switch (m_dwAudioCodec) {
    case kPACKET_TYPE_AG711: *type = kPACKET_TYPE_AG711; break;
    case kPACKET_TYPE_GAMR_12200: *type = kPACKET_TYPE_GAMR_12200; break;
    case qvACodecAAC: *type = kPACKET_TYPE_AAAC_48K_2CH; break;
    default: *type = kPACKET_TYPE_NONE; break;
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL CBaslerIPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  if (!ValidModel()) {
    QV_ASSERT_FAILF("Basler model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  if (frame == nullptr || length <= 0) {
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  DWORD t = kPACKET_TYPE_NONE;
  switch (m_CompressType) {
    case COMPRESS_MJPEG:
      if (length > kJpegTextAt && StartsWith(frame, length, kJfif, 5) && frame[kJpegTextAt] == 'F') {
        GetMDinformation(frame, length);
      }
      t = kPACKET_TYPE_I;
      break;
    case COMPRESS_MPEG4: t = GetMpeg4FrameType(frame, length); break;
    case COMPRESS_H264:
      if (StartsWith(frame, length, kSei, 6)) GetMDinformation(frame, length);
      t = H264FrameType(frame, std::min(length, kTypedLimit));
      break;
    default: break;
  }
  *type = static_cast<PacketType>(t);
  return *type != kPACKET_TYPE_NONE;
}

void CBaslerIPCam::GetMDinformation(const BYTE* pData, int dataLen) {
  if (pData == nullptr) return;
  char window[kMotionWindow] = {};
  int from = kSeiTextAt;
  int count = dataLen - kSeiTextAt;
  if (m_CompressType == COMPRESS_MJPEG) {
    from = kJpegTextAt;
    count = std::min(dataLen - kJpegTextAt, kJpegTextLength);
  }
  count = std::min(count, kMotionWindow - 1);
  if (count <= 0) return;
  memcpy(window, pData + from, static_cast<size_t>(count));
  const char* end = window + count;
  const char* key = Find(window, end, "Motion=");
  if (key == end) return;
  end = Find(key, end, "[");
  const char* open = Find(key, end, "(");
  if (open == end) return;
  const char* close = Find(open + 1, end, ")");
  const char* yes = Find(open + 1, close, "yes");
  if (yes != close) {
    m_bHasMotion = TRUE;
  } else if (Find(open + 1, close, "no") != close) {
    m_bHasMotion = FALSE;
  } else {
    QV_ASSERT_FAILF("Basler motion text without a state");
  }
  if (m_MotionFunc != nullptr) m_MotionFunc(m_ID, m_bHasMotion);
}

namespace {

constexpr CamOptionRule kBaslerString{false, " \r\n", '=', "", "\r\n"};
constexpr CamOptionRule kBaslerInt{false, " \r\n", '=', "", " \r\n;"};

}  // namespace

BOOL BaslerGetOptionsAsString(const char* header, const char* opt, char* ret, int retSize) {
  return CamOptionString(header, opt, ret, retSize, kBaslerString);
}

BOOL BaslerGetOptionsAsInt(const char* header, const char* opt, int& ret) {
  return CamOptionInt(header, opt, ret, kBaslerInt);
}
