#include "IPCamNAS/CamKit/CamRtsp.h"
#include "IPCamNAS/Cisco/CiscoIPCam.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Cisco/CiscoXml.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"

namespace {

constexpr int kCamReplySize = 20480;
constexpr int kCamListCapacity = 32;
constexpr long kDefaultRtspPort = 554;
constexpr DWORD kDefaultAudioCode = 10;
constexpr DWORD kAacRate = 48000;
constexpr int kRtspSocketBuffer = 3145728;
constexpr int kRtspFrameBuffer = 2621440;
const char kPresetDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DeviceInfo><version>0.0.1</version>";

// The first value of element in the blocks; false without one.
bool FirstOf(const char* reply, const char* element, const char* block, std::string* value) {
  char list[kCamListCapacity] = "";
  if (!CCiscoParseXMLElementAsString(reply, static_cast<int>(strlen(reply)), element, list, sizeof(list), block)) {
    return false;
  }
  char values[kCiscoListMax][20];
  if (CiscoParseStringAsString(list, values) < 1) return false;
  *value = values[0];
  return true;
}

// The pieces of a list split at blanks and commas.
std::vector<std::string> Pieces(const char* list) {
  std::vector<std::string> out;
  std::string piece;
  for (const char* p = list;; ++p) {
    if (*p == ' ' || *p == ',' || *p == '\0') {
      if (!piece.empty()) out.push_back(piece);
      piece.clear();
      if (*p == '\0') break;
    } else {
      piece += *p;
    }
  }
  return out;
}

}  // namespace

CCiscoIPCam::CCiscoIPCam()
    : m_dwAudioCodec(0),
      m_bAudioEnable(FALSE),
      m_dwAACSampleRate(kAacRate),
      m_SessionID(0),
      m_bValidSessionID(FALSE),
      m_AudioCodec(kDefaultAudioCode) {
  m_bAudioPacketReady = TRUE;
  m_CompressType = COMPRESS_H264;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
  memset(m_CamPresetName, 0, sizeof(m_CamPresetName));
  memset(m_PresetID, 0, sizeof(m_PresetID));
  CiscoSetCustomParamToDefault(m_CustomParam);
}

CCiscoIPCam::~CCiscoIPCam() {
  m_IOHandler.Release();
  m_rtspClient.Stop();
}

int CCiscoIPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CCiscoIPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

bool CCiscoIPCam::HasPresets() const { return Row() && (Row()->PTZCaps & (qvPTZEnable | qvPTZPreset)) != 0; }

BOOL CCiscoIPCam::SendParaXML(const QvString& path, const QvString& query, const QvString& content) {
  return CiscoSendParaXML(m_HostIP, m_Port, m_SessionID, path, query, content);
}

bool CCiscoIPCam::SetDOLevel(int pin, bool on) {
  if (GetChStatus() == qvCamDisconnect) return false;
  const int port = pin + 1;
  const auto send = [&](DWORD) {
    return SendParaXML(
               "/IOPortData.xml", "action=triggerOutputPort",
               QvString().Format("<?xml version=\"1.0\" encoding=\"UTF-8\" ?><DeviceInfo><version>0.0.1</version>"
                                 "<IOPortData><ioPortID>%d</ioPortID><outputStateType>%d</outputStateType>"
                                 "</IOPortData></DeviceInfo>",
                                 port, on ? 1 : 2)) != FALSE;
  };
  if (port >= 1 && port <= GetDONum()) return SwitchOutput(pin, on, send);
  return send(0);
}

void CCiscoIPCam::OnPTZ(int pan, int tilt, int) {
  if (GetChStatus() == qvCamDisconnect) return;
  SendParaXML("/PTZData.xml", "action=continous",
              QvString().Format("%s<PTZData><pan>%d</pan><tilt>%d</tilt></PTZData></DeviceInfo>", kPresetDeclaration,
                                pan, tilt));
}

void CCiscoIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = kPresetSlots;
  hasIndex = FALSE;
}

const TCHAR* CCiscoIPCam::GetPresetName(int slot) {
  static const TCHAR kNone[] = "";
  if (!HasPresets() || slot < 0 || slot >= kPresetSlots) return kNone;
  return m_CamPresetName[slot];
}

BOOL CCiscoIPCam::SyncPresetPoint() {
  if (GetChStatus() == qvCamDisconnect) return FALSE;
  return GetPresetFromCam();
}

BOOL CCiscoIPCam::GetPresetFromCam() {
  if (GetChStatus() == qvCamDisconnect) return FALSE;
  std::string reply(kCamReplySize, '\0');
  const QvString path = QvString().Format("/PresetSetting.xml?version=1.0&sessionID=%u", m_SessionID.load());
  if (!CamHttpRead(CamHttpTarget{m_HostIP, m_Port, ""}, path.c_str(), &reply[0], kCamReplySize, CamTiming().recvMs)) {
    reply.assign(1, '\0');
  }
  const int length = static_cast<int>(strlen(reply.c_str()));
  char names[1024] = "";
  char ids[512] = "";
  if (length > 0 &&
      CCiscoParseXMLElementAsString(reply.c_str(), length, "presetName", names, sizeof(names), "PresetEntry")) {
    const std::vector<std::string> list = Pieces(names);
    for (size_t i = 0; i < list.size() && i < kPresetSlots; ++i) {
      snprintf(m_CamPresetName[i], sizeof(m_CamPresetName[i]), "%s", list[i].c_str());
    }
  }
  if (length > 0 && CCiscoParseXMLElementAsString(reply.c_str(), length, "presetID", ids, sizeof(ids), "PresetEntry")) {
    const std::vector<std::string> list = Pieces(ids);
    for (size_t i = 0; i < list.size() && i < kPresetSlots; ++i) {
      m_PresetID[i] = static_cast<int>(strtol(list[i].c_str(), nullptr, 10));
    }
  }
  return TRUE;
}

void CCiscoIPCam::SetPreset(BYTE slot, const char* name) {
  int id = 0;
  for (int candidate = 1; candidate <= kPresetSlots && id == 0; ++candidate) {
    bool taken = false;
    for (int held : m_PresetID) taken = taken || held == candidate;
    if (!taken) id = candidate;
  }
  if (slot >= kPresetSlots) QV_ASSERT_FAILF("Cisco preset slot %d", slot);
  if (name == nullptr || name[0] == '\0') QV_ASSERT_FAILF("Cisco preset without a name");
  if (!HasPresets()) QV_ASSERT_FAILF("Cisco camera without presets");
  if (GetChStatus() != qvCamConnected) return;
  SendParaXML("/PresetSetting.xml", "action=set",
              QvString().Format("%s<PresetSetting><PresetList><PresetEntry><presetName>%s</presetName><presetID>%d"
                                "</presetID></PresetEntry></PresetList></PresetSetting></DeviceInfo>",
                                kPresetDeclaration, CiscoXmlText(name).c_str(), id));
}

void CCiscoIPCam::ClearPreset(BYTE slot) {
  if (slot >= kPresetSlots) {
    QV_ASSERT_FAILF("Cisco preset slot %d", slot);
    return;
  }
  if (!HasPresets()) QV_ASSERT_FAILF("Cisco camera without presets");
  if (GetChStatus() == qvCamDisconnect) return;
  SendParaXML("/PresetSetting.xml", "action=delete",
              QvString().Format("%s<PresetSetting><PresetList><PresetEntry><presetName>%s</presetName><presetID>%d"
                                "</presetID></PresetEntry></PresetList></PresetSetting></DeviceInfo>",
                                kPresetDeclaration, CiscoXmlText(m_CamPresetName[slot]).c_str(), m_PresetID[slot]));
}

void CCiscoIPCam::GoToPreset(BYTE slot) {
  if (slot >= kPresetSlots) {
    QV_ASSERT_FAILF("Cisco preset slot %d", slot);
    return;
  }
  if (!HasPresets()) QV_ASSERT_FAILF("Cisco camera without presets");
  if (GetChStatus() != qvCamConnected) return;
  SendParaXML("/PresetSetting.xml", "action=goto",
              QvString().Format("%s<PresetSetting><PresetList><PresetEntry><presetName>%s</presetName><presetID>%d"
                                "</presetID><encoderPort></encoderPort></PresetEntry></PresetList></PresetSetting>"
                                "</DeviceInfo>",
                                kPresetDeclaration, CiscoXmlText(m_CamPresetName[slot]).c_str(), m_PresetID[slot]));
}

bool CCiscoIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return Row() != nullptr;
}

// A session kept from an earlier connect is used again.
CCamDriver::ConnectStep CCiscoIPCam::LogIn(const LITE_CONNECT_PARAM&) {
  m_dwAudioCodec = 0;
  m_bAudioEnable = FALSE;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
  m_dwAACSampleRate = kAacRate;
  if (m_SessionID != 0 && m_bValidSessionID) return ConnectStep::kNext;
  DWORD session = m_SessionID;
  bool found = false;
  if (!CiscoLogin(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, m_UserName, m_Password, &session, &found)) {
    m_bValidSessionID = FALSE;
    return ConnectStep::kFailed;
  }
  if (!found) QV_ASSERT_FAILF("Cisco login without a session id");
  m_SessionID = session;
  m_bValidSessionID = TRUE;
  return ConnectStep::kNext;
}

// Audio, the channels' names and the RTSP port of the streaming settings.
void CCiscoIPCam::TakeStreamingSettings(const char* text) {
  DWORD audioCode = kDefaultAudioCode;
  std::string value;
  const bool audioOn = FirstOf(text, "enabled", "AudioSetting", &value) && strtol(value.c_str(), nullptr, 10) == 1;
  if (FirstOf(text, "audioCompressionType", "AudioSetting", &value)) {
    audioCode = static_cast<DWORD>(strtoul(value.c_str(), nullptr, 10));
  }
  {
    char list[kCamListCapacity] = "";
    if (CCiscoParseXMLElementAsString(text, static_cast<int>(strlen(text)), "channelName", list, sizeof(list),
                                      "StreamingChannelEntry")) {
      char names[kCiscoListMax][20];
      const int count = CiscoParseStringAsString(list, names);
      for (int i = 0; i < count && i < 2; ++i) m_ChannelNames[i] = names[i];
    }
  }
  if (FirstOf(text, "rtspPortNo", "TransportSetting", &value)) {
    const long port = strtol(value.c_str(), nullptr, 10);
    if (port > 0 && port <= 65535) m_RtspPort = port;
  }
  m_AudioCodec = audioCode;
  if (!audioOn) return;
  switch (audioCode) {
    case 1: m_dwAudioCodec = kPACKET_TYPE_AG711_ALAW; break;
    case 2: m_dwAudioCodec = kPACKET_TYPE_AG711_MULAW; break;
    case 3: m_dwAudioCodec = 4097; break;
    case 5: m_dwAudioCodec = qvACodecG729A; break;
    case 7: m_dwAudioCodec = qvACodecPCM; break;
    case 10: m_dwAudioCodec = qvACodecAAC; break;
    default: QV_ASSERT_FAILF("Cisco camera: audio code %u", audioCode); break;
  }
  m_bAudioEnable = TRUE;
}

CCamDriver::ConnectStep CCiscoIPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  m_RtspPort = kDefaultRtspPort;
  m_ChannelNames[0] = "Channel1";
  m_ChannelNames[1] = "Channel2";
  std::string reply(kCamReplySize, '\0');
  const QvString path =
      QvString().Format("/StreamingSetting.xml?version=1.0&sessionID=%u&action=get", m_SessionID.load());
  if (!CamHttpRead(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, path.c_str(), &reply[0], kCamReplySize,
                   CamTiming().recvMs)) {
    QV_ASSERT_FAILF("Cisco camera %ld: streaming settings not read", GetID());
    return ConnectStep::kFailed;
  }
  if (reply.find("Error") != std::string::npos && reply.find("illegal") != std::string::npos) {
    // The camera dropped the session: the connect fails (nothing to log
    // out of) and the next one logs in again.
    m_bValidSessionID = FALSE;
    m_SessionID = 0;
    return ConnectStep::kFailed;
  }
  TakeStreamingSettings(reply.c_str());

  CiscoGetCustomParam(&param, m_CustomParam);
  m_PrevCompressType = m_CompressType;
  m_CompressType = m_CustomParam.m_eVideoCompressType == COMPRESS_MJPEG ? COMPRESS_MJPEG : COMPRESS_H264;
  m_bCompressTypeChanged = TRUE;
  return ConnectStep::kNext;
}

CCamDriver::ConnectStep CCiscoIPCam::StartReceivers(const LITE_CONNECT_PARAM&) {
  const bool mjpeg = m_CompressType == COMPRESS_MJPEG;
  QvString url;
  url.Format("rtsp://%s:%ld/StreamingSetting?version=1.0&sessionID=%u&action=getRTSPStream&ChannelID=%d&ChannelName=%s",
             m_HostIP, m_RtspPort, m_SessionID.load(), mjpeg ? 2 : 1,
             CamPercentEncode(m_ChannelNames[mjpeg ? 1 : 0].c_str(), "-._~").c_str());
  m_rtspClient.setSocketBuffer(kRtspSocketBuffer);
  m_rtspClient.setUrl(url.c_str());
  m_rtspClient.setUserName(m_UserName);
  m_rtspClient.setPassword(m_Password);
  m_rtspClient.setStreamUseTCP(FALSE);
  m_rtspClient.setVideoOnly(FALSE);
  m_rtspClient.SetCallbackFunction(DataCallback, this);
  CamRtspWatchMain(m_rtspClient, *this);
  m_rtspClient.SetNullSinkVideoBufferSize(kRtspFrameBuffer);
  if (!m_rtspClient.Start()) return ConnectStep::kFailed;

  if (GetDINum() > 0 || GetDONum() > 0) {
    m_IOHandler.RegisterIOStatusCallBack(IOStatusCallback, this);
    m_IOHandler.SetAddress(m_HostIP);
    m_IOHandler.SetPort(static_cast<DWORD>(m_Port));
    m_IOHandler.SetSessionID(m_SessionID);
    m_IOHandler.Create(GetDINum(), GetDONum());
  }
  return ConnectStep::kNext;
}

void CCiscoIPCam::StopStreams() {
  m_IOHandler.Release();
  m_rtspClient.Stop();
  DWORD session = m_SessionID;
  CiscoLogout(m_HostIP, m_Port, session);
  m_SessionID = session;
}

BOOL CCiscoIPCam::GetVideoPacketType(PacketType* type, DWORD firstFourBytes) {
  if (type == nullptr) return FALSE;
  if (!Row()) {
    QV_ASSERT_FAILF("Cisco model index %d", m_ModelIndex);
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

BOOL CCiscoIPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  if (!Row()) {
    QV_ASSERT_FAILF("Cisco model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  if (m_CompressType == COMPRESS_H264 && frame != nullptr && length > 0) {
    *type = static_cast<PacketType>(H264FrameType(frame, length >= 512 ? 504 : length));
  } else {
    *type = m_CompressType == COMPRESS_MJPEG ? kPACKET_TYPE_I : kPACKET_TYPE_NONE;
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL CCiscoIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (!Row()) {
    QV_ASSERT_FAILF("Cisco model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  switch (m_dwAudioCodec) {
    case kPACKET_TYPE_AG711_ALAW: *type = kPACKET_TYPE_AG711_ALAW_LOUD; break;
    case kPACKET_TYPE_AG711_MULAW: *type = kPACKET_TYPE_AG711_MULAW_LOUD; break;
    case qvACodecAAC: *type = kPACKET_TYPE_AAAC_48K_2CH; break;
    default: *type = kPACKET_TYPE_NONE; break;
  }
  return *type != kPACKET_TYPE_NONE;
}
