#include "IPCamNAS/CamKit/CamRtsp.h"
#include "IPCamNAS/DynaColor/DynaColorIPCam.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/CamKit/CamStoredFormat.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"
#include "core/IPCamInfo.h"

namespace {

constexpr int kSettingsSize = 3200;
constexpr int kOutputReplySize = 5000;
constexpr int kRtspBuffer = 1024000;
const char kSettingsList[] =
    "/cgi-bin/admin/param.cgi?action=list&group=Properties&group=Network&group=Input&group=Output&group=Audio"
    "&group=AudioSource&group=Image.I0.Appearance";

QvStrings Entries(const char* list) {
  QvStrings entries;
  QvString(list).Token(entries, ",");
  for (const QvString& e : entries) {
    if (e.size() > 10) QV_ASSERT_FAILF("DynaColor stream entry %s", e.c_str());
  }
  return entries;
}

bool Is(const QvStrings& e, size_t i, const char* text) { return i < e.size() && e[i] == text; }

}  // namespace

const CamPresetFile CDynaColorIPCam::kPresetFile = {"DynaColorPresetName.ini", CDynaColorIPCam::kPresets,
                                                    CDynaColorIPCam::kPresets};

CDynaColorIPCam::CDynaColorIPCam() : m_dwAudioCodec(0), m_bAudioEnable(FALSE), m_bDynacolorMergeNALWorkAround(FALSE) {
  m_bAudioPacketReady = TRUE;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
}

CDynaColorIPCam::~CDynaColorIPCam() {
  m_subStream_MjpegReceiver.Disconnect();
  StopStreams();
}

int CDynaColorIPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CDynaColorIPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

BOOL CDynaColorIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  return DynaColorGetSubStreamParam(param, sub);
}

BOOL CDynaColorIPCam::Read(const char* command, char* buf, int size, DWORD timeoutMs) {
  BOOL noConnect = FALSE;
  return DynacolorHttpOperationRead(m_HostIP, static_cast<unsigned long>(m_Port), m_Base64Auth, command, buf, size,
                                    timeoutMs, noConnect);
}

bool CDynaColorIPCam::SetDOLevel(int pin, bool on) {
  if (GetChStatus() == qvCamDisconnect || pin < 0 || pin >= GetDONum()) return false;
  return SwitchOutput(pin, on, [&](DWORD) {
    QvString command;
    command.Format("/cgi-bin/io/output.cgi?action=%d:%s", pin + 1, on ? "/" : "\\");
    std::vector<char> reply(kOutputReplySize, '\0');
    return Read(command.c_str(), reply.data(), kOutputReplySize, CamTiming().longRecvMs) != FALSE;
  });
}

BOOL CDynaColorIPCam::CorrectResolution(DynacolorModleTypeEnum type, int codec, const char* list, QvString* update,
                                        QvString* corrected) {
  const QvStrings e = Entries(list);
  update->clear();
  *corrected = list;
  const size_t n = e.size();
  auto replace = [&](bool when, const char* with) {
    if (when) {
      *update = with;
      *corrected = with;
    }
    return TRUE;
  };
  switch (type) {
    case Dynacolor_nZH06X:
    case Dynacolor_nZH21X:
      if (n != 2) return FALSE;
      if (codec == COMPRESS_MJPEG) return replace(Is(e, 0, "disable"), "quadvga,vga");
      if (codec == COMPRESS_MPEG4) return replace(Is(e, 1, "disable"), "quadvga,vga");
      return FALSE;
    case Dynacolor_nNV062:
    case Dynacolor_nNV102:
    case Dynacolor_Vseries:
    case Dynacolor_IPPTZ:
      if (n != 3) return FALSE;
      if (codec == COMPRESS_MJPEG) return replace(Is(e, 0, "disable"), "720p,720p,disable");
      if (codec == COMPRESS_H264) {
        const bool second = Is(e, 0, "disable") && Is(e, 1, "720p");
        return replace(second ? Is(e, 2, "disable") : Is(e, 1, "disable"), "720p,720p,disable");
      }
      return FALSE;
    case Dynacolor_NH221:
    case Dynacolor_NH061:
    case Dynacolor_HWWDR:
      if (n != 4) return FALSE;
      if (codec == COMPRESS_MJPEG) return replace(Is(e, 0, "disable"), "quadvga,disable,disable,disable");
      if (codec == COMPRESS_MPEG4) return replace(Is(e, 1, "disable"), "quadvga,quadvga,disable,disable");
      if (codec == COMPRESS_H264) return replace(Is(e, 2, "disable"), "quadvga,disable,quadvga,disable");
      return FALSE;
    default: return FALSE;
  }
}

bool CDynaColorIPCam::SecondH264Stream(DynacolorModleTypeEnum type, const char* list) {
  const QvStrings e = Entries(list);
  if (e.size() != 3 || !Is(e, 0, "disable")) return false;
  if (type == Dynacolor_nNV062 || type == Dynacolor_nNV102 || type == Dynacolor_Vseries) return Is(e, 1, "720p");
  return type == Dynacolor_IPPTZ && Is(e, 2, "cif");
}

BOOL CDynaColorIPCam::SetUpAudio(const char* settings, QvString* update) {
  m_bAudioEnable = FALSE;
  m_dwAudioCodec = Row()->AudioCodec;
  if (m_dwAudioCodec == 0) return TRUE;
  char audio[32] = "", format[32] = "", rate[32] = "", duplex[16] = "";
  const bool all = DynaColorGetOptionsAsString(settings, "root.Properties.Audio.Audio", audio, sizeof(audio)) &
                   DynaColorGetOptionsAsString(settings, "root.Properties.Audio.Format", format, sizeof(format)) &
                   DynaColorGetOptionsAsString(settings, "root.AudioSource.A0.BitRate", rate, sizeof(rate)) &
                   DynaColorGetOptionsAsString(settings, "root.Audio.DuplexMode", duplex, sizeof(duplex));
  if (!all) m_dwAudioCodec = 0;
  if (strcmp(audio, "yes") != 0) {
    m_dwAudioCodec = 0;
    return TRUE;
  }
  if (strcmp(duplex, "disable") == 0) return TRUE;
  m_bAudioEnable = TRUE;
  if (strcmp(duplex, "get") != 0) *update += "&Audio.DuplexMode=get";
  if (strcmp(rate, "ulaw") == 0) {
    m_dwAudioCodec = qvACodecG711;
  } else if (strcmp(rate, "alaw") == 0) {
    *update += "&AudioSource.A0.BitRate=ulaw";
    m_dwAudioCodec = qvACodecG711;
  } else if (strcmp(rate, "32000") == 0) {
    m_dwAudioCodec = qvACodecG726_32;
  } else if (strcmp(rate, "16000") == 0 || strcmp(rate, "24000") == 0 || strcmp(rate, "40000") == 0) {
    *update += "&AudioSource.A0.BitRate=32000";
    m_dwAudioCodec = qvACodecG726_32;
  } else {
    return FALSE;
  }
  return TRUE;
}

bool CDynaColorIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return ValidModel();
}

// The stored format; a channel without one stores MJPEG.
int CDynaColorIPCam::StoredFormat(const LITE_CONNECT_PARAM& param) {
  return CamStoredFormat(param, CAMERA_PARAM_INI{TRUE, FALSE, FALSE, FALSE, FALSE}, COMPRESS_MJPEG,
                         Row()->AudioCodec != 0);
}

// The resolution and audio the camera must change, in one update.
bool CDynaColorIPCam::UpdateCamera(const QvString& resolution, const QvString& audio) {
  if (resolution.empty() && audio.empty()) return true;
  QvString command("/cgi-bin/admin/param.cgi?action=update");
  if (!resolution.empty()) command += QvString("&Image.I0.Appearance.Resolution=") + resolution.c_str();
  command += audio;
  std::vector<char> reply(kSettingsSize, '\0');
  return Read(command.c_str(), reply.data(), kSettingsSize, CamTiming().slowInquiryMs) != FALSE;
}

// False for a codec the family has no stream for.
bool CDynaColorIPCam::TakeCodec(int codec, DynacolorModleTypeEnum type, const QvString& corrected) {
  const QvStrings entries = Entries(corrected.c_str());
  CQvAutoLock data(&m_csData);
  m_bH264IFrameNoHeader = FALSE;
  m_bIFrameNoHeaderB6 = FALSE;
  m_bDynacolorMergeNALWorkAround = FALSE;
  m_PrevCompressType = m_CompressType;
  switch (codec) {
    case COMPRESS_MJPEG: m_CompressType = COMPRESS_MJPEG; break;
    case COMPRESS_MPEG4:
      m_CompressType = COMPRESS_MPEG4;
      m_bIFrameNoHeaderB6 = TRUE;
      break;
    case COMPRESS_H264:
      m_CompressType = COMPRESS_H264;
      m_bH264IFrameNoHeader = TRUE;
      if ((type == Dynacolor_NH221 || type == Dynacolor_NH061 || type == Dynacolor_HWWDR) && Is(entries, 2, "720p")) {
        m_bDynacolorMergeNALWorkAround = TRUE;
      }
      break;
    default: QV_ASSERT_FAILF("DynaColor codec %d", codec); return false;
  }
  m_bCompressTypeChanged = TRUE;
  return true;
}

// A settings page that does not answer as the family expects fails the
// connect as any failure does: the channel disconnected, so that the
// monitor's next retry connects anew.
CCamDriver::ConnectStep CDynaColorIPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  DynaColorGetBase64Auth(m_Base64Auth, sizeof(m_Base64Auth), m_UserName, m_Password);
  std::vector<char> settings(kSettingsSize, '\0');
  if (!Read(kSettingsList, settings.data(), kSettingsSize, CamTiming().longRecvMs)) return ConnectStep::kFailed;
  char list[48] = "";
  if (!DynaColorGetOptionsAsString(settings.data(), "root.Image.I0.Appearance.Resolution", list, sizeof(list))) {
    return ConnectStep::kFailed;
  }
  const int codec = StoredFormat(param);
  const DynacolorModleTypeEnum type = DynaColorGetModelType(param.ModelName);
  if (type == DynaColor_ModelTypeError) return ConnectStep::kFailed;

  QvString resolution, corrected, audio;
  if (!CorrectResolution(type, codec, list, &resolution, &corrected)) return ConnectStep::kFailed;
  if (!SetUpAudio(settings.data(), &audio)) return ConnectStep::kFailed;
  if (!UpdateCamera(resolution, audio)) return ConnectStep::kFailed;
  m_dwPTZCaps = Row()->PTZCaps;
  snprintf(m_RtspPortText, sizeof(m_RtspPortText), "%s", "554");
  if (!DynaColorGetOptionsAsString(settings.data(), "root.Network.RTSP.Port", m_RtspPortText, sizeof(m_RtspPortText))) {
    return ConnectStep::kFailed;
  }
  if (!TakeCodec(codec, type, corrected)) return ConnectStep::kFailed;
  m_pStreamName = codec == COMPRESS_MJPEG        ? "jpeg"
                  : codec == COMPRESS_MPEG4      ? "mpeg4"
                  : SecondH264Stream(type, list) ? "h264_2"
                                                 : "h264";
  return ConnectStep::kNext;
}

bool CDynaColorIPCam::StartRtsp(LITE_PROTOCOL protocol) {
  const char* port = m_RtspPortText;
  QvString url;
  if (strcmp(port, "554") == 0) {
    url.Format("rtsp://%s/%s", m_HostIP, m_pStreamName);
  } else {
    url.Format("rtsp://%s:%s/%s", m_HostIP, port, m_pStreamName);
  }
  if (m_CompressType == COMPRESS_MJPEG) m_rtspClient.setVivo7KV2MultiCastWorkAround(TRUE);
  m_rtspClient.setUrl(url.c_str());
  m_rtspClient.setUserName(m_UserName);
  m_rtspClient.setPassword(m_Password);
  m_rtspClient.setDynacolorMergeNALWorkAround(m_bDynacolorMergeNALWorkAround);
  if (protocol == LITE_PROTOCOL_TCP) {
    m_rtspClient.setStreamUseTCP(TRUE);
  } else if (protocol == LITE_PROTOCOL_UDP) {
    m_rtspClient.setStreamUseTCP(FALSE);
  } else if (protocol == LITE_PROTOCOL_HTTP) {
    m_rtspClient.setTunnelOverHTTPPortNum(static_cast<DWORD>(atoi(port)));
    m_rtspClient.setStreamUseTCP(TRUE);
  }
  m_rtspClient.setVideoOnly(m_bAudioEnable ? FALSE : TRUE);
  m_rtspClient.SetCallbackFunction(DataCallback, this);
  CamRtspWatchMain(m_rtspClient, *this);
  m_rtspClient.SetNullSinkVideoBufferSize(kRtspBuffer);
  m_rtspClient.setSocketBuffer(kRtspBuffer);
  return m_rtspClient.Start() != FALSE;
}

CCamDriver::ConnectStep CDynaColorIPCam::StartReceivers(const LITE_CONNECT_PARAM& param) {
  if (!StartRtsp(param.Protocol)) return ConnectStep::kFailed;
  m_MDReceiver.Connect(m_HostIP, MotionCallback, m_ID);
  StartIOPoller(m_IOHandler, IOStatusCallback);
  return ConnectStep::kNext;
}

void CDynaColorIPCam::StopStreams() {
  m_IOHandler.Release();
  m_MDReceiver.Disconnect();
  m_rtspClient.Stop();
}

BOOL CDynaColorIPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  if (!ValidModel()) {
    QV_ASSERT_FAILF("DynaColor model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  DWORD t = kPACKET_TYPE_NONE;
  if (m_CompressType == COMPRESS_MJPEG) {
    t = kPACKET_TYPE_I;
  } else if (frame != nullptr && length > 0) {
    if (m_CompressType == COMPRESS_MPEG4) t = GetMpeg4FrameType(frame, length);
    if (m_CompressType == COMPRESS_H264) t = H264FrameType(frame, length);
  }
  *type = static_cast<PacketType>(t);
  return *type != kPACKET_TYPE_NONE;
}

BOOL CDynaColorIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (!ValidModel()) {
    QV_ASSERT_FAILF("DynaColor model index %d", m_ModelIndex);
    return *type != kPACKET_TYPE_NONE;
  }
  *type = m_dwAudioCodec == qvACodecG711      ? kPACKET_TYPE_AG711
          : m_dwAudioCodec == qvACodecG726_32 ? kPACKET_TYPE_AG726_32_L
                                              : kPACKET_TYPE_NONE;
  return *type != kPACKET_TYPE_NONE;
}

BOOL CDynaColorIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE kind) {
  if (kind != kDUAL_STREAM_QCIF && kind != kDUAL_STREAM_CIF) {
    QV_ASSERT_FAILF("DynaColor sub-stream kind %d", static_cast<int>(kind));
    return FALSE;
  }
  if (m_HostIP[0] == '\0') return FALSE;
  if (GetDualStreamingConnectStatus(kDUAL_STREAM_CIF) != qvCamDisconnect) return TRUE;
  SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamConnecting);
  SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamConnecting);
  return m_subStream_MjpegReceiver.Connect(m_HostIP, m_Base64Auth, m_Port, static_cast<long>(EstimateVideoBufferSize()),
                                           CIFDataCallback, QCIFDataCallback, this);
}

BOOL CDynaColorIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) {
  if (kind != kDUAL_STREAM_QCIF && kind != kDUAL_STREAM_CIF) {
    QV_ASSERT_FAILF("DynaColor sub-stream kind %d", static_cast<int>(kind));
    return FALSE;
  }
  if (GetDualStreamingConnectStatus(kind) == qvCamDisconnect) return TRUE;
  if (kind == kDUAL_STREAM_CIF) m_subStream_MjpegReceiver.Disconnect();
  SetDualStreamingConnectStatus(kind, qvCamDisconnect);
  return TRUE;
}

BOOL CDynaColorIPCam::Send(const QvString& path) {
  return CamHttpSend(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, path.c_str(), CamTiming().recvMs);
}

void CDynaColorIPCam::Ptz(const char* first, const char* second) {
  if (GetChStatus() == qvCamDisconnect) return;
  Send(QvString("/cgi-bin/com/ptz.cgi?") + first);
  if (second != nullptr) Send(QvString("/cgi-bin/com/ptz.cgi?") + second);
}

void CDynaColorIPCam::Move(int x, int y) {
  const int pan = static_cast<int>((x - 160) / 1.6);
  const int tilt = static_cast<int>((120 - y) / 1.2);
  Send(QvString().Format("/cgi-bin/com/ptz.cgi?continuouspantiltmove=%d,%d", pan, tilt));
  CamSleepMs(200);
  Send(QvString("/cgi-bin/com/ptz.cgi?continuouspantiltmove=0,0"));
}

void CDynaColorIPCam::SetPreset(BYTE number, const char* name) {
  // Numbers past the offered ones have no slot the store keeps.
  if (GetChStatus() == qvCamDisconnect || name == nullptr || name[0] == '\0' || number >= kPresets) return;
  if (!Send(QvString().Format("/cgi-bin/com/ptzconfig.cgi?setserverpresetno=%d", number + 1))) return;
  snprintf(m_PresetName[number], sizeof(m_PresetName[number]), "%s", CamPresetNameValue(name).c_str());
  if (!CamSavePresetName(kPresetFile, GetID(), number, name)) QV_ASSERT_FAILF("DynaColor preset names not written");
}

void CDynaColorIPCam::ClearPreset(BYTE number) {
  if (GetChStatus() == qvCamDisconnect || number >= kPresets) return;
  Send(QvString().Format("/cgi-bin/com/ptzconfig.cgi?removeserverpresetno=%d", number + 1));
  m_PresetName[number][0] = '\0';
  CamSavePresetName(kPresetFile, GetID(), number, "");
}

void CDynaColorIPCam::GoToPreset(BYTE number) {
  if (GetChStatus() == qvCamDisconnect || number >= kPresets) return;
  Send(QvString().Format("/cgi-bin/com/ptz.cgi?gotoserverpresetno=%d", number + 1));
}

void CDynaColorIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = (m_dwPTZCaps & (qvPTZEnable | qvPTZPreset)) != 0 ? kPresets : 0;
  hasIndex = TRUE;
}

const TCHAR* CDynaColorIPCam::GetPresetName(int number) {
  static const TCHAR kNone[] = "";
  return number >= 0 && number < 32 ? m_PresetName[number] : kNone;
}

BOOL CDynaColorIPCam::SyncPresetPoint() {
  if (GetChStatus() == qvCamDisconnect) return FALSE;
  return CamLoadPresetNames(kPresetFile, GetID(), m_PresetName);
}

BOOL CDynaColorIPCam::SupportMove() {
  const LITE_MODEL_PARAM* row = Row();
  return row != nullptr && (strcmp(row->Name, "GCI-C0745P") == 0 || strcmp(row->Name, "GCI-C0735P") == 0);
}
