#include "IPCamNAS/Truen/TruenIPCam.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamPacketTyping.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/SocketHelper_linux.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"
#include "core/IPCamInfo.h"

namespace {

constexpr long kDefaultRtspPort = 554;
constexpr int kCamReplySize = 8192;
constexpr int kCamValueSize = 256;
const char kRead[] = "/httpapi/ReadParam?action=readpage&page=";
const char kWrite[] = "/httpapi/WriteParam?action=writeparam&";

// A key's value; empty when the key is missing.
QvString Value(const char* page, const char* key) {
  char value[kCamValueSize] = "";
  TruenGetOptionsAsString2(page, key, value, sizeof(value));
  return value;
}
bool Has(const char* page, const char* key) { return strstr(page, key) != nullptr; }

}  // namespace

const CamPresetFile CTruenIPCam::kPresetFile = {"TruenPresetName.ini", 16, CTruenIPCam::kPresets};

CTruenIPCam::CTruenIPCam() : m_dwAudioCodec(0), m_bAudioEnable(FALSE), m_RTSPPort(kDefaultRtspPort), m_iStreamID(0) {
  m_bAudioPacketReady = TRUE;
}

CTruenIPCam::~CTruenIPCam() { StopStreams(); }

int CTruenIPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CTruenIPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

BOOL CTruenIPCam::Read(const char* path, char* reply, DWORD recvMs) {
  return CamHttpRead(Camera(), path, reply, kCamReplySize, recvMs);
}

BOOL CTruenIPCam::Ptz(const char* items) {
  if (GetChStatus() == qvCamDisconnect) return FALSE;
  return CamHttpSend(Camera(), (QvString("/httpapi/SendPTZ?action=sendptz&") + items).c_str(), CamTiming().recvMs);
}

void CTruenIPCam::SetPreset(BYTE number, const char* name) {
  if (GetChStatus() == qvCamDisconnect || name == nullptr || name[0] == '\0' || number >= kPresets) return;
  if (!Ptz(QvString().Format("PTZ_PRESETSET=%02d", number + 1).c_str())) return;
  snprintf(m_PresetName[number], sizeof(m_PresetName[number]), "%s", CamPresetNameValue(name).c_str());
  if (!CamSavePresetName(kPresetFile, GetID(), number, name)) QV_ASSERT_FAILF("Truen preset names not written");
}

void CTruenIPCam::ClearPreset(BYTE number) {
  if (GetChStatus() == qvCamDisconnect || number >= kPresets) return;
  Ptz(QvString().Format("PTZ_PRESETCLR=%02d", number + 1).c_str());
  m_PresetName[number][0] = '\0';
  if (!CamSavePresetName(kPresetFile, GetID(), number, "")) QV_ASSERT_FAILF("Truen preset names not written");
}

void CTruenIPCam::GoToPreset(BYTE number) {
  if (number >= kPresets) return;
  Ptz(QvString().Format("PTZ_PRESETGOTO=%02d", number + 1).c_str());
}

void CTruenIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = (m_dwPTZCaps & (qvPTZEnable | qvPTZPreset)) != 0 ? kPresets : 0;
  hasIndex = TRUE;
}

const TCHAR* CTruenIPCam::GetPresetName(int number) {
  static const TCHAR kNone[] = "";
  return number >= 0 && number < kPresets ? m_PresetName[number] : kNone;
}

BOOL CTruenIPCam::SyncPresetPoint() {
  if (GetChStatus() == qvCamDisconnect) return FALSE;
  return CamLoadPresetNames(kPresetFile, GetID(), m_PresetName);
}

bool CTruenIPCam::SetDOLevel(int pin, bool level) {
  if (GetChStatus() == qvCamDisconnect) return false;
  const int output = pin + 1;
  if (output < 1 || output > GetDONum()) return false;
  return SwitchOutput(pin, level, [&](DWORD) {
    return CamHttpSend(
               Camera(),
               QvString().Format("/httpapi/SetState?action=setoutput&OUT_ALARM%d=%d", output, level ? 1 : 0).c_str(),
               CamTiming().recvMs) != FALSE;
  });
}

BOOL CTruenIPCam::OnConnect(const LITE_CONNECT_PARAM* param) {
  // The saved format is read on every call, before the kit's opening.
  if (param == nullptr) return FALSE;
  CAMERA_VIDEO_PARAM saved;
  CAMERA_PARAM_INI wanted{};
  wanted.VideoFormatInIni = TRUE;
  if (!IPCamLoadVideoParamFromIni(param, &saved, &wanted)) saved.VideoFormatValue = COMPRESS_H264;
  m_SavedFormat = saved.VideoFormatValue;
  return CCamDriver::OnConnect(param);
}

bool CTruenIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return Row() != nullptr;
}

void CTruenIPCam::LineUpModes(char* reply) {
  const QvString model = Row()->Name;
  if (model == "TCS-200" || model == "TCS-2000" || model == "TCS-300") {
    if (Read((QvString(kRead) + "system").c_str(), reply, CamTiming().recvMs) && Has(reply, "SYS_MODE=") &&
        atoi(Value(reply, "SYS_MODE=").c_str()) != 0) {
      Read((QvString(kWrite) + "SYS_MODE=0").c_str(), reply, CamTiming().recvMs);
    }
  }
  if (model == "TCS-200") {
    reply[0] = '\0';
    if (Read((QvString(kRead) + "video").c_str(), reply, CamTiming().recvMs) &&
        atoi(Value(reply, "VID_FRAMEENCODE=").c_str()) != 1) {
      Read((QvString(kWrite) + "VID_FRAMEENCODE=1").c_str(), reply, CamTiming().recvMs);
    }
  }
}

bool CTruenIPCam::ReadAudio(char* reply) {
  reply[0] = '\0';
  if (!Read((QvString(kRead) + "audio").c_str(), reply, CamTiming().recvMs)) return false;
  // Each key is read afresh: a missing one is no value, never the last one.
  const int mode = Has(reply, "AUD_AUDIOMODE=") ? atoi(Value(reply, "AUD_AUDIOMODE=").c_str()) : -1;
  if (mode != 1 && mode != 3) return true;
  m_bAudioEnable = TRUE;
  if (Has(reply, "AUD_ALGORITHM=") && atoi(Value(reply, "AUD_ALGORITHM=").c_str()) == 1) {
    Read((QvString(kWrite) + "AUD_ALGORITHM=0").c_str(), reply, CamTiming().recvMs);
    reply[0] = '\0';
    if (Read((QvString(kRead) + "audio").c_str(), reply, CamTiming().recvMs) && Has(reply, "AUD_ALGORITHM=")) {
      const int algorithm = atoi(Value(reply, "AUD_ALGORITHM=").c_str());
      if (algorithm == 0) m_dwAudioCodec = qvACodecG711;
      if (algorithm == 1) m_dwAudioCodec = qvACodecAAC;
    }
  } else {
    m_dwAudioCodec = qvACodecG711;
  }
  return true;
}

CCamDriver::ConnectStep CTruenIPCam::ReadCamera(const LITE_CONNECT_PARAM&) {
  m_dwPTZCaps = 0;
  m_RTSPPort = kDefaultRtspPort;
  m_bAudioEnable = FALSE;
  char reply[kCamReplySize] = "";
  LineUpModes(reply);
  reply[0] = '\0';
  if (!Read((QvString(kRead) + "network").c_str(), reply, CamTiming().longRecvMs)) return ConnectStep::kFailed;
  if (Has(reply, "NET_RTSPPORT=")) {
    const long port = atol(Value(reply, "NET_RTSPPORT=").c_str());
    if (port > 0 && port <= 65535) m_RTSPPort = port;
  }
  if (!ReadAudio(reply)) return ConnectStep::kFailed;
  {
    CQvAutoLock data(&m_csData);
    m_PrevCompressType = m_CompressType;
    m_bCompressTypeChanged = TRUE;
  }
  SetVideoInterlace(TRUE);
  return ConnectStep::kNext;
}

bool CTruenIPCam::StartVideo(LITE_PROTOCOL protocol) {
  if (m_SavedFormat == COMPRESS_H264) {
    {
      CQvAutoLock data(&m_csData);
      m_CompressType = COMPRESS_H264;
    }
    const QvString url = QvString().Format("rtsp://%s:%s@%s:%ld/%s", m_UserName, m_Password, m_HostIP, m_RTSPPort,
                                           m_bAudioEnable ? "video1+audio1" : "video1");
    m_rtspClient.setUrl(url.c_str());
    m_rtspClient.setUserName(m_UserName);
    m_rtspClient.setPassword(m_Password);
    m_rtspClient.SetNullSinkVideoBufferSize(0x100000);
    if (protocol == LITE_PROTOCOL_TCP || protocol == LITE_PROTOCOL_HTTP) m_rtspClient.setStreamUseTCP(TRUE);
    if (protocol == LITE_PROTOCOL_UDP) m_rtspClient.setStreamUseTCP(FALSE);
    m_rtspClient.SetCallbackFunction(DataCallback, this);
    return m_rtspClient.Start() != FALSE;
  }
  if (m_SavedFormat != COMPRESS_MJPEG) return false;
  char reply[kCamReplySize] = "";
  if (Read((QvString(kRead) + "video").c_str(), reply, CamTiming().recvMs) && Has(reply, "VID_PREVIEWENABLE=") &&
      atoi(Value(reply, "VID_PREVIEWENABLE=").c_str()) != 0) {
    Read((QvString(kWrite) + "VID_PREVIEWENABLE=0").c_str(), reply, CamTiming().recvMs);
  }
  {
    CQvAutoLock data(&m_csData);
    m_CompressType = COMPRESS_MJPEG;
  }
  m_TruenMjpegReceiver.UseOriginalMainStream();
  m_TruenMjpegReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, 0, FALSE,
                               static_cast<long>(EstimateVideoBufferSize()), DataCallback, this);
  return true;
}

CCamDriver::ConnectStep CTruenIPCam::StartReceivers(const LITE_CONNECT_PARAM& param) {
  if (!StartVideo(param.Protocol)) return ConnectStep::kFailed;
  m_MDReceiver.RegisterMotionDetectCallBack(MotionCallback, GetID());
  if (!m_MDReceiver.Connect(m_HostIP, m_Base64Auth, m_Port, m_Channel, m_iStreamID, GetDINum(), GetDONum())) {
    return ConnectStep::kFailed;
  }
  if (GetDINum() > 0 || GetDONum() > 0) {
    m_TruenIOHandler.m_bOutputEnable = TRUE;
    m_TruenIOHandler.RegisterIOStatusCallBack(IOStatusCallback, this);
    m_TruenIOHandler.SetAddress(m_HostIP);
    m_TruenIOHandler.SetPort(static_cast<DWORD>(m_Port));
    m_TruenIOHandler.SetBase64Auth(m_Base64Auth);
    if (!m_TruenIOHandler.Create(GetDINum(), GetDONum())) return ConnectStep::kFailed;
  }
  m_dwPTZCaps = Row()->PTZCaps;
  if (m_dwPTZCaps != 0) CamLoadPresetNames(kPresetFile, GetID(), m_PresetName);
  return ConnectStep::kNext;
}

void CTruenIPCam::StopStreams() {
  m_MDReceiver.Disconnect();
  m_rtspClient.Stop();
  m_TruenMjpegReceiver.Disconnect();
  m_TruenIOHandler.Release();
}

BOOL CTruenIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  return TruenGetSubStreamParam(param, sub);
}

BOOL CTruenIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("Truen sub-stream kind %d", static_cast<int>(kind));
    return FALSE;
  }
  if (m_HostIP[0] == '\0') return FALSE;
  // One receiver serves both sub-streams.
  if (GetDualStreamingConnectStatus(kDUAL_STREAM_CIF) != qvCamDisconnect) return TRUE;
  SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamConnecting);
  SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamConnecting);
  {
    CSocketHelper probe(false);
    probe.Open(m_HostIP, static_cast<int>(m_Port), CamTiming().connectMs);
    if (!probe.IsOk()) QV_ASSERT_FAILF("Truen sub-stream: camera not reachable");
    probe.Close();
  }
  m_TruenMjpegReceiver.RegisterSubStreamDataCallBack(CIFDataCallback);
  m_TruenMjpegReceiver.RegisterSubStreamMinDataCallBack(QCIFDataCallback);
  const eCompressType main = GetCompressType();
  if (main == COMPRESS_H264) {
    m_TruenMjpegReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, 0, FALSE,
                                 static_cast<long>(EstimateVideoBufferSize()), nullptr, this);
  } else if (main == COMPRESS_MJPEG) {
    m_TruenMjpegReceiver.UseOriginalMainStream();
  }
  return TRUE;
}

BOOL CTruenIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("Truen sub-stream kind %d", static_cast<int>(kind));
    return FALSE;
  }
  if (GetDualStreamingConnectStatus(kind) == qvCamDisconnect) return TRUE;
  if (kind == kDUAL_STREAM_QCIF) {
    SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamDisconnect);
    return TRUE;
  }
  if (GetCompressType() == COMPRESS_MJPEG && m_TruenMjpegReceiver.IsUsingOriginalMainStream()) {
    // The receiver carries the main stream too: only the sub-streams go,
    // both of them, as when the receiver of an H.264 camera stops.
    m_TruenMjpegReceiver.UnhookSubStreams();
    SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamDisconnect);
  } else if (m_TruenMjpegReceiver.ThreadExists()) {
    m_TruenMjpegReceiver.Disconnect();
  }
  SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamDisconnect);
  return TRUE;
}

BOOL CTruenIPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Truen model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  const bool known = m_CompressType == COMPRESS_MJPEG || m_CompressType == COMPRESS_H264;
  *type = known && frame != nullptr && length > 0 ? CamVideoFrameType(m_CompressType, frame, length, CAM_MPEG4_HEADERS)
                                                  : kPACKET_TYPE_NONE;
  return *type != kPACKET_TYPE_NONE;
}

BOOL CTruenIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Truen model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  if (m_dwAudioCodec == qvACodecG711) *type = kPACKET_TYPE_AG711;
  if (m_dwAudioCodec == qvACodecAAC) *type = kPACKET_TYPE_NONE;
  return *type != kPACKET_TYPE_NONE;
}
