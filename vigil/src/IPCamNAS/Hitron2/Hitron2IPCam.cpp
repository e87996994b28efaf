#include "IPCamNAS/Hitron2/Hitron2IPCam.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"

namespace {

constexpr int kConfigSize = 30000;
constexpr int kValueSize = 512;
constexpr int kSecondStreamSize = 5000;
constexpr DWORD kModelAQcifSpacingMs = 500;
constexpr DWORD kNxQcifSpacingMs = 200;

const char kSecondStreamGet[] = "/video/video.php?app=get&ch=1&strm=2";

// Values that may hold blanks and '&': up to CR, LF or a double quote.
BOOL LineValue(const char* text, const char* key, char* out, int outSize) {
  static const CamKvSyntax kLine = {" \r\n\"", 0, "\r\n\""};
  return CamKvText(text, key, out, outSize, kLine);
}

}  // namespace

const CamPresetFile CHitron2IPCam::kPresetFile = {"Hitron2PresetName.ini", 16, 16};

CHitron2IPCam::CHitron2IPCam() { m_bAudioPacketReady = TRUE; }

CHitron2IPCam::~CHitron2IPCam() {
  m_MDReceiver.Disconnect();
  m_rtspClient.Stop();
  m_qcif_rtspClient.Stop();
  m_cif_rtspClient.Stop();
}

int CHitron2IPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CHitron2IPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

void CHitron2IPCam::Ptz(const char* command) {
  if (GetChStatus() == qvCamDisconnect) return;
  const QvString path = QvString("/ptz/control.php?") + command;
  CamHttpSend(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, path.c_str(), CamTiming().recvMs);
}

void CHitron2IPCam::PanRight() { Ptz("move=right"); }
void CHitron2IPCam::PanLeft() { Ptz("move=left"); }
void CHitron2IPCam::TiltDown() { Ptz("move=down"); }
void CHitron2IPCam::TiltUp() { Ptz("move=up"); }
void CHitron2IPCam::ZoomWide() { Ptz("zoom=wide"); }
void CHitron2IPCam::ZoomTele() { Ptz("zoom=tele"); }
void CHitron2IPCam::Home() { Ptz("move=home"); }
void CHitron2IPCam::UpRight() { Ptz("move=upright"); }
void CHitron2IPCam::UpLeft() { Ptz("move=upleft"); }
void CHitron2IPCam::DownRight() { Ptz("move=downright"); }
void CHitron2IPCam::DownLeft() { Ptz("move=downleft"); }
void CHitron2IPCam::FocusNear() { Ptz("focus=near"); }
void CHitron2IPCam::FocusFar() { Ptz("focus=far"); }
void CHitron2IPCam::PanStop() { Ptz("move=stop"); }
void CHitron2IPCam::TiltStop() { Ptz("move=stop"); }
void CHitron2IPCam::TiltPanStop() { Ptz("move=stop"); }
void CHitron2IPCam::ZoomStop() { Ptz("zoom=stop"); }
void CHitron2IPCam::FocusStop() { Ptz("focus=stop"); }

void CHitron2IPCam::GoToPreset(BYTE number) {
  if (number >= kPresets) return;
  Ptz(QvString().Format("preset=%d", number + 1).c_str());
}

void CHitron2IPCam::SetPreset(BYTE number, const char* name) {
  if (GetChStatus() == qvCamDisconnect || name == nullptr || name[0] == '\0' || number >= kPresets) return;
  const QvString path = QvString().Format("/ptz/control.php?presetsave=%d", number + 1);
  if (!CamHttpSend(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, path.c_str(), CamTiming().recvMs)) return;
  snprintf(m_PresetName[number], sizeof(m_PresetName[number]), "%s", CamPresetNameValue(name).c_str());
  if (!CamSavePresetName(kPresetFile, GetID(), number, name)) QV_ASSERT_FAILF("Hitron2 preset names not written");
}

void CHitron2IPCam::ClearPreset(BYTE number) {
  if (GetChStatus() == qvCamDisconnect || number >= kPresets) return;
  m_PresetName[number][0] = '\0';
  if (!CamSavePresetName(kPresetFile, GetID(), number, "")) QV_ASSERT_FAILF("Hitron2 preset names not written");
}

void CHitron2IPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = (m_dwPTZCaps.load() & qvPTZPreset) != 0 ? kPresets : 0;
  hasIndex = TRUE;
}

const TCHAR* CHitron2IPCam::GetPresetName(int number) {
  static const TCHAR kNone[] = "";
  return number >= 0 && number < kPresets ? m_PresetName[number] : kNone;
}

BOOL CHitron2IPCam::SyncPresetPoint() {
  if (GetChStatus() == qvCamDisconnect) return FALSE;
  return CamLoadPresetNames(kPresetFile, GetID(), m_PresetName);
}

bool CHitron2IPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return Row() != nullptr;
}

CCamDriver::ConnectStep CHitron2IPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  if (Hitron2IsNX(param.ModelName)) m_bIsModelA = FALSE;
  m_dwPTZCaps = 0;
  m_RTSPPort = 554;
  m_bAudioEnable = FALSE;

  const CamHttpTarget cam{m_HostIP, m_Port, m_Base64Auth};
  std::vector<char> page(kConfigSize, '\0');
  if (!CamHttpRead(cam, "/config.txt", page.data(), kConfigSize, CamTiming().longRecvMs)) return ConnectStep::kFailed;
  const bool h264 = TakeConfig(cam, page.data());
  if (m_bIsModelA) {
    if (!ReadModelAAudio(cam)) return ConnectStep::kFailed;
  } else {
    PrepareNXSecondStream(cam);
  }
  m_bAudioEnable = m_bIsModelA;
  CQvAutoLock data(&m_csData);
  m_bCompressTypeChanged = TRUE;
  m_PrevCompressType = m_CompressType;
  m_CompressType = h264 ? COMPRESS_H264 : COMPRESS_MPEG4;
  m_bH264IFrameNoHeader = h264 ? TRUE : FALSE;
  return ConnectStep::kNext;
}

bool CHitron2IPCam::TakeConfig(const CamHttpTarget& cam, const char* page) {
  char value[kValueSize];
  if (Hitron2GetOptionsAsString2(page, "rtsp_port=", value, sizeof(value))) {
    const long port = atol(value);
    // A port no socket can have leaves the camera's default.
    if (port > 0 && port <= 65535) m_RTSPPort = port;
  }
  if (!m_bIsModelA) {
    char codec[kValueSize];
    if (Hitron2GetOptionsAsString2(page, "snd1_enable=", value, sizeof(value)) && atoi(value) != 0 &&
        Hitron2GetOptionsAsString2(page, "snd1_codec=", codec, sizeof(codec)) && strcmp(codec, "g711u") != 0) {
      char reply[1024] = "";
      CamHttpRead(cam, "/audio/audio.php?ch=1&app=set&snd1_enable=1&snd1_codec=G711U", reply, sizeof(reply),
                  CamTiming().recvMs);
    }
  } else if (LineValue(page, "options=", value, sizeof(value)) && strstr(value, "PTZ") != nullptr) {
    m_dwPTZCaps = qvPTZEnable | qvPTZBuiltin | qvPTZPane | qvPTZTilt | qvPTZZoom | qvPTZFocus | qvPTZPreset;
  }
  return Hitron2GetOptionsAsString2(page, "ch1_strm1_codec=", value, sizeof(value)) && strstr(value, "H264") != nullptr;
}

bool CHitron2IPCam::ReadModelAAudio(const CamHttpTarget& cam) {
  m_iStreamID = 1;
  m_dwAudioCodec = qvACodecG726_16;
  std::vector<char> page(kConfigSize, '\0');
  if (!CamHttpRead(cam, "/audio/audio.php?ch=1&app=get", page.data(), kConfigSize, CamTiming().longRecvMs)) {
    return false;
  }
  char value[kValueSize];
  if (Hitron2GetOptionsAsString2(page.data(), "snd1_bitrate=", value, sizeof(value))) {
    static const struct {
      const char* rate;
      DWORD codec;
    } kRates[] = {{"16", qvACodecG726_16}, {"24", qvACodecG726_24}, {"32", qvACodecG726_32}, {"40", qvACodecG726_40}};
    for (const auto& r : kRates) {
      if (strcmp(value, r.rate) == 0) m_dwAudioCodec = r.codec;
    }
  }
  CamHttpSend(cam, "/video/video.php?ch=1&app=set&strm=2&ch1_strm2_res=CIF&ch1_strm2_fps=5&ch1_strm2_quality=5",
              CamTiming().recvMs);
  return true;
}

void CHitron2IPCam::PrepareNXSecondStream(const CamHttpTarget& cam) {
  m_iStreamID = 0;
  m_dwAudioCodec = qvACodecG711;
  char second[kSecondStreamSize] = "";
  if (CamHttpRead(cam, kSecondStreamGet, second, sizeof(second), CamTiming().longRecvMs)) {
    char res[128] = "", fps[128] = "", rate[kValueSize] = "";
    Hitron2GetOptionsAsString2(second, "ch1_strm2_res=", res, sizeof(res));
    Hitron2GetOptionsAsString2(second, "ch1_strm2_fps=", fps, sizeof(fps));
    Hitron2GetOptionsAsString2(second, "ch1_strm2_bitrate=", rate, sizeof(rate));
    if (strcmp(res, "320x240") != 0 || strcmp(fps, "8") != 0 || strcmp(rate, "300") != 0) {
      CamHttpSend(cam,
                  "/video/video.php?app=set&ch=1&strm=2&ch1_strm2_res=320x240&ch1_strm2_fps=15"
                  "&ch1_strm2_bitrate=300&ch1_strm2_fps=8",
                  CamTiming().recvMs);
      CamSleepMs(CamTiming().subStreamOrderMs);
    }
  }
  char again[kSecondStreamSize] = "";
  CamHttpRead(cam, kSecondStreamGet, again, sizeof(again), CamTiming().detectMs);
}

CCamDriver::ConnectStep CHitron2IPCam::StartReceivers(const LITE_CONNECT_PARAM& param) {
  QvString url;
  url.Format("rtsp://%s:%ld/1/stream%d", m_HostIP, m_RTSPPort, m_bIsModelA ? 1 : 0);
  m_rtspClient.setUrl(url.c_str());
  m_rtspClient.setUserName(m_UserName);
  m_rtspClient.setPassword(m_Password);
  m_rtspClient.setNullSinkVideoBufferSize(0x100000);
  if (param.Protocol == LITE_PROTOCOL_UDP) m_rtspClient.setStreamUseTCP(FALSE);
  m_rtspClient.setVideoOnly(m_bAudioEnable ? FALSE : TRUE);
  if (m_bIsModelA) {
    m_rtspClient.setModelType(TRUE);
    m_rtspClient.setReplyTimeInterval(kReplyIntervalMs);
  }
  m_rtspClient.SetCallbackFunction(DataCallback, this);
  if (!m_rtspClient.Start()) return ConnectStep::kFailed;

  m_MDReceiver.RegisterIOStatusCallBack(IOStatusCallback, this);
  m_MDReceiver.RegisterMotionDetectCallBack(MotionCallback, GetID());
  if (!m_MDReceiver.Connect(m_HostIP, m_Base64Auth, m_Port, m_Channel, m_iStreamID, GetDINum(), GetDONum())) {
    return ConnectStep::kFailed;
  }
  return ConnectStep::kNext;
}

void CHitron2IPCam::StopStreams() {
  m_MDReceiver.Disconnect();
  m_rtspClient.Stop();
}

BOOL CHitron2IPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Hitron2 model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  if (m_CompressType == COMPRESS_H264) {
    *type = static_cast<PacketType>(H264FrameType(frame, length));
  } else if (m_CompressType == COMPRESS_MPEG4) {
    *type = static_cast<PacketType>(GetMpeg4FrameType(frame, length));
  } else {
    QV_ASSERT_FAILF("Hitron2 compress type %d", m_CompressType);
    *type = kPACKET_TYPE_NONE;
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL CHitron2IPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Hitron2 model index %d", m_ModelIndex);
    return *type != kPACKET_TYPE_NONE;
  }
  switch (m_dwAudioCodec) {
    case qvACodecG726_16: *type = kPACKET_TYPE_AG726_16; break;
    case qvACodecG726_24: *type = kPACKET_TYPE_G726_24_B_RS3; break;
    case qvACodecG726_32: *type = kPACKET_TYPE_AG726_32; break;
    case qvACodecG726_40: *type = kPACKET_TYPE_G726_40_B_RS2; break;
    case qvACodecG711: *type = kPACKET_TYPE_AG711; break;
    default: break;
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL CHitron2IPCam::GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  return Hitron2GetSubStreamParam(param, sub);
}

void CHitron2IPCam::Hitron2QCIFDataCallback(BYTE* frame, int length, BOOL isAudio, DWORD msTime, LPVOID context) {
  if (frame == nullptr) {
    if (length != 0) QV_ASSERT_FAILF("Hitron2 QCIF frame missing, length %d", length);
    return;
  }
  if (length < 0 || context == nullptr) return;
  CHitron2IPCam* self = static_cast<CHitron2IPCam*>(context);
  if (!isAudio) {
    const DWORD spacing = self->m_bIsModelA ? kModelAQcifSpacingMs : kNxQcifSpacingMs;
    if (msTime - self->m_QCIFLastTime < spacing) return;
    self->m_QCIFLastTime = msTime;
  }
  QCIFDataCallback(frame, length, isAudio, msTime, context);
}

BOOL CHitron2IPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("Hitron2 sub-stream kind %d", kind);
    return FALSE;
  }
  if (m_HostIP[0] == '\0') return FALSE;
  if (GetDualStreamingConnectStatus(kind) != qvCamDisconnect) return TRUE;
  const bool qcif = kind == kDUAL_STREAM_QCIF;
  if (qcif) m_QCIFLastTime = 0;
  CHitron2RTSPClient& client = qcif ? m_qcif_rtspClient : m_cif_rtspClient;
  SetDualStreamingConnectStatus(kind, qvCamConnecting);
  QvString url;
  url.Format("rtsp://%s:%ld/1/stream%ld", m_HostIP, m_RTSPPort, m_iStreamID + 1);
  client.setUrl(url.c_str());
  client.setUserName(m_UserName);
  client.setPassword(m_Password);
  client.SetCallbackFunction(qcif ? Hitron2QCIFDataCallback : CIFDataCallback, this);
  if (m_bIsModelA) {
    client.setModelType(TRUE);
    client.setReplyTimeInterval(kReplyIntervalMs);
  }
  return client.Start();
}

BOOL CHitron2IPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) return FALSE;
  if (GetDualStreamingConnectStatus(kind) == qvCamDisconnect) return TRUE;
  (kind == kDUAL_STREAM_QCIF ? m_qcif_rtspClient : m_cif_rtspClient).Stop();
  SetDualStreamingConnectStatus(kind, qvCamDisconnect);
  return TRUE;
}
