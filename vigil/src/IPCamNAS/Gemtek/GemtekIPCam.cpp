#include "IPCamNAS/Gemtek/GemtekIPCam.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamCall.h"
#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"

namespace {

constexpr int kChannelReplySize = 20480;
constexpr int kSubReplySize = 4096;
constexpr int kDefaultRtspPort = 554;
constexpr int kSocketBuffer = 819200;
constexpr int kTypedLimit = 512;
constexpr DWORD kMotionRefreshMs = 500;
constexpr int kMotionPacketMax = 99;
const char kSubStreamOrder[] =
    "action=update&index=2&video.format.codecType=MJPEG&video.format.resolutionWidth=320"
    "&video.format.resolutionHeight=192&video.format.frameRate=10&video.format.quality=60&audio.enabled=0"
    "&video.format.constantBitrate=0";

bool UserData(const BYTE* p) { return p[0] == 0x00 && p[1] == 0x00 && p[2] == 0x01 && p[3] == 0xB2; }

}  // namespace

CGemtekIPCam::CGemtekIPCam()
    : m_iSendMinFrame(0), m_dwAudioCodec(0), m_dMotionStartTime(0), m_bLastMotionStatus(FALSE) {
  m_bAudioPacketReady = TRUE;
  m_CompressType = COMPRESS_MPEG4;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
}

CGemtekIPCam::~CGemtekIPCam() {
  m_cif_MjpegReceiver.Disconnect();
  m_qcif_MjpegReceiver.Disconnect();
  m_IOHandler.Release();
  m_rtspClient2.Stop();
  m_rtspClient.Stop();
}

int CGemtekIPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CGemtekIPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

// These cameras take no output order: the record is all there is, and
// nothing can answer it, so it counts as sent.
bool CGemtekIPCam::SetDOLevel(int pin, bool on) {
  if (GetChStatus() == qvCamDisconnect || pin < 0 || pin >= GetDONum() || pin >= 32) return false;
  const DWORD bit = 1u << pin;
  if (on) {
    m_dwDOStatus |= bit;
  } else {
    m_dwDOStatus &= ~bit;
  }
  return true;
}

void CGemtekIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = 0;
  hasIndex = FALSE;
}

const TCHAR* CGemtekIPCam::GetPresetName(int) {
  static const TCHAR kNone[] = "";
  return kNone;
}

BOOL CGemtekIPCam::SyncPresetPoint() { return GetChStatus() != qvCamDisconnect; }

BOOL CGemtekIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  return GemtekGetSubStreamParam(param, sub);
}

int CGemtekIPCam::RtspPort(int replySize) {
  std::vector<char> reply(static_cast<size_t>(replySize), '\0');
  int port = kDefaultRtspPort;
  if (CamHttpRead(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, "/cgi-bin/rtsp.cgi?action=get", reply.data(),
                  replySize, CamTiming().recvMs)) {
    GemtekGetOptionsAsInt(reply.data(), "rtsp.port", port);
  }
  return port;
}

bool CGemtekIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return ValidModel();
}

CCamDriver::ConnectStep CGemtekIPCam::ReadCamera(const LITE_CONNECT_PARAM&) {
  m_dwAudioCodec = 0;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;

  std::vector<char> reply(kChannelReplySize, '\0');
  QvString path;
  path.Format("/cgi-bin/channels.cgi?action=getChannel&index=%ld", m_Channel);
  if (!CamHttpRead(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, path.c_str(), reply.data(), kChannelReplySize,
                   CamTiming().recvMs)) {
    return ConnectStep::kFailed;
  }
  TakeChannelCodecs(reply.data());
  m_RtspPort = RtspPort(kChannelReplySize);
  return ConnectStep::kNext;
}

void CGemtekIPCam::TakeChannelCodecs(const char* reply) {
  char value[64] = "";
  if (GemtekGetOptionsAsString(reply, "audio.format.codecType", value, sizeof(value)) && strcmp(value, "G711") == 0) {
    m_dwAudioCodec = kPACKET_TYPE_AG711;
  } else if (strcmp(value, "AMR") == 0) {
    m_dwAudioCodec = kPACKET_TYPE_GAMR_12200;
  } else {
    QV_ASSERT_FAILF("Gemtek audio codec %s", value);
  }
  value[0] = '\0';
  eCompressType codec = COMPRESS_MPEG4;
  GemtekGetOptionsAsString(reply, "video.format.codecType", value, sizeof(value));
  if (strcmp(value, "MJPEG") == 0) {
    codec = COMPRESS_MJPEG;
  } else if (strcmp(value, "H264") == 0) {
    codec = COMPRESS_H264;
  } else if (strcmp(value, "MPEG4") != 0) {
    QV_ASSERT_FAILF("Gemtek video codec %s", value);
  }
  CQvAutoLock data(&m_csData);
  m_PrevCompressType = m_CompressType;
  m_CompressType = codec;
  m_bCompressTypeChanged = TRUE;
}

QvString CGemtekIPCam::MainStreamUrl(const LITE_CONNECT_PARAM& param) const {
  const LITE_PROTOCOL protocol = param.Protocol;
  QvString url;
  if (protocol == LITE_PROTOCOL_HTTP && GemtekIsHttpModel(param.ModelName)) {
    if (m_RtspPort == kDefaultRtspPort) {
      url.Format("rtsp://%s/stream/bidirect/channel%ld", m_HostIP, m_Channel);
    } else {
      url.Format("rtsp://%s:%d/stream/bidirect/channel%ld", m_HostIP, m_RtspPort, m_Channel);
    }
  } else if (protocol == LITE_PROTOCOL_TCP || protocol == LITE_PROTOCOL_UDP) {
    if (m_RtspPort == kDefaultRtspPort) {
      url.Format("rtsp://%s/channel%ld", m_HostIP, m_Channel);
    } else {
      url.Format("rtsp://%s:%d/channel%ld", m_HostIP, m_RtspPort, m_Channel);
    }
  } else {
    QV_ASSERT_FAILF("Gemtek transport %d for %s", static_cast<int>(protocol), param.ModelName);
  }
  return url;
}

CCamDriver::ConnectStep CGemtekIPCam::StartReceivers(const LITE_CONNECT_PARAM& param) {
  const LITE_PROTOCOL protocol = param.Protocol;
  m_rtspClient.setSocketBuffer(kSocketBuffer);
  m_rtspClient.setUrl(MainStreamUrl(param).c_str());
  m_rtspClient.setUserName(m_UserName);
  m_rtspClient.setPassword(m_Password);
  if (protocol == LITE_PROTOCOL_TCP) {
    m_rtspClient.setStreamUseTCP(TRUE);
  } else if (protocol == LITE_PROTOCOL_UDP) {
    m_rtspClient.setStreamUseTCP(FALSE);
  } else if (protocol == LITE_PROTOCOL_HTTP) {
    m_rtspClient.setTunnelOverHTTPPortNum(static_cast<DWORD>(m_Port));
    m_rtspClient.setStreamUseTCP(TRUE);
  }
  m_rtspClient.setVideoOnly(FALSE);
  m_rtspClient.setUserAgent("BRICKCOM_MEDIA_PLAYER");
  m_rtspClient.SetCallbackFunction(GemTekRTSPCallback, this);
  m_rtspClient.SetNullSinkVideoBufferSize(kSocketBuffer);
  if (!m_rtspClient.Start()) return ConnectStep::kFailed;

  if (GetDINum() > 0 || GetDONum() >= 1) {
    AimIOPoller(m_IOHandler, IOStatusCallback);
    m_IOHandler.Create(GetDINum(), GetDONum());
  }
  return ConnectStep::kNext;
}

void CGemtekIPCam::StopStreams() {
  m_IOHandler.Release();
  m_rtspClient.Stop();
}

void CGemtekIPCam::GemTekRTSPCallback(BYTE* data, int length, BOOL isAudio, DWORD msTime, LPVOID context) {
  auto* self = static_cast<CGemtekIPCam*>(context);
  if (self == nullptr || data == nullptr) return;
  if (length >= 6 && length <= kMotionPacketMax && data[4] == 0x12 && data[5] == 0x35) {
    // A motion packet: byte 11 says a window reported, 12 to 14 which (a
    // short packet lacks them: none).
    auto at = [&](int i) { return i < length ? data[i] : 0; };
    const bool motion = at(11) != 0 && (at(12) != 0 || at(13) != 0 || at(14) != 0);
    const DWORD now = GetMsCount();
    if (motion) {
      self->m_dMotionStartTime = GetMsCount();
    } else if (self->m_bLastMotionStatus && now - self->m_dMotionStartTime > kMotionRefreshMs) {
      self->m_dMotionStartTime = GetMsCount();
    }
    const BOOL state = motion ? TRUE : FALSE;
    if (state != self->m_bLastMotionStatus) {
      MotionCallback(self->m_ID, state);
      self->m_bLastMotionStatus = state;
    }
    return;
  }
  DataCallback(data, length, isAudio, msTime, context);
}

void CGemtekIPCam::DualStreamDataCallback(BYTE* data, int length, BOOL isAudio, DWORD msTime, LPVOID context) {
  auto* self = static_cast<CGemtekIPCam*>(context);
  if (self == nullptr || data == nullptr || length <= 0) return;
  if (length >= 46) {
    if (UserData(data + length - 44)) {
      length -= 44;
    } else if (UserData(data + length - 46)) {
      length -= 46;
    }
  }
  CIFDataCallback(data, length, isAudio, msTime, context);
  if (self->m_iSendMinFrame % 3 == 0) QCIFDataCallback(data, length, isAudio, msTime, context);
  ++self->m_iSendMinFrame;
}

BOOL CGemtekIPCam::FailSubStream() {
  m_rtspClient2.Stop();
  return FALSE;
}

BOOL CGemtekIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE kind) {
  if (kind != kDUAL_STREAM_QCIF && kind != kDUAL_STREAM_CIF) {
    QV_ASSERT_FAILF("Gemtek sub-stream kind %d", static_cast<int>(kind));
    return FALSE;
  }
  if (m_HostIP[0] == '\0') return FALSE;
  if (GetDualStreamingConnectStatus(kind) != qvCamDisconnect) return TRUE;
  SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamConnecting);
  SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamConnecting);

  CCamHttpClient client;
  if (client.SetCamera(m_HostIP, m_Port, m_UserName, m_Password)) {
    CamHttpCall call;
    call.method = "POST";
    call.path = "/cgi-bin/channels.cgi";
    call.contentType = "application/x-www-form-urlencoded";
    call.body = kSubStreamOrder;
    call.bodyLength = static_cast<int>(strlen(kSubStreamOrder));
    char answer[256] = "";
    CSocketHelper sock;
    client.Call(sock, call, answer, sizeof(answer), CamTiming().recvMs);
  }
  char reply[kSubReplySize] = "";
  char transport[64] = "";
  if (!CamHttpRead(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, "/cgi-bin/channels.cgi?action=get", reply,
                   sizeof(reply), CamTiming().detectMs) ||
      !GemtekGetOptionsAsString2(reply, "CH2.transportType=", transport, sizeof(transport))) {
    return FailSubStream();
  }
  if (atoi(transport) == 2) {
    CGemtekMjpegReceiver& receiver = kind == kDUAL_STREAM_QCIF ? m_qcif_MjpegReceiver : m_cif_MjpegReceiver;
    return receiver.Connect(m_HostIP, m_Base64Auth, m_Port, static_cast<long>(EstimateVideoBufferSize()),
                            CIFDataCallback, QCIFDataCallback, this);
  }
  QvString url;
  url.Format("rtsp://%s:%d/channel%d", m_HostIP, RtspPort(kSubReplySize), 2);
  m_rtspClient2.setSocketBuffer(kSocketBuffer);
  m_rtspClient2.setUrl(url.c_str());
  m_rtspClient2.setUserName(m_UserName);
  m_rtspClient2.setPassword(m_Password);
  m_rtspClient2.setStreamUseTCP(TRUE);
  m_rtspClient2.setVideoOnly(TRUE);
  m_rtspClient2.SetNullSinkVideoBufferSize(kSocketBuffer);
  m_rtspClient2.SetCallbackFunction(DualStreamDataCallback, this);
  if (!m_rtspClient2.Start()) return FailSubStream();
  return TRUE;
}

BOOL CGemtekIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) {
  if (GetDualStreamingConnectStatus(kind) == qvCamDisconnect) return TRUE;
  m_rtspClient2.Stop();
  SetDualStreamingConnectStatus(kind, qvCamDisconnect);
  m_qcif_MjpegReceiver.Disconnect();
  m_cif_MjpegReceiver.Disconnect();
  return TRUE;
}

BOOL CGemtekIPCam::GetVideoPacketType(PacketType* type, DWORD) {
  if (type == nullptr) return FALSE;
  if (!ValidModel()) {
    QV_ASSERT_FAILF("Gemtek model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  *type = m_CompressType == COMPRESS_MJPEG ? kPACKET_TYPE_I : kPACKET_TYPE_NONE;
  return *type != kPACKET_TYPE_NONE;
}

BOOL CGemtekIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (!ValidModel()) {
    QV_ASSERT_FAILF("Gemtek model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  *type = m_dwAudioCodec == kPACKET_TYPE_AG711 || m_dwAudioCodec == kPACKET_TYPE_GAMR_12200
              ? static_cast<PacketType>(m_dwAudioCodec)
              : kPACKET_TYPE_NONE;
  return *type != kPACKET_TYPE_NONE;
}

BOOL CGemtekIPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  if (!ValidModel()) {
    QV_ASSERT_FAILF("Gemtek model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  const int examined = length < kTypedLimit ? length : kTypedLimit;
  DWORD t = kPACKET_TYPE_NONE;
  if (frame != nullptr && examined > 0) {
    if (m_CompressType == COMPRESS_H264) t = H264FrameType(frame, examined);
    if (m_CompressType == COMPRESS_MPEG4) t = GetMpeg4FrameType(frame, examined);
  }
  *type = static_cast<PacketType>(t);
  return *type != kPACKET_TYPE_NONE;
}
