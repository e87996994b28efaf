#include "IPCamNAS/CamKit/CamRtsp.h"
#include "IPCamNAS/Honeywell/HoneywellIPCam.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"

namespace {

constexpr int kSocketBuffer = 819200;
constexpr DWORD kFocusStepMs = 500;
constexpr int kHighestSpeed = 62;

const char kSubStreamConfig[] =
    "<CodecParams><PresentationList><Presentations><PresentationName>MJPEG</PresentationName><VideoStream>"
    "<StreamID>0</StreamID><FPS>15</FPS><bitRate><BitRateMode>VBR</BitRateMode><VideoBitRate>300000</VideoBitRate>"
    "<MaxBitRate>300000</MaxBitRate></bitRate><CompressionRatio>HIGH</CompressionRatio><Resolution><width>640"
    "</width><height>368</height></Resolution></VideoStream></Presentations></PresentationList></CodecParams>";

bool IsMegapixel(const char* name) { return strcmp(name, "HD4MDIP") == 0 || strcmp(name, "HD3MDIP") == 0; }

}  // namespace

const CamPresetFile CHoneywellIPCam::kPresetFile = {"HoneywellPresetName.ini", CHoneywellIPCam::kPresets,
                                                    CHoneywellIPCam::kPresets};

CHoneywellIPCam::CHoneywellIPCam() { m_bAudioPacketReady = TRUE; }

CHoneywellIPCam::~CHoneywellIPCam() {
  m_IOHandler.Release();
  m_rtspClient_dual.Stop();
  m_rtspClient.Stop();
}

int CHoneywellIPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CHoneywellIPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

int CHoneywellIPCam::PelcoD_checksum(const char* address, const char* command1, const char* command2, const char* data1,
                                     const char* data2) {
  int sum = 0;
  for (const char* text : {address, command1, command2, data1, data2}) {
    unsigned value = 0;
    if (text != nullptr && sscanf(text, "%3x", &value) == 1) sum += static_cast<int>(value);
  }
  return sum % 256;
}

BOOL CHoneywellIPCam::SendPTZCommand(const char* command) {
  if (m_addressRefused || command == nullptr) return FALSE;
  CHoneywellSession session(m_HostIP, m_Port, m_UserName, m_Password, false);
  QvString body;
  body.Format("<PTZCommand>%s</PTZCommand>", command);
  return session.Post(body.c_str()) ? TRUE : FALSE;
}

void CHoneywellIPCam::Command(const char* command1, const char* command2, const char* data1, const char* data2) {
  char speed[8];
  snprintf(speed, sizeof(speed), "%02x", m_CameraSpeed);
  const char* d1 = strcmp(data1, "ss") == 0 ? speed : data1;
  const char* d2 = strcmp(data2, "ss") == 0 ? speed : data2;
  char frame[32];
  snprintf(frame, sizeof(frame), "08ff%s%s%s%s%s%02x", m_CameraAddress, command1, command2, d1, d2,
           PelcoD_checksum(m_CameraAddress, command1, command2, d1, d2));
  SendPTZCommand(frame);
}

void CHoneywellIPCam::PanRight() { Command("00", "02", "ss", "00"); }
void CHoneywellIPCam::PanLeft() { Command("00", "04", "ss", "00"); }
void CHoneywellIPCam::TiltDown() { Command("00", "10", "00", "ss"); }
void CHoneywellIPCam::TiltUp() { Command("00", "08", "00", "ss"); }
void CHoneywellIPCam::ZoomWide() { Command("00", "40", "00", "00"); }
void CHoneywellIPCam::ZoomTele() { Command("00", "20", "00", "00"); }
void CHoneywellIPCam::UpRight() { Command("00", "0a", "ss", "ss"); }
void CHoneywellIPCam::UpLeft() { Command("00", "0c", "ss", "ss"); }
void CHoneywellIPCam::DownRight() { Command("00", "12", "ss", "ss"); }
void CHoneywellIPCam::DownLeft() { Command("00", "14", "ss", "ss"); }
void CHoneywellIPCam::ZoomStop() { Command("00", "00", "00", "00"); }
void CHoneywellIPCam::FocusStop() { Command("00", "00", "00", "00"); }
void CHoneywellIPCam::TiltPanStop() { Command("00", "00", "00", "00"); }
void CHoneywellIPCam::PanStop() { TiltPanStop(); }
void CHoneywellIPCam::TiltStop() { TiltPanStop(); }

void CHoneywellIPCam::FocusStep(const char* command1, const char* command2) {
  Command(command1, command2, "00", "00");
  CamSleepMs(kFocusStepMs);
  FocusStop();
}

void CHoneywellIPCam::FocusNear() { FocusStep("01", "00"); }
void CHoneywellIPCam::FocusFar() { FocusStep("00", "80"); }
void CHoneywellIPCam::AutoFocus() { FocusStep("00", "2b"); }

void CHoneywellIPCam::GoToPreset(BYTE number) {
  if (GetChStatus() == qvCamDisconnect || number >= kPresets) return;
  char slot[4];
  snprintf(slot, sizeof(slot), "%02x", number + 1);
  Command("00", "07", "00", slot);
}

void CHoneywellIPCam::SetPreset(BYTE number, const char* name) {
  if (GetChStatus() == qvCamDisconnect || name == nullptr || name[0] == '\0' || number >= kPresets) return;
  char slot[4];
  snprintf(slot, sizeof(slot), "%02x", number + 1);
  char frame[32];
  snprintf(frame, sizeof(frame), "08ff%s0003%s%s%02x", m_CameraAddress, "00", slot,
           PelcoD_checksum(m_CameraAddress, "00", "03", "00", slot));
  if (!SendPTZCommand(frame)) return;
  snprintf(m_PresetName[number], sizeof(m_PresetName[number]), "%s", CamPresetNameValue(name).c_str());
  if (!CamSavePresetName(kPresetFile, GetID(), number, name)) QV_ASSERT_FAILF("Honeywell preset names not written");
}

void CHoneywellIPCam::ClearPreset(BYTE number) {
  if (GetChStatus() == qvCamDisconnect || number >= kMaxPresetNames) return;
  m_PresetName[number][0] = '\0';
  if (!CamSavePresetName(kPresetFile, GetID(), number, "")) QV_ASSERT_FAILF("Honeywell preset names not written");
}

void CHoneywellIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = (m_dwPTZCaps.load() & qvPTZPreset) != 0 ? kPresets : 0;
  hasIndex = TRUE;
}

const TCHAR* CHoneywellIPCam::GetPresetName(int number) {
  static const TCHAR kNone[] = "";
  return number >= 0 && number < kMaxPresetNames ? m_PresetName[number] : kNone;
}

BOOL CHoneywellIPCam::SyncPresetPoint() {
  if (GetChStatus() == qvCamDisconnect) return FALSE;
  return CamLoadPresetNames(kPresetFile, GetID(), m_PresetName);
}

BOOL CHoneywellIPCam::GetPTZStatus() {
  CHoneywellSession session(m_HostIP, m_Port, m_UserName, m_Password, false);
  if (!session.Login()) return FALSE;
  const bool answered = session.Post("<PTZSettings/>");
  std::string address, speed;
  CXmlParser xml;
  if (answered && HoneywellParse(session.Reply(), "PTZSettings", xml, 4096)) {
    address = HoneywellValue(xml, "CamAddress");
    speed = HoneywellValue(xml, "PTZspeed");
  }
  m_CameraSpeed = atoi(speed.c_str());
  if (m_CameraSpeed > kHighestSpeed || m_CameraSpeed < 1) m_CameraSpeed = kHighestSpeed;
  const long value = atol(address.c_str());
  // Two hexadecimal digits hold 0-255 only: another address is refused.
  m_addressRefused = value < 0 || value > 255;
  if (!m_addressRefused) snprintf(m_CameraAddress, sizeof(m_CameraAddress), "%02lx", value);
  return answered ? TRUE : FALSE;
}

bool CHoneywellIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return Row() != nullptr;
}

CCamDriver::ConnectStep CHoneywellIPCam::LogIn(const LITE_CONNECT_PARAM& param) {
  m_dwPTZCaps = Row()->PTZCaps;
  m_RTSPPort = 554;
  m_ConnectSession = std::make_unique<CHoneywellSession>(m_HostIP, m_Port, m_UserName, m_Password,
                                                         HoneywellIsMDIP(param.ModelName) != FALSE);
  if (m_ConnectSession->Login()) return ConnectStep::kNext;
  m_ConnectSession.reset();
  return ConnectStep::kFailed;
}

CCamDriver::ConnectStep CHoneywellIPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  {
    CQvAutoLock data(&m_csData);
    m_bCompressTypeChanged = TRUE;
    m_PrevCompressType = m_CompressType;
    m_CompressType = COMPRESS_MPEG4;
  }
  m_dwAudioCodec = qvACodecG711;
  bool audio = false;
  CXmlParser xml;
  if (HoneywellIsMDIP(param.ModelName)) {
    if (m_ConnectSession->Read("<AudioConfiguration/>", "AudioConfiguration", xml)) {
      audio = HoneywellValue(xml, "AudioUpStream") == "Enable";
    }
  } else if (m_ConnectSession->Read("<AudioSettings/>", "AudioSettings", xml)) {
    audio = atoi(HoneywellValue(xml, "AudioUpStream").c_str()) == 1;
  }
  m_ConnectSession.reset();
  if (strcmp(param.ModelName, "ACUIX") == 0) audio = false;
  m_bStreamAudio = audio;
  return ConnectStep::kNext;
}

CCamDriver::ConnectStep CHoneywellIPCam::StartReceivers(const LITE_CONNECT_PARAM& param) {
  const bool mdip = HoneywellIsMDIP(param.ModelName) != FALSE;
  QvString url;
  url.Format("rtsp://%s:%ld/%s", m_HostIP, m_RTSPPort, mdip ? "mpeg4" : "PRES");
  m_rtspClient.setUrl(url.c_str());
  m_rtspClient.setSocketBuffer(kSocketBuffer);
  m_rtspClient.setUserName(m_UserName);
  m_rtspClient.setPassword(m_Password);
  m_rtspClient.setStreamUseTCP(FALSE);
  m_rtspClient.SetCallbackFunction(DataCallback, this);
  CamRtspWatchMain(m_rtspClient, *this);
  m_rtspClient.setVideoOnly(m_bStreamAudio ? FALSE : TRUE);
  if (!m_rtspClient.Start()) return ConnectStep::kFailed;

  m_IOHandler.RegisterIOStatusCallBack(IOStatusCallback, this);
  m_IOHandler.SetIniData(m_UserName, m_Password);
  m_IOHandler.SetAddress(m_HostIP);
  m_IOHandler.SetPort(static_cast<DWORD>(m_Port));
  m_IOHandler.SetBase64Auth(m_Base64Auth);
  m_IOHandler.SetModelName(param.ModelName);
  m_IOHandler.RegisterMotionDetectCallBack(MotionCallback, GetID());
  m_IOHandler.SetMDChannel(m_Channel);
  m_IOHandler.Create(GetDINum(), GetDONum(), mdip ? 1 : 0);
  if (strcmp(Row()->Name, "ACUIX") == 0) GetPTZStatus();
  return ConnectStep::kNext;
}

void CHoneywellIPCam::StopStreams() {
  m_IOHandler.Release();
  m_rtspClient.Stop();
}

BOOL CHoneywellIPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Honeywell model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  if (m_CompressType == COMPRESS_H264) {
    *type = static_cast<PacketType>(H264FrameType(frame, length));
  } else if (m_CompressType == COMPRESS_MPEG4) {
    *type = static_cast<PacketType>(GetMpeg4FrameType(frame, length));
  } else {
    QV_ASSERT_FAILF("Honeywell compress type %d", m_CompressType);
    *type = kPACKET_TYPE_NONE;
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL CHoneywellIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Honeywell model index %d", m_ModelIndex);
  } else {
    *type = kPACKET_TYPE_AG711;
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL CHoneywellIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  return HoneywellGetSubStreamParam(param, sub);
}

void CHoneywellIPCam::DualStreamDataCallback(BYTE* frame, int length, BOOL isAudio, DWORD msTime, LPVOID context) {
  if (context == nullptr) return;
  CHoneywellIPCam* self = static_cast<CHoneywellIPCam*>(context);
  CIFDataCallback(frame, length, isAudio, msTime, context);
  if (self->m_iSendMinFrame++ % 3 == 0) QCIFDataCallback(frame, length, isAudio, msTime, context);
}

BOOL CHoneywellIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("Honeywell sub-stream kind %d", kind);
    return FALSE;
  }
  if (m_HostIP[0] == '\0') return FALSE;
  if (GetDualStreamingConnectStatus(kDUAL_STREAM_CIF) != qvCamDisconnect) return TRUE;
  const LITE_MODEL_PARAM* row = Row();
  const bool megapixel = row != nullptr && IsMegapixel(row->Name);
  if (megapixel) {
    CHoneywellSession probe(m_HostIP, m_Port, m_UserName, m_Password, true);
    if (!probe.Login() || !probe.Post("<CodecParams/>")) return FALSE;
    CXmlParser xml;
    std::string size;
    if (HoneywellParse(probe.Reply(), "CodecParams", xml, 4096)) {
      size = HoneywellValue(xml, "width") + "x" + HoneywellValue(xml, "height");
    }
    // The camera offers no sub-stream at its full size.
    if (size == "1280x720") return FALSE;
  }
  SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamConnecting);
  SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamConnecting);
  if (!megapixel) return TRUE;
  CHoneywellSession session(m_HostIP, m_Port, m_UserName, m_Password, true);
  if (session.Login() && session.Post(kSubStreamConfig)) {
    QvString url;
    url.Format("rtsp://%s:%ld/mjpeg", m_HostIP, m_RTSPPort);
    m_rtspClient_dual.setUrl(url.c_str());
    m_rtspClient_dual.setVideoOnly(TRUE);
    m_rtspClient_dual.setSocketBuffer(kSocketBuffer);
    m_rtspClient_dual.setUserName(m_UserName);
    m_rtspClient_dual.setPassword(m_Password);
    m_rtspClient_dual.setStreamUseTCP(FALSE);
    m_rtspClient_dual.SetCallbackFunction(DualStreamDataCallback, this);
    if (m_rtspClient_dual.Start()) return TRUE;
  }
  m_rtspClient_dual.Stop();
  return FALSE;
}

BOOL CHoneywellIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("Honeywell sub-stream kind %d", kind);
    return FALSE;
  }
  if (GetDualStreamingConnectStatus(kind) == qvCamDisconnect) return TRUE;
  // One camera stream feeds both kinds: it runs until the CIF kind goes.
  if (kind == kDUAL_STREAM_CIF) m_rtspClient_dual.Stop();
  SetDualStreamingConnectStatus(kind, qvCamDisconnect);
  return TRUE;
}

bool CHoneywellIPCam::SetDOLevel(int, bool on) {
  const LITE_MODEL_PARAM* row = Row();
  if (GetChStatus() == qvCamDisconnect || GetDONum() < 1 || row == nullptr || HoneywellIsMDIP(row->Name)) return false;
  CHoneywellSession session(m_HostIP, m_Port, m_UserName, m_Password, false);
  std::string input, output;
  CXmlParser xml;
  if (session.Login() && session.Read("<AlarmSettings/>", "AlarmSettings", xml)) {
    input = HoneywellValue(xml, "AlarmInput");
    output = HoneywellValue(xml, "AlarmOutput");
  }
  // The camera's values are inverted.
  const DWORD inputState = atoi(input.c_str()) == 0 ? 1 : 0;
  const int out = atoi(output.c_str());
  const int current = out > 0 ? 1 : out == 0 ? 0 : -1;
  const DWORD outputState = out == 0 ? 1 : 0;
  if (current >= 0 && (on ? 1 : 0) == current) {
    CHoneywellSession order(m_HostIP, m_Port, m_UserName, m_Password, false);
    QvString body;
    return order.Post(
        body.Format("<AlarmSettings><AlarmOutput>%d</AlarmOutput></AlarmSettings>", current == 1 ? 0 : 1).c_str());
  }
  IOStatusCallback(inputState, outputState, this, UPDATE_DO);
  return current >= 0;
}
