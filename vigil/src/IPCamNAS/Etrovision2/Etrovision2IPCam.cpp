#include "IPCamNAS/Etrovision2/Etrovision2IPCam.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "IPCamNAS/CamKit/CamPacketTyping.h"
#include "IPCamNAS/CamKit/CamPresetStore.h"
#include "IPCamNAS/CamKit/CamRtsp.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"

namespace {

constexpr DWORD kDefaultRtspPort = 554;
constexpr int kSettingsReplySize = 2048;
const char kVideoPage[] = "/config/video.cgi?profileid=1";

const CamOptionRule kLineRuleOnKey{true, " \r\n", '=', "", "\r\n"};
const CamOptionRule kIntRule{false, " \r\n", '=', "", " \r\n;"};
const CamOptionRule kIntRuleOnKey{true, " \r\n", '=', "", " \r\n;"};

// The settings reply made into the order that sets them all again, the
// stream format protocol replaced by RTP: each line, made safe for a query,
// ends in '&'.
QvString RtpOrder(const char* reply, const QvString& protocol) {
  std::string joined;
  const std::string text = reply;
  size_t from = 0;
  for (size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2) {
    joined += CamPercentEncode(text.substr(from, end - from).c_str(), "-._~=").c_str();
    joined += '&';
  }
  joined += CamPercentEncode(text.substr(from).c_str(), "-._~=").c_str();
  // The camera's first occurrence of its protocol word is its format value;
  // without a word, the format key is the place.
  const std::string word =
      protocol.empty() ? std::string("format=") : CamPercentEncode(protocol.c_str(), "-._~").c_str();
  const size_t at = joined.find(word);
  if (at != std::string::npos) joined.replace(at, word.size(), protocol.empty() ? "format=RTP" : "RTP");
  return QvString("/config/video.cgi?") + joined.c_str();
}

}  // namespace

BOOL Etrovision2GetOptionsAsString3(const char* text, const char* key, char* out, int outSize) {
  if (text == nullptr || key == nullptr) return FALSE;
  return CamOptionString(text, key, out, outSize, kLineRuleOnKey);
}

BOOL Etrovision2GetOptionsAsInt(const char* text, const char* key, int& value) {
  if (text == nullptr || key == nullptr) return FALSE;
  return CamOptionInt(text, key, value, kIntRule);
}

BOOL Etrovision2GetOptionsAsInt2(const char* text, const char* key, int& value) {
  if (text == nullptr || key == nullptr) return FALSE;
  return CamOptionInt(text, key, value, kIntRuleOnKey);
}

CEtrovision2IPCam::CEtrovision2IPCam() : m_dwAudioCodec(0), m_bAudioEnable(FALSE) {
  m_bAudioPacketReady = TRUE;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
  snprintf(m_DefaultVideoFormat, sizeof(m_DefaultVideoFormat), "MPEG4");
  memset(&m_ptzParam, 0, sizeof(m_ptzParam));
}

CEtrovision2IPCam::~CEtrovision2IPCam() { StopStreams(); }

int CEtrovision2IPCam::GetModelCount() { return Etrovision2Models().count; }
const char* CEtrovision2IPCam::GetModelName(int index) { return Etrovision2Models().NameAt(index); }
LITE_BRAND CEtrovision2IPCam::GetModelBrand(int index) { return Etrovision2Models().BrandAt(index); }
int CEtrovision2IPCam::GetModelIndex(const char* modelName) {
  return IsSafeString(modelName, 32, nullptr) ? Etrovision2Models().Exact(modelName) : -1;
}

const LITE_MODEL_PARAM* CEtrovision2IPCam::Row() const { return Etrovision2Models().At(m_ModelIndex); }

int CEtrovision2IPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CEtrovision2IPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

BOOL CEtrovision2IPCam::Order(const char* path) {
  return CamHttpSend(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, path, CamTiming().recvMs);
}

// The device's pan and tilt page is reached with a doubled slash.
void CEtrovision2IPCam::PanRight() { Order("/config//ptz_move_cont.cgi?p=30&t=0&z=0"); }
void CEtrovision2IPCam::PanLeft() { Order("/config//ptz_move_cont.cgi?p=-30&t=0&z=0"); }
void CEtrovision2IPCam::TiltDown() { Order("/config//ptz_move_cont.cgi?p=0&t=-30&z=0"); }
void CEtrovision2IPCam::TiltUp() { Order("/config//ptz_move_cont.cgi?p=0&t=30&z=0"); }
void CEtrovision2IPCam::ZoomWide() { Order("/config/ptz_move_cont.cgi?p=0&t=0&z=-30"); }
void CEtrovision2IPCam::ZoomTele() { Order("/config/ptz_move_cont.cgi?p=0&t=0&z=30"); }
void CEtrovision2IPCam::UpRight() { Order("/config/ptz_move_cont.cgi?p=30&t=30&z=0"); }
void CEtrovision2IPCam::UpLeft() { Order("/config/ptz_move_cont.cgi?p=-30&t=30&z=0"); }
void CEtrovision2IPCam::DownRight() { Order("/config/ptz_move_cont.cgi?p=30&t=-30&z=0"); }
void CEtrovision2IPCam::DownLeft() { Order("/config/ptz_move_cont.cgi?p=-30&t=-30&z=0"); }
void CEtrovision2IPCam::FocusNear() { Order("/config/focus_cont.cgi?F=-30"); }
void CEtrovision2IPCam::FocusFar() { Order("/config/focus_cont.cgi?F=30"); }
void CEtrovision2IPCam::FocusStop() { Order("/config/focus_cont.cgi?F=0"); }

bool CEtrovision2IPCam::SetDOLevel(int pin, bool level) {
  if (GetChStatus() == qvCamDisconnect) return false;
  if (pin < 0 || pin + 1 > GetDONum()) return false;
  return SwitchOutput(pin, level, [&](DWORD) {
    return Order(QvString().Format("/config/io.cgi?out%d=%s", pin + 1, level ? "on" : "off").c_str()) != FALSE;
  });
}

LITE_CONNECT_PARAM CEtrovision2IPCam::PtzRecord() const {
  LITE_CONNECT_PARAM p;
  memset(&p, 0, sizeof(p));
  snprintf(p.HostIP, sizeof(p.HostIP), "%s", m_HostIP);
  snprintf(p.UserName, sizeof(p.UserName), "%s", m_UserName);
  snprintf(p.Password, sizeof(p.Password), "%s", m_Password);
  p.Port = m_Port;
  p.Channel = m_Channel;
  p.ID = m_ID;
  p.Brand = LITE_BRAND_TOLMO;
  p.Manufacturer = LITE_MANUFACTORER_ETROVISION2;
  p.Protocol = LITE_PROTOCOL_UDP;
  return p;
}

void CEtrovision2IPCam::SavePresetName(BYTE number) {
  ETROVISION2_PTZ_PARAM_INI flags;
  memset(&flags, 0, sizeof(flags));
  flags.PresetNameIni[number] = TRUE;
  const LITE_CONNECT_PARAM record = PtzRecord();
  if (!Etrovision2SavePTZParamInIni(&record, &m_ptzParam, &flags))
    QV_ASSERT_FAILF("Etrovision2 preset names not written");
}

void CEtrovision2IPCam::SetPreset(BYTE number, const char* name) {
  if (number >= kPresets) return;
  Order(QvString().Format("/config/ptz_preset.cgi?name=%d&act=add", number).c_str());
  if (name != nullptr && name[0] != '\0') {
    snprintf(m_ptzParam.PresetName[number], sizeof(m_ptzParam.PresetName[number]), "%s",
             CamPresetNameValue(name).c_str());
  }
  SavePresetName(number);
}

void CEtrovision2IPCam::ClearPreset(BYTE number) {
  if (number >= kPresets) return;
  Order(QvString().Format("/config/ptz_preset.cgi?name=%d&act=del", number).c_str());
  m_ptzParam.PresetName[number][0] = '\0';
  m_PresetName[number][0] = '\0';
  SavePresetName(number);
}

void CEtrovision2IPCam::GoToPreset(BYTE number) {
  if (number >= kPresets) return;
  Order(QvString().Format("/config/ptz_preset.cgi?name=%d&act=go", number).c_str());
}

void CEtrovision2IPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = kPresets;
  hasIndex = FALSE;
}

const TCHAR* CEtrovision2IPCam::GetPresetName(int number) {
  static const TCHAR kNone[] = "";
  return number >= 0 && number < kPresets ? m_PresetName[number] : kNone;
}

BOOL CEtrovision2IPCam::SyncPresetPoint() {
  if (GetChStatus() == qvCamDisconnect) return FALSE;
  for (char* name : m_ptzParam.PresetName) name[0] = '\0';
  ETROVISION2_PTZ_PARAM_INI flags;
  memset(&flags, 0, sizeof(flags));
  for (BOOL& wanted : flags.PresetNameIni) wanted = TRUE;
  const LITE_CONNECT_PARAM record = PtzRecord();
  Etrovision2LoadPTZParamFromIni(&record, &m_ptzParam, &flags);
  for (int n = 0; n < kPresets; ++n) {
    if (m_ptzParam.PresetName[n][0] != '\0')
      snprintf(m_PresetName[n], sizeof(m_PresetName[n]), "%s", m_ptzParam.PresetName[n]);
  }
  return TRUE;
}

bool CEtrovision2IPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return m_ModelIndex >= 0 && Row() != nullptr;
}

// The stream page: the device must stream RTP (it is told to, for a later
// connect) and name its RTSP port.
bool CEtrovision2IPCam::ReadStreamPage() {
  char reply[kSettingsReplySize] = "";
  const CamHttpTarget cam{m_HostIP, m_Port, m_Base64Auth};
  if (!CamHttpRead(cam, kVideoPage, reply, sizeof(reply), CamTiming().longRecvMs)) {
    QV_ASSERT_FAILF("Etrovision2 settings of %s not read", m_HostIP);
    return false;
  }
  QvString format;
  if (!GetOptionAsString(reply, "format=", format)) {
    QV_ASSERT_FAILF("Etrovision2 stream format missing");
    return false;
  }
  if (format != "RTP") {
    // Accepted on a later connect, once the device streams RTP.
    CamHttpSend(cam, RtpOrder(reply, format).c_str(), CamTiming().longRecvMs);
    return false;
  }
  m_RtspPort = kDefaultRtspPort;
  if (!GetOptionAsDWORD(reply, "\r\nport=", m_RtspPort) || m_RtspPort == 0 || m_RtspPort > 65535) {
    QV_ASSERT_FAILF("Etrovision2 RTSP port missing");
    return false;
  }
  return true;
}

// The stored format as the codec; false for one the family has no name for.
bool CEtrovision2IPCam::TakeCodec(const CAMERA_VIDEO_PARAM& video) {
  static const char* const kFormats[] = {"MJPEG", "MPEG4", "H264"};
  if (video.VideoFormatValue >= COMPRESS_MJPEG && video.VideoFormatValue <= COMPRESS_H264) {
    snprintf(m_DefaultVideoFormat, sizeof(m_DefaultVideoFormat), "%s", kFormats[video.VideoFormatValue]);
  }
  eCompressType compress = COMPRESS_NONE;
  for (int i = COMPRESS_MJPEG; i <= COMPRESS_H264; ++i) {
    if (strcmp(m_DefaultVideoFormat, kFormats[i]) == 0) compress = static_cast<eCompressType>(i);
  }
  if (compress == COMPRESS_NONE) {
    QV_ASSERT_FAILF("Etrovision2 format %s", m_DefaultVideoFormat);
    return false;
  }
  CQvAutoLock data(&m_csData);
  m_PrevCompressType = m_CompressType;
  m_CompressType = compress;
  m_bCompressTypeChanged = TRUE;
  return true;
}

CCamDriver::ConnectStep CEtrovision2IPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  const LITE_MODEL_PARAM* row = Row();
  if (!ReadStreamPage()) return ConnectStep::kFailed;
  LITE_CONNECT_PARAM record = param;
  CAMERA_VIDEO_PARAM video;
  if (!Etrovision2GetVideoParam(&record, &video)) {
    QV_ASSERT_FAILF("Etrovision2 video settings not read");
    return ConnectStep::kFailed;
  }
  m_dwAudioCodec = row->AudioCodec;
  m_bAudioEnable = video.bEnableAudio;
  m_dwPTZCaps = row->PTZCaps;
  return TakeCodec(video) ? ConnectStep::kNext : ConnectStep::kFailed;
}

CCamDriver::ConnectStep CEtrovision2IPCam::StartReceivers(const LITE_CONNECT_PARAM& param) {
  const LITE_PROTOCOL protocol = param.Protocol;
  m_rtspClient.SetCallbackFunction(DataCallback, this);
  CamRtspWatchMain(m_rtspClient, *this);
  m_rtspClient.setUrl(QvString().Format("rtsp://%s:%lu/", m_HostIP, static_cast<unsigned long>(m_RtspPort)).c_str());
  CamRtspTransport(m_rtspClient, protocol, m_Port);
  if (protocol == LITE_PROTOCOL_HTTP) m_rtspClient.setStreamUseTCP(TRUE);
  m_rtspClient.setVideoOnly(m_bAudioEnable ? FALSE : TRUE);
  m_rtspClient.setUserName(m_UserName);
  m_rtspClient.setPassword(m_Password);
  if (!m_rtspClient.Start()) return ConnectStep::kFailed;

  StartIOPoller(m_IOHandler, IOStatusCallback);
  if (Row()->SupportMotionDetect) {
    m_MDReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, MotionCallback, GetID());
  }
  return ConnectStep::kNext;
}

void CEtrovision2IPCam::StopStreams() {
  m_IOHandler.Release();
  m_MDReceiver.Disconnect();
  m_rtspClient.Stop();
}

BOOL CEtrovision2IPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Etrovision2 model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  *type = frame != nullptr && length > 0 ? CamVideoFrameType(m_CompressType, frame, length, CAM_MPEG4_HEADERS_OR_OBJECT)
                                         : kPACKET_TYPE_NONE;
  return *type != kPACKET_TYPE_NONE;
}

BOOL CEtrovision2IPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Etrovision2 model index %d", m_ModelIndex);
  } else if (m_dwAudioCodec == qvACodecG711) {
    *type = kPACKET_TYPE_AG711;
  }
  return *type != kPACKET_TYPE_NONE;
}
