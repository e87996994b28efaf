#include "IPCamNAS/Hitron/HitronIPCam.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamPacketTyping.h"
#include "IPCamNAS/CamKit/CamRtsp.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"

namespace {

constexpr int kDefaultRtspPort = 7070;
constexpr int kParamListSize = 4096;
constexpr int kReplySize = 256;
constexpr int kTypedLimit = 504;
constexpr DWORD kFocusStepMs = 200;

}  // namespace

const CamPresetFile CHitronIPCam::kPresetFile = {"HitronPresetName.ini", CHitronIPCam::kPresets,
                                                 CHitronIPCam::kPresets};

CHitronIPCam::CHitronIPCam() : m_dwAudioCodec(0), m_iAudioSamplerate(0), m_iAudioCompress(0) {
  m_bAudioPacketReady = TRUE;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
}

CHitronIPCam::~CHitronIPCam() { StopStreams(); }

int CHitronIPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CHitronIPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

BOOL CHitronIPCam::SendCGI(const QvString& path) {
  char reply[kReplySize] = "";
  return CamHttpRead(CamHttpTarget{m_HostIP, m_Port, ""}, path.c_str(), reply, sizeof(reply), CamTiming().recvMs);
}

void CHitronIPCam::Ptz(const char* command) {
  if (GetChStatus() == qvCamDisconnect) return;
  SendCGI(QvString("/admin/ptz.cgi?") + command);
}

void CHitronIPCam::PanRight() { Ptz("move=right&continuous=1"); }
void CHitronIPCam::PanLeft() { Ptz("move=left&continuous=1"); }
void CHitronIPCam::TiltUp() { Ptz("move=up&continuous=1"); }
void CHitronIPCam::TiltDown() { Ptz("move=down&continuous=1"); }
void CHitronIPCam::UpRight() { Ptz("move=upright&continuous=1"); }
void CHitronIPCam::UpLeft() { Ptz("move=upleft&continuous=1"); }
void CHitronIPCam::DownRight() { Ptz("move=downright&continuous=1"); }
void CHitronIPCam::DownLeft() { Ptz("move=downleft&continuous=1"); }
void CHitronIPCam::ZoomTele() { Ptz("zoom=tele&continuous=1"); }
void CHitronIPCam::ZoomWide() { Ptz("zoom=wide&continuous=1"); }
void CHitronIPCam::PanStop() { Ptz("move=stop"); }
void CHitronIPCam::TiltStop() { Ptz("move=stop"); }
void CHitronIPCam::TiltPanStop() { Ptz("move=stop"); }
void CHitronIPCam::ZoomStop() { Ptz("zoom=stop"); }
void CHitronIPCam::FocusStop() { Ptz("focus=stop"); }

void CHitronIPCam::FocusFar() {
  if (GetChStatus() == qvCamDisconnect) return;
  Ptz("focus=far&continuous=1");
  CamSleepMs(kFocusStepMs);
  Ptz("focus=stop");
}

void CHitronIPCam::FocusNear() {
  if (GetChStatus() == qvCamDisconnect) return;
  Ptz("focus=near&continuous=1");
  CamSleepMs(kFocusStepMs);
  Ptz("focus=stop");
}

void CHitronIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = PresetsOffered() ? kPresets : 0;
  hasIndex = TRUE;
}

const TCHAR* CHitronIPCam::GetPresetName(int number) {
  static const TCHAR kNone[] = "";
  return number >= 0 && number < kPresets ? m_PresetName[number] : kNone;
}

void CHitronIPCam::SetPreset(BYTE number, const char* name) {
  // Numbers past the offered ones have no slot the store keeps.
  if (GetChStatus() == qvCamDisconnect || name == nullptr || name[0] == '\0' || !PresetsOffered() ||
      number >= kPresets) {
    return;
  }
  if (!SendCGI(QvString().Format("/admin/ptz.cgi?presetsave=%d", number + 1))) return;
  snprintf(m_PresetName[number], sizeof(m_PresetName[number]), "%s", CamPresetNameValue(name).c_str());
  if (!CamSavePresetName(kPresetFile, GetID(), number, name)) QV_ASSERT_FAILF("Hitron preset names not written");
}

void CHitronIPCam::ClearPreset(BYTE number) {
  if (GetChStatus() == qvCamDisconnect || !PresetsOffered() || number >= kPresets) return;
  m_PresetName[number][0] = '\0';
  if (!CamSavePresetName(kPresetFile, GetID(), number, "")) QV_ASSERT_FAILF("Hitron preset names not written");
}

void CHitronIPCam::GoToPreset(BYTE number) {
  if (GetChStatus() == qvCamDisconnect || !PresetsOffered() || number >= kPresets) return;
  SendCGI(QvString().Format("/admin/ptz.cgi?preset=%d", number + 1));
}

BOOL CHitronIPCam::SyncPresetPoint() {
  if (GetChStatus() == qvCamDisconnect || !PresetsOffered()) return FALSE;
  CamLoadPresetNames(kPresetFile, GetID(), m_PresetName);
  return TRUE;
}

bool CHitronIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return Row() != nullptr && m_ModelIndex == 0;
}

CCamDriver::ConnectStep CHitronIPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  {
    CQvAutoLock data(&m_csData);
    m_bIFrameNoHeaderB6 = FALSE;
    m_bIFrameNoHeaderB0 = FALSE;
  }
  m_dwAudioCodec = Row()->AudioCodec;
  m_dwPTZCaps = Row()->PTZCaps;
  if (!ReadParamList()) return ConnectStep::kFailed;

  CAMERA_VIDEO_PARAM video;
  LITE_CONNECT_PARAM record = param;
  if (!HitronGetVideoParam(&record, &video)) return ConnectStep::kFailed;
  m_bStreamAudio = video.bEnableAudio;
  CQvAutoLock data(&m_csData);
  m_PrevCompressType = m_CompressType;
  m_CompressType = video.VideoFormatValue;
  m_bCompressTypeChanged = TRUE;
  return ConnectStep::kNext;
}

bool CHitronIPCam::ReadParamList() {
  m_RtspPort = kDefaultRtspPort;
  char reply[kParamListSize] = "";
  if (!CamHttpRead(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, "/admin/paramlist.cgi", reply, sizeof(reply),
                   CamTiming().recvMs)) {
    return true;
  }
  QvString compress;
  int rate = m_iAudioSamplerate;
  if (!GetOptionAsInt(reply, "rtsp_port=", m_RtspPort) || !GetOptionAsString(reply, "snd_compress=", compress) ||
      !GetOptionAsInt(reply, "snd_sr=", rate)) {
    return false;
  }
  if (m_RtspPort <= 0 || m_RtspPort > 65535) return false;
  if (compress == "3") m_iAudioCompress = 16;
  if (compress == "4") m_iAudioCompress = 8;
  m_iAudioSamplerate = rate;
  return true;
}

CCamDriver::ConnectStep CHitronIPCam::StartReceivers(const LITE_CONNECT_PARAM& param) {
  const LITE_PROTOCOL protocol = param.Protocol;
  QvString url;
  url.Format("rtsp://%s:%d", m_HostIP, m_RtspPort);
  m_rtspClient.setUrl(url.c_str());
  m_rtspClient.SetCallbackFunction(DataCallback, this);
  CamRtspWatchMain(m_rtspClient, *this);
  CamRtspTransport(m_rtspClient, protocol, m_Port);
  // Through the tunnel the media rides on the tunnelled connection too.
  if (protocol == LITE_PROTOCOL_HTTP) m_rtspClient.setStreamUseTCP(TRUE);
  m_rtspClient.setVideoOnly(m_bStreamAudio ? FALSE : TRUE);
  m_rtspClient.setUserName(m_UserName);
  m_rtspClient.setPassword(m_Password);
  return m_rtspClient.Start() ? ConnectStep::kNext : ConnectStep::kFailed;
}

void CHitronIPCam::StopStreams() { m_rtspClient.Stop(); }

BOOL CHitronIPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  if (m_ModelIndex != 0) {
    QV_ASSERT_FAILF("Hitron model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  // The slice header lies near the start: a long frame is examined only there.
  const int examined = m_CompressType == COMPRESS_H264 && length >= 512 ? kTypedLimit : length;
  // Connect clears both header flags: only B0 and B3 frames are key frames.
  *type = frame != nullptr && length > 0 ? CamVideoFrameType(m_CompressType, frame, examined, CAM_MPEG4_HEADERS)
                                         : kPACKET_TYPE_NONE;
  return *type != kPACKET_TYPE_NONE;
}

BOOL CHitronIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr || GetChStatus() == qvCamDisconnect) return FALSE;
  if (m_ModelIndex != 0) {
    QV_ASSERT_FAILF("Hitron model index %d", m_ModelIndex);
    return *type != kPACKET_TYPE_NONE;
  }
  if (m_iAudioCompress == 8 || m_iAudioCompress == 16) {
    const bool wide = m_iAudioCompress == 16;
    switch (m_iAudioSamplerate) {
      case 12000: *type = wide ? kPACKET_TYPE_12KPCM_16_1CH_B : kPACKET_TYPE_12KPCM_08_1CH; break;
      case 24000: *type = wide ? kPACKET_TYPE_24KPCM_16_1CH_B : kPACKET_TYPE_24KPCM_08_1CH; break;
      case 48000: *type = wide ? kPAKCET_TYPE_48KPCM_16_1CH_B : kPACKET_TYPE_48KPCM_08_1CH; break;
      default: return FALSE;
    }
  }
  return *type != kPACKET_TYPE_NONE;
}
