#include "IPCamNAS/CamKit/CamRtsp.h"
#include "IPCamNAS/Samsung2/Samsung2IPCam.h"

#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"
#include "core/IPCamInfo.h"

namespace {

constexpr int kMegaBuffer = 9455616;
const char* const kAnalyticsModels[] = {"SNC-B5399", "SNC-B2335", "SNV-3080", "SNB-3000"};

}  // namespace

const CamPresetFile CSamsung2IPCam::kPresetFile = {"Samsung2PresetName.ini", CSamsung2IPCam::kPresets,
                                                   CSamsung2IPCam::kPresets};

CSamsung2IPCam::CSamsung2IPCam() : m_dwAudioCodec(0) {
  m_bAudioPacketReady = TRUE;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
}

CSamsung2IPCam::~CSamsung2IPCam() { StopStreams(); }

int CSamsung2IPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CSamsung2IPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

BOOL CSamsung2IPCam::Send(const QvString& path) {
  return Samsung2Digest(m_HostIP, m_Port, m_UserName, m_Password, path.c_str(), nullptr, 0, CamTiming().recvMs);
}

void CSamsung2IPCam::Ptz(const char* path) { Send(path); }

void CSamsung2IPCam::Move(int x, int y) {
  Send(QvString().Format("/ptz.cgi?move=powerptz&x=%d&y=%d&zoom=0", 2 * x, 2 * y));
}

bool CSamsung2IPCam::SetDOLevel(int pin, bool on) {
  if (GetChStatus() == qvCamDisconnect || pin < 0 || pin + 1 > GetDONum()) return false;
  return SwitchOutput(pin, on, [&](DWORD after) {
    if (!Send(QvString().Format("/cgi-bin/io?submenu=output&action=%d:%s", pin + 1, on ? "/" : "\\"))) return false;
    m_IOHandler.SetDOStatus(after);
    return true;
  });
}

void CSamsung2IPCam::GoToPreset(BYTE number) {
  if (GetChStatus() == qvCamDisconnect) return;
  Send(QvString().Format("/ptz.cgi?movepresetno=%d", number + 1));
}

void CSamsung2IPCam::SetPreset(BYTE number, const char* name) {
  if (GetChStatus() == qvCamDisconnect) return;
  Send(QvString().Format("/ptz.cgi?savepresetno=%d", number + 1));
  if (number >= kPresets) return;
  snprintf(m_PresetName[number], sizeof(m_PresetName[number]), "%s", CamPresetNameValue(name).c_str());
  if (!CamSavePresetName(kPresetFile, GetID(), number, name)) QV_ASSERT_FAILF("Samsung2 preset names not written");
}

void CSamsung2IPCam::ClearPreset(BYTE number) {
  if (GetChStatus() == qvCamDisconnect) return;
  Send(QvString().Format("/ptz.cgi?deletepresetno=%d", number + 1));
  if (number >= kPresets) return;
  m_PresetName[number][0] = '\0';
  if (!CamSavePresetName(kPresetFile, GetID(), number, "")) QV_ASSERT_FAILF("Samsung2 preset names not written");
}

void CSamsung2IPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = kPresets;
  hasIndex = FALSE;
}

const TCHAR* CSamsung2IPCam::GetPresetName(int number) {
  static const TCHAR kNone[] = "";
  return number >= 0 && number < kPresets ? m_PresetName[number] : kNone;
}

BOOL CSamsung2IPCam::SyncPresetPoint() {
  CamLoadPresetNames(kPresetFile, GetID(), m_PresetName);
  return TRUE;
}

void CSamsung2IPCam::StopStreams() {
  m_IOHandler.Release();
  m_MDReceiver.Disconnect();
  m_rtspClient.Stop();
}

bool CSamsung2IPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return Row() != nullptr;
}

long CSamsung2IPCam::ReadRtspPort() {
  char reply[2048] = "";
  char port[32] = "554";
  if (Samsung2Digest(m_HostIP, m_Port, m_UserName, m_Password, "/cgi-bin/basic.cgi?msubmenu=ip&action=view", reply,
                     sizeof(reply), CamTiming().detectMs)) {
    Samsung2GetOptionsAsString(reply, "rtsp_port", port);
  }
  long rtspPort = strtol(port, nullptr, 10);
  if (rtspPort <= 0 || rtspPort > 65535) rtspPort = 554;
  return rtspPort;
}

bool CSamsung2IPCam::ChooseStream(eCompressType format, const char*& codecOrder) {
  codecOrder = nullptr;
  switch (format) {
    case COMPRESS_MJPEG:
      m_CompressType = COMPRESS_MJPEG;
      m_ConnectMedia = "mjpeg";
      return true;
    case COMPRESS_MPEG4:
      m_CompressType = COMPRESS_MPEG4;
      codecOrder = "/cgi-bin/basic.cgi?msubmenu=video&action=apply&codec_select=0";
      m_ConnectMedia = "mpeg4";
      return true;
    case COMPRESS_H264: {
      m_CompressType = COMPRESS_H264;
      CQvAutoLock data(&m_csData);
      m_bH264IFrameNoHeader = TRUE;
      codecOrder = "/cgi-bin/basic.cgi?msubmenu=video&action=apply&codec_select=1";
      m_ConnectMedia = "h264";
      return true;
    }
    default: QV_ASSERT_FAILF("Samsung2 camera %ld: stored format %d", GetID(), format); return false;
  }
}

CCamDriver::ConnectStep CSamsung2IPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  const LITE_MODEL_PARAM* row = Row();
  m_ConnectRtspPort = ReadRtspPort();
  m_dwAudioCodec = row->AudioCodec;
  m_dwPTZCaps = row->PTZCaps;
  if (m_dwPTZCaps != 0) CamLoadPresetNames(kPresetFile, GetID(), m_PresetName);

  CAMERA_VIDEO_PARAM stored;
  CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, TRUE};
  LITE_CONNECT_PARAM record = param;
  if (!IPCamLoadVideoParamFromIni(&record, &stored, &flags)) {
    stored.VideoFormatValue = COMPRESS_MPEG4;
    stored.ResolutionValue = "0";
    stored.QualityValue = "0";
    stored.bHasAudio = stored.bEnableAudio = row->AudioCodec != 0 ? TRUE : FALSE;
    IPCamSaveVideoParamInIni(&record, &stored, &flags);
  }
  {
    CQvAutoLock data(&m_csData);
    m_bH264IFrameNoHeader = FALSE;
  }
  m_PrevCompressType = m_CompressType;
  const char* codecOrder = nullptr;
  if (!ChooseStream(stored.VideoFormatValue, codecOrder)) return ConnectStep::kFailed;
  m_bCompressTypeChanged = TRUE;
  if (codecOrder != nullptr) {
    char ignored[2048];
    Samsung2Digest(m_HostIP, m_Port, m_UserName, m_Password, codecOrder, ignored, sizeof(ignored),
                   CamTiming().detectMs);
  }
  m_ConnectAudio = stored.bEnableAudio == TRUE;
  return ConnectStep::kNext;
}

CCamDriver::ConnectStep CSamsung2IPCam::StartReceivers(const LITE_CONNECT_PARAM& param) {
  const LITE_MODEL_PARAM* row = Row();
  const LITE_PROTOCOL protocol = param.Protocol;
  QvString url;
  url.Format("rtsp://%s:%s@%s:%ld/%s/media.smp", CamPercentEncode(m_UserName, "-._~").c_str(),
             CamPercentEncode(m_Password, "-._~").c_str(), m_HostIP, m_ConnectRtspPort, m_ConnectMedia);
  if (m_CompressType == COMPRESS_MJPEG && row->MaxWidth > 1000) {
    m_rtspClient.SetNullSinkVideoBufferSize(kMegaBuffer);
    m_rtspClient.setSocketBuffer(kMegaBuffer);
  }
  m_rtspClient.setUrl(url.c_str());
  m_rtspClient.setNotAppendSDP(TRUE);
  m_rtspClient.setUserName(m_UserName);
  m_rtspClient.setPassword(m_Password);
  if (protocol == LITE_PROTOCOL_UDP) {
    m_rtspClient.setStreamUseTCP(FALSE);
  } else {
    // Detection stores TCP; these cameras stream over UDP all the same.
    QV_ASSERT_FAILF("Samsung2 camera %ld: protocol %d streams over UDP", GetID(), protocol);
  }
  m_rtspClient.setVideoOnly(m_ConnectAudio ? FALSE : TRUE);
  m_rtspClient.SetCallbackFunction(DataCallback, this);
  CamRtspWatchMain(m_rtspClient, *this);
  if (!m_rtspClient.Start()) return ConnectStep::kFailed;

  bool analytics = false;
  for (const char* name : kAnalyticsModels) analytics = analytics || strstr(row->Name, name) != nullptr;
  m_MDReceiver.Connect(analytics ? TRUE : FALSE, m_HostIP, m_Port, m_UserName, m_Password, m_Channel, MotionCallback,
                       GetID());
  if (GetDINum() > 0 || GetDONum() >= 1) {
    m_IOHandler.RegisterIOStatusCallBack(IOStatusCallback, this);
    m_IOHandler.SetAddress(m_HostIP);
    m_IOHandler.SetPort(static_cast<DWORD>(m_Port));
    m_IOHandler.SetUsernamePassword(m_UserName, m_Password);
    m_IOHandler.SetDOStatus(m_dwDOStatus);
    m_IOHandler.Create(GetDINum(), GetDONum());
  }
  return ConnectStep::kNext;
}

BOOL CSamsung2IPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  if (!Row()) {
    QV_ASSERT_FAILF("Samsung2 model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  switch (m_CompressType) {
    case COMPRESS_MJPEG: *type = kPACKET_TYPE_I; break;
    case COMPRESS_MPEG4: {
      const bool header = frame != nullptr && length >= 4 && frame[0] == 0 && frame[1] == 0 && frame[2] == 1;
      if (header && (frame[3] == 0xB0 || frame[3] == 0xB3)) {
        *type = kPACKET_TYPE_I;
      } else if (header && frame[3] == 0xB6 && length >= 5 && (frame[4] & 0xC0) == 0 && m_bIFrameNoHeaderB6) {
        *type = kPACKET_TYPE_I;
      } else {
        *type = kPACKET_TYPE_P;
      }
      break;
    }
    case COMPRESS_H264:
      *type =
          frame != nullptr && length > 0 ? static_cast<PacketType>(H264FrameType(frame, length)) : kPACKET_TYPE_NONE;
      break;
    default: *type = kPACKET_TYPE_NONE; break;
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL CSamsung2IPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (!Row()) {
    QV_ASSERT_FAILF("Samsung2 model index %d", m_ModelIndex);
    return *type != kPACKET_TYPE_NONE;
  }
  *type = m_dwAudioCodec == qvACodecG711 ? kPACKET_TYPE_AG711 : kPACKET_TYPE_NONE;
  return *type != kPACKET_TYPE_NONE;
}
