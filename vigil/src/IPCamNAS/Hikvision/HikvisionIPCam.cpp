#include "IPCamNAS/CamKit/CamRtsp.h"
#include "IPCamNAS/Hikvision/HikvisionIPCam.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Hikvision/HikvisionParseData.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"

namespace {

constexpr int kPtzDocSize = 16384;
constexpr int kFirmwareProbes = 5;
constexpr int kStreamBuffer = 1048576;
constexpr int kTypedLimit = 504;
const char kVideoServer[] = "DS-6101HFI-IP";

const char* PtzCommand(int code) {
  switch (code) {
    case 100: return "PAN_LEFT";
    case 101: return "PAN_RIGHT";
    case 102: return "TILT_UP";
    case 103: return "TILT_DOWN";
    case 104: return "UP_LEFT";
    case 105: return "UP_RIGHT";
    case 106: return "DOWN_LEFT";
    case 107: return "DOWN_RIGHT";
    case 109: return "ZOOM_IN";
    case 110: return "ZOOM_OUT";
    case 111: return "FOCUS_NEAR";
    case 112: return "FOCUS_FAR";
    default: return nullptr;
  }
}

}  // namespace

const CamPresetFile CHikvisionIPCam::kPresetFile = {"HikvisionPresetName.ini", CHikvisionIPCam::kPresets,
                                                    CHikvisionIPCam::kPresets};

CHikvisionIPCam::CHikvisionIPCam() : m_dwAudioPacketType(0), m_bIsNewFirmware(FALSE), m_bIsVideoServer(FALSE) {
  strcpy(m_DefaultVideoFormat, "mpeg4");
  m_bAudioPacketReady = TRUE;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
}

CHikvisionIPCam::~CHikvisionIPCam() { StopStreams(); }

int CHikvisionIPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CHikvisionIPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

BOOL CHikvisionIPCam::Put(const QvString& path, const char* document) {
  return HikvisionPut(Camera(), path.c_str(), document, CamTiming().recvMs);
}

void CHikvisionIPCam::OnPtz(int code) {
  if (GetChStatus() != qvCamConnected) return;
  if (code < 100 || code > 115) {
    QV_ASSERT_FAILF("Hikvision PTZ code %d", code);
    return;
  }
  const char* command = PtzCommand(code);
  if (command == nullptr) return;
  const QvString path = QvString("/PTZ/channels/1/PTZControl?command=") + command;
  Put(path + "&mode=start");
  CamSleepMs(CamTiming().ptzPulseMs);
  Put(path + "&mode=stop");
}

void CHikvisionIPCam::FocusNear() {
  if (GetChStatus() == qvCamConnected) OnPtz(111);
}

void CHikvisionIPCam::FocusFar() {
  if (GetChStatus() == qvCamConnected) OnPtz(112);
}

void CHikvisionIPCam::Move(int x, int y) {
  if (GetChStatus() != qvCamConnected || (m_dwPTZCaps & (qvPTZEnable | qvPTZPane | qvPTZTilt)) == 0) return;
  const int column = x <= 130 ? 0 : x >= 190 ? 2 : 1;
  const int row = y <= 100 ? 0 : y >= 140 ? 2 : 1;
  static const int kCells[3][3] = {{104, 100, 106}, {102, 0, 103}, {105, 101, 107}};
  const int code = kCells[column][row];
  if (code != 0) OnPtz(code);
}

bool CHikvisionIPCam::MarkPreset(int number, BOOL enable) {
  std::vector<char> reply(kPtzDocSize, '\0');
  if (!HikvisionRead(Camera(), "/PTZ/channels/1", reply.data(), kPtzDocSize, CamTiming().recvMs) ||
      !HikvisionHasRoot(reply.data(), "PTZChannel")) {
    return false;
  }
  QvString doc = reply.data();
  if (!HikvisionPresetEnable(doc, number + 1, enable)) return false;
  return HikvisionPut(Camera(), "/PTZ/channels/1", doc.c_str(), CamTiming().recvMs) != FALSE;
}

void CHikvisionIPCam::SetPreset(BYTE number, const char* name) {
  if (GetChStatus() == qvCamDisconnect || !PresetsOffered() || number >= kPresets) return;
  if (!MarkPreset(number, TRUE)) return;
  snprintf(m_PresetName[number], sizeof(m_PresetName[number]), "%s", CamPresetNameValue(name).c_str());
  if (HikvisionPut(Camera(),
                   QvString().Format("/PTZ/channels/1/PTZControl?command=SET_PRESET&presetNo=%d", number + 1).c_str(),
                   nullptr, CamTiming().recvMs)) {
    if (!CamSavePresetName(kPresetFile, GetID(), number, name)) QV_ASSERT_FAILF("Hikvision preset names not written");
  } else {
    QV_ASSERT_FAILF("Hikvision camera %ld: preset %d not set", GetID(), number + 1);
  }
}

void CHikvisionIPCam::ClearPreset(BYTE number) {
  if (GetChStatus() == qvCamDisconnect || !PresetsOffered() || number >= kPresets || m_PresetName[number][0] == '\0') {
    return;
  }
  if (!MarkPreset(number, FALSE)) return;
  if (HikvisionPut(Camera(),
                   QvString().Format("/PTZ/channels/1/PTZControl?command=CLE_PRESET&presetNo=%d", number + 1).c_str(),
                   nullptr, CamTiming().recvMs)) {
    m_PresetName[number][0] = '\0';
    CamSavePresetName(kPresetFile, GetID(), number, "");
  } else {
    QV_ASSERT_FAILF("Hikvision camera %ld: preset %d not cleared", GetID(), number + 1);
  }
}

void CHikvisionIPCam::GoToPreset(BYTE number) {
  if (GetChStatus() == qvCamDisconnect || !PresetsOffered() || number >= kPresets || m_PresetName[number][0] == '\0') {
    return;
  }
  if (!HikvisionPut(Camera(),
                    QvString().Format("/PTZ/channels/1/PTZControl?command=GOTO_PRESET&presetNo=%d", number + 1).c_str(),
                    nullptr, CamTiming().recvMs)) {
    QV_ASSERT_FAILF("Hikvision camera %ld: preset %d not reached", GetID(), number + 1);
  }
}

void CHikvisionIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = PresetsOffered() ? kPresets : 0;
  hasIndex = TRUE;
}

const TCHAR* CHikvisionIPCam::GetPresetName(int number) {
  static const TCHAR kNone[] = "";
  return number >= 0 && number < kMaxPresetNames ? m_PresetName[number] : kNone;
}

BOOL CHikvisionIPCam::SyncPresetPoint() {
  if (GetChStatus() == qvCamDisconnect || !PresetsOffered()) return FALSE;
  CamLoadPresetNames(kPresetFile, GetID(), m_PresetName);
  return TRUE;
}

bool CHikvisionIPCam::SetDOLevel(int pin, bool on) {
  if (GetChStatus() == qvCamDisconnect || GetDONum() < 1) return false;
  const bool recorded = pin >= 0 && pin < GetDONum() && pin < 32;
  const auto send = [&](DWORD after) {
    // Older firmware numbers inputs and outputs in turn: outputs are even.
    const int id = m_bIsNewFirmware ? pin + 1 : 2 * (pin + 1);
    QvString doc;
    doc.Format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<IOPortData xmlns=\"%s\">\n"
        "<outputState>%s</outputState>\n<pulseDuration>5000</pulseDuration>\n</IOPortData>",
        kHikvisionXmlns, on ? "high" : "low");
    if (!Put(QvString().Format("/IO/outputs/%d/trigger", id), doc.c_str())) return false;
    m_IOHandler.SetDOStatus(after);
    return true;
  };
  if (recorded) return SwitchOutput(pin, on, send);
  return send(m_dwDOStatus.load());
}

void CHikvisionIPCam::StopStreams() {
  m_MDRecever.Disconnect();
  m_IOHandler.Release();
  m_rtspClient.Stop();
}

bool CHikvisionIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  const LITE_MODEL_PARAM* row = Row();
  if (row == nullptr || param.HostIP[0] == '\0' || !IsSafeString(param.HostIP, LITE_HOST_SIZE, nullptr) ||
      !IsSafeString(param.UserName, LITE_USER_SIZE, nullptr) ||
      !IsSafeString(param.Password, LITE_PASSWORD_SIZE, nullptr)) {
    return false;
  }
  m_dwPTZCaps = row->PTZCaps;
  // The record's channel names the section: a new driver has no id yet.
  if (m_dwPTZCaps != 0) CamLoadPresetNames(kPresetFile, param.ID, m_PresetName);
  const HikvisionCamera cam{param.HostIP, param.Port, param.UserName, param.Password};
  m_RtspPort = ReadRtspPort(cam);
  m_bIsVideoServer = row->IsVideoServer;
  ProbeFirmware(cam, param.ID);
  return true;
}

QvString CHikvisionIPCam::ReadRtspPort(const HikvisionCamera& cam) {
  char doc[kHikvisionDocSize] = "";
  QvString rtspPort = "554";
  if (HikvisionRead(cam, "/Streaming/channels/1/capabilities", doc, sizeof(doc), CamTiming().recvMs) &&
      HikvisionHasRoot(doc, "StreamingChannel")) {
    QvString port;
    // The port goes into the stream's address: digits only.
    if (HikvisionGetOptionsAsString(doc, "<rtspPortNo", port) && !port.empty() && port.size() < 6 &&
        CamIsDigitsOrEmpty(port.c_str())) {
      rtspPort = port;
    }
  }
  return rtspPort;
}

void CHikvisionIPCam::ProbeFirmware(const HikvisionCamera& cam, long id) {
  char doc[kHikvisionDocSize] = "";
  for (int attempt = 0; attempt < kFirmwareProbes; ++attempt) {
    doc[0] = '\0';
    if (!HikvisionRead(cam, "/System/deviceInfo", doc, sizeof(doc), CamTiming().recvMs)) {
      QV_ASSERT_FAILF("Hikvision camera %ld: no device information", id);
      CamSleepMs(CamTiming().failurePauseMs);
      continue;
    }
    if (!HikvisionHasRoot(doc, "DeviceInfo")) continue;
    if (HikvisionIsNewFirmware(doc)) m_bIsNewFirmware = TRUE;
    break;
  }
}

CCamDriver::ConnectStep CHikvisionIPCam::LogIn(const LITE_CONNECT_PARAM&) {
  return m_Base64Auth[0] == '\0' ? ConnectStep::kFailed : ConnectStep::kNext;
}

CCamDriver::ConnectStep CHikvisionIPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  CAMERA_VIDEO_PARAM video;
  LITE_CONNECT_PARAM record = param;
  if (!HikvisionGetVideoParam(&record, &video)) return ConnectStep::kFailed;
  if (video.VideoFormatValue == COMPRESS_MPEG4) strcpy(m_DefaultVideoFormat, "mpeg4");
  if (video.VideoFormatValue == COMPRESS_H264) strcpy(m_DefaultVideoFormat, "h264");
  const bool mpeg4 = strcmp(m_DefaultVideoFormat, "mpeg4") == 0;
  CQvAutoLock data(&m_csData);
  m_bH264IFrameNoHeader = mpeg4 ? FALSE : TRUE;
  const eCompressType type = mpeg4 ? COMPRESS_MPEG4 : COMPRESS_H264;
  m_PrevCompressType = m_PrevCompressType == COMPRESS_NONE ? type : m_CompressType;
  m_CompressType = type;
  m_bCompressTypeChanged = TRUE;
  return ConnectStep::kNext;
}

bool CHikvisionIPCam::StartStream(LITE_PROTOCOL protocol) {
  const bool mpeg4 = strcmp(m_DefaultVideoFormat, "mpeg4") == 0;
  m_dwAudioPacketType = kPACKET_TYPE_AG711_MULAW;
  QvString url;
  url.Format("rtsp://%s:%s@%s:%s/%s/ch1/main/av_stream", CamPercentEncode(m_UserName, "-._~").c_str(),
             CamPercentEncode(m_Password, "-._~").c_str(), m_HostIP, m_RtspPort.c_str(), mpeg4 ? "mpeg4" : "h264");

  m_rtspClient.SetCallbackFunction(DataCallback, this);
  CamRtspWatchMain(m_rtspClient, *this);
  m_rtspClient.setUrl(url.c_str());
  if (protocol == LITE_PROTOCOL_TCP) m_rtspClient.setStreamUseTCP(TRUE);
  if (protocol == LITE_PROTOCOL_UDP) m_rtspClient.setStreamUseTCP(FALSE);
  m_rtspClient.setVideoOnly(FALSE);
  m_rtspClient.setUserName(m_UserName);
  m_rtspClient.setPassword(m_Password);
  if (strcmp(Row()->Name, kVideoServer) == 0) {
    m_rtspClient.setNotAppendSPSPPSinH264NullSink(TRUE);
    m_rtspClient.setVideoOnly(TRUE);
    m_dwAudioPacketType = 0;
  }
  if (m_bIsNewFirmware) m_rtspClient.setNotAppendSDP(TRUE);
  m_rtspClient.SetNullSinkVideoBufferSize(kStreamBuffer);
  m_rtspClient.setSocketBuffer(kStreamBuffer);
  return m_rtspClient.Start() != FALSE;
}

CCamDriver::ConnectStep CHikvisionIPCam::StartReceivers(const LITE_CONNECT_PARAM& param) {
  if (!StartStream(param.Protocol)) return ConnectStep::kFailed;
  if (Row()->SupportMotionDetect && !m_MDRecever.Connect(m_ModelIndex, m_HostIP, m_UserName, m_Password, m_Port,
                                                         m_Channel, MotionCallback, GetID(), m_Base64Auth)) {
    QV_ASSERT_FAILF("Hikvision camera %ld: motion receiver refused", GetID());
    return ConnectStep::kFailed;
  }
  if (GetDINum() > 0 || GetDONum() > 0) {
    AimIOPoller(m_IOHandler, IOStatusCallback);
    m_IOHandler.SetDOStatus(m_dwDOStatus);
    m_IOHandler.Create(GetDINum(), GetDONum(), m_bIsNewFirmware, m_bIsVideoServer);
  }
  return ConnectStep::kNext;
}

BOOL CHikvisionIPCam::GetVideoPacketType(PacketType* type, DWORD startCode) {
  if (type == nullptr) return FALSE;
  if (!Row()) {
    QV_ASSERT_FAILF("Hikvision model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  switch (m_CompressType) {
    case COMPRESS_H264: return FALSE;  // typed from the data
    case COMPRESS_MJPEG: *type = kPACKET_TYPE_I; break;
    case COMPRESS_MPEG4:
      *type = startCode == 0xB0010000 || startCode == 0xB3010000 || startCode == 0x00010000 ? kPACKET_TYPE_I
                                                                                            : kPACKET_TYPE_P;
      break;
    default: *type = kPACKET_TYPE_NONE; break;
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL CHikvisionIPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  if (!Row()) {
    QV_ASSERT_FAILF("Hikvision model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  if (m_CompressType == COMPRESS_H264 && frame != nullptr && length > 0) {
    // The slice header lies near the start: a long frame is examined only there.
    *type = static_cast<PacketType>(H264FrameType(frame, length >= 512 ? kTypedLimit : length));
  } else {
    *type = kPACKET_TYPE_NONE;
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL CHikvisionIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (!Row()) {
    QV_ASSERT_FAILF("Hikvision model index %d", m_ModelIndex);
    return *type != kPACKET_TYPE_NONE;
  }
  *type = static_cast<PacketType>(m_dwAudioPacketType);
  return *type != kPACKET_TYPE_NONE;
}
