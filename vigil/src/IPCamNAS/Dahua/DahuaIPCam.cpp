#include "IPCamNAS/CamKit/CamRtsp.h"
#include "IPCamNAS/Dahua/DahuaIPCam.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"
#include "core/IPCamInfo.h"

namespace {

constexpr DWORD kStreamBufferSize = 1048576;
constexpr int kStandardReplySize = 128;
constexpr int kEncodeReplySize = 32768;
constexpr int kOrderReplySize = 64;
constexpr int kStreamReplySize = 512;
constexpr DWORD kFocusStepMs = 100;
constexpr int kValueSize = 8;

// An account text as the URL's user part carries it; the client decodes it.
QvString UrlCredential(const char* text) { return CamPercentEncode(text, "-._~"); }

}  // namespace

const CamPresetFile CDahuaIPCam::kPresetFile = {"DahuaPresetName.ini", CDahuaIPCam::kPresets, CDahuaIPCam::kPresets};

CDahuaIPCam::CDahuaIPCam()
    : m_bEnableAudio(FALSE),
      m_dwAudioPacketType(0),
      m_iSubType(0),
      m_Protocol(LITE_PROTOCOL_TCP),
      m_RTSPPort(kRtspPort),
      m_bIsNeedToCountBitrate(FALSE),
      m_dwLastFrameTime(0) {
  m_bAudioPacketReady = TRUE;
  snprintf(m_sMultiStreamName, sizeof(m_sMultiStreamName), "Main");
  snprintf(m_sRateControl, sizeof(m_sRateControl), "PAL");
  const DWORD now = GetMsCount();
  m_lowPacer.Start(now);
  m_minPacer.Start(now);
}

CDahuaIPCam::~CDahuaIPCam() {
  m_EventHandler.Release();
  m_rtspClient2.Stop();
  m_rtspClient.Stop();
}

int CDahuaIPCam::GetDINum() {
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Dahua model index %d", m_ModelIndex);
    return 0;
  }
  return Row()->DINum;
}

int CDahuaIPCam::GetDONum() {
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Dahua model index %d", m_ModelIndex);
    return 0;
  }
  return Row()->DONum;
}

QvString CDahuaIPCam::StreamUrl(int subType) const {
  return QvString().Format("rtsp://%s:%s@%s:%ld/cam/realmonitor?channel=%ld&subtype=%d",
                           UrlCredential(m_UserName).c_str(), UrlCredential(m_Password).c_str(), m_HostIP, m_RTSPPort,
                           m_Channel, subType);
}

void CDahuaIPCam::Transport(CRTSPSourceImp& client, LITE_PROTOCOL protocol) {
  if (protocol == LITE_PROTOCOL_TCP) {
    client.setStreamUseTCP(TRUE);
  } else if (protocol == LITE_PROTOCOL_UDP || protocol == LITE_PROTOCOL_HTTP) {
    client.setStreamUseTCP(FALSE);
  }
}

void CDahuaIPCam::OnPTZF(const char* action, const char* code, int arg1, int arg2, int arg3) {
  if (GetChStatus() != qvCamConnected) return;
  const QvString path = QvString().Format("/cgi-bin/ptz.cgi?action=%s&channel=%ld&code=%s&arg1=%d&arg2=%d&arg3=%d",
                                          action, CameraChannel(), code, arg1, arg2, arg3);
  char reply[kOrderReplySize] = "";
  if (!CamHttpRead(Camera(), path.c_str(), reply, sizeof(reply), kDahuaRecvMs)) QV_ASSERT_FAILF("Dahua PTZ %s", code);
  if (strstr(reply, "OK") == nullptr) QV_ASSERT_FAILF("Dahua PTZ %s not OK", code);
}

void CDahuaIPCam::FocusStep(const char* code) {
  if (GetChStatus() != qvCamConnected) return;
  OnPTZF("start", code, 0, 2, 0);
  CamSleepMs(kFocusStepMs);
  FocusStop();
}

void CDahuaIPCam::SetPreset(BYTE number, const char* name) {
  if (GetChStatus() == qvCamDisconnect) return;
  OnPTZF("start", "SetPreset", number + 1, 0, 0);
  if (number >= kPresets) return;
  snprintf(m_PresetName[number], sizeof(m_PresetName[number]), "%s", CamPresetNameValue(name).c_str());
  if (!CamSavePresetName(kPresetFile, GetID(), number, name)) QV_ASSERT_FAILF("Dahua preset names not written");
}

void CDahuaIPCam::ClearPreset(BYTE number) {
  if (GetChStatus() == qvCamDisconnect) return;
  OnPTZF("start", "ClearPreset", number + 1, 0, 0);
  if (number >= kPresets) return;
  m_PresetName[number][0] = '\0';
  if (!CamSavePresetName(kPresetFile, GetID(), number, "")) QV_ASSERT_FAILF("Dahua preset names not written");
}

void CDahuaIPCam::GoToPreset(BYTE number) {
  if (GetChStatus() == qvCamDisconnect) return;
  OnPTZF("start", "GotoPreset", number + 1, 0, 0);
}

void CDahuaIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  const bool presets = Row() != nullptr && (Row()->PTZCaps & qvPTZPreset) != 0;
  maxPresetNum = presets ? kPresets : 0;
  hasIndex = presets ? TRUE : FALSE;
}

const TCHAR* CDahuaIPCam::GetPresetName(int number) {
  static const TCHAR kNone[] = "";
  return number >= 0 && number < kPresets ? m_PresetName[number] : kNone;
}

BOOL CDahuaIPCam::SyncPresetPoint() {
  if (GetChStatus() == qvCamDisconnect) return FALSE;
  CamLoadPresetNames(kPresetFile, GetID(), m_PresetName);
  return TRUE;
}

bool CDahuaIPCam::SetDOLevel(int pin, bool level) {
  if (GetChStatus() == qvCamDisconnect || pin + 1 < 1 || pin + 1 > GetDONum()) return false;
  return SwitchOutput(pin, level, [&](DWORD) {
    const QvString path =
        QvString().Format("/cgi-bin/configManager.cgi?action=setConfig&AlarmOut[%d].Mode=%d", pin, level ? 1 : 2);
    char reply[kOrderReplySize] = "";
    if (!CamHttpRead(Camera(), path.c_str(), reply, sizeof(reply), kDahuaRecvMs)) {
      QV_ASSERT_FAILF("Dahua output %d", pin);
      return false;
    }
    if (strstr(reply, "OK") == nullptr) {
      QV_ASSERT_FAILF("Dahua output %d not OK", pin);
      return false;
    }
    return true;
  });
}

bool CDahuaIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex == -1) m_ModelIndex = GetModelIndex(param.ModelName);
  return Row() != nullptr;
}

// The Extra stream when the stored resolution is the standard's D1 on the
// models that offer it; else Main.
void CDahuaIPCam::ChooseStream(const LITE_CONNECT_PARAM& param) {
  m_pConnectStream = "Main";
  m_iConnectSubType = 0;
  if (!DahuaNeedMultiStreamCheck(param.ModelName, nullptr)) return;
  CAMERA_VIDEO_PARAM saved;
  CAMERA_PARAM_INI wanted{};
  wanted.ResolutionInIni = TRUE;
  if (IPCamLoadVideoParamFromIni(&param, &saved, &wanted) &&
      saved.ResolutionValue == DahuaConvertResNameToResSize("D1", m_sConnectStandard)) {
    m_pConnectStream = "Extra";
    m_iConnectSubType = 1;
  }
}

// Codec, picture size and audio of the chosen stream's encode settings.
void CDahuaIPCam::TakeEncode(const char* reply) {
  const long c = CameraChannel();
  auto value = [&](const char* format, char(&out)[kValueSize]) {
    const QvString key = QvString().Format(format, c, m_pConnectStream);
    out[0] = '\0';
    if (DahuaGetOptionsAsString(reply, key.c_str(), out, kValueSize)) return true;
    QV_ASSERT_FAILF("Dahua key %s", key.c_str());
    return false;
  };
  char text[kValueSize];
  CQvAutoLock data(&m_csData);
  if (value("table.Encode[%ld].%sFormat[0].Video.Compression", text)) {
    eCompressType type = m_CompressType;
    if (strcmp(text, "MJPG") == 0) {
      type = COMPRESS_MJPEG;
    } else if (strcmp(text, "MPEG4") == 0) {
      type = COMPRESS_MPEG4;
    } else if (strcmp(text, "H.264") == 0) {
      type = COMPRESS_H264;
    } else {
      QV_ASSERT_FAILF("Dahua compression %s", text);
    }
    m_PrevCompressType = m_CompressType;
    m_CompressType = type;
  }
  value("table.Encode[%ld].%sFormat[0].Video.Width", text);
  m_ZyloFileHeaderExt.width = static_cast<WORD>(atoi(text));
  value("table.Encode[%ld].%sFormat[0].Video.Height", text);
  m_ZyloFileHeaderExt.height = static_cast<WORD>(atoi(text));
  value("table.Encode[%ld].%sFormat[0].AudioEnable", text);
  m_bEnableAudio = strcmp(text, "true") == 0 ? TRUE : FALSE;
  m_dwAudioPacketType = 0;
  if (value("table.Encode[%ld].%sFormat[0].Audio.Compression", text)) {
    if (strcmp(text, "G.711A") == 0) {
      m_dwAudioPacketType = kPACKET_TYPE_AG711_ALAW_LOUD;
    } else if (strcmp(text, "G.711Mu") == 0) {
      m_dwAudioPacketType = kPACKET_TYPE_AG711_MULAW_LOUD;
    } else if (strcmp(text, "PCM") == 0) {
      m_dwAudioPacketType = kPACKET_TYPE_8KPCM_16_1CH_B;
    } else {
      QV_ASSERT_FAILF("Dahua audio %s", text);
    }
  }
}

CCamDriver::ConnectStep CDahuaIPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  {
    CQvAutoLock data(&m_csData);
    m_bCompressTypeChanged = TRUE;
  }
  std::vector<char> reply(kEncodeReplySize, '\0');
  if (!CamHttpRead(Camera(), "/cgi-bin/configManager.cgi?action=getConfig&name=VideoStandard", reply.data(),
                   kStandardReplySize, kDahuaRecvMs)) {
    return ConnectStep::kFailed;
  }
  m_sConnectStandard[0] = '\0';
  if (!DahuaGetOptionsAsString(reply.data(), "table.VideoStandard", m_sConnectStandard, sizeof(m_sConnectStandard))) {
    QV_ASSERT_FAILF("Dahua key table.VideoStandard");
  }
  reply[0] = '\0';
  if (!CamHttpRead(Camera(), "/cgi-bin/configManager.cgi?action=getConfig&name=Encode", reply.data(), kEncodeReplySize,
                   kDahuaRecvMs)) {
    return ConnectStep::kFailed;
  }
  ChooseStream(param);
  TakeEncode(reply.data());
  return ConnectStep::kNext;
}

CCamDriver::ConnectStep CDahuaIPCam::StartReceivers(const LITE_CONNECT_PARAM& param) {
  m_rtspClient.SetNullSinkVideoBufferSize(kStreamBufferSize);
  m_rtspClient.setSocketBuffer(static_cast<int>(kStreamBufferSize));
  m_rtspClient.SetCallbackFunction(DataCallback, this);
  CamRtspWatchMain(m_rtspClient, *this);
  m_rtspClient.setUrl(StreamUrl(m_iConnectSubType).c_str());
  Transport(m_rtspClient, param.Protocol);
  m_rtspClient.setVideoOnly(FALSE);
  m_rtspClient.setUserName(m_UserName);
  m_rtspClient.setPassword(m_Password);
  if (!m_rtspClient.Start()) return ConnectStep::kFailed;

  snprintf(m_sMultiStreamName, sizeof(m_sMultiStreamName), "%s", m_pConnectStream);
  snprintf(m_sRateControl, sizeof(m_sRateControl), "%s", m_sConnectStandard);
  m_iSubType = m_iConnectSubType;
  m_Protocol = param.Protocol;

  const bool io = GetDINum() > 0 || GetDONum() > 0;
  const bool motion = DahuaIsSupportMD(param.ModelName) != FALSE;
  if (io) m_EventHandler.RegisterDahuaIOStatusCallBack(IOStatusCallback, this, GetDINum(), GetDONum());
  if (motion) m_EventHandler.RegisterDahuaMDStatusCallBack(MotionCallback, GetID(), m_Channel);
  if (io || motion) {
    m_EventHandler.SetAddress(m_HostIP);
    m_EventHandler.SetPort(static_cast<DWORD>(m_Port));
    m_EventHandler.SetBase64Auth(m_Base64Auth);
    m_EventHandler.Create();
  }
  return ConnectStep::kNext;
}

void CDahuaIPCam::StopStreams() {
  m_EventHandler.Release();
  m_rtspClient.Stop();
}

BOOL CDahuaIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  return DahuaGetSubStreamParam(param, sub);
}

BOOL CDahuaIPCam::SetDualStreamParam(const char* stream) {
  if (stream == nullptr) return FALSE;
  const long c = CameraChannel();
  char path[1024];
  snprintf(path, sizeof(path),
           "/cgi-bin/configManager.cgi?action=setConfig&Encode[%ld].%sFormat[0].Video.Compression=%s"
           "&Encode[%ld].%sFormat[0].VideoEnable=%s&Encode[%ld].%sFormat[0].Video.FPS=%s",
           c, stream, "MJPG", c, stream, "true", c, stream, "5");
  char reply[kStreamReplySize] = "";
  if (!CamHttpRead(Camera(), path, reply, sizeof(reply), kDahuaRecvMs) || strstr(reply, "OK") == nullptr) {
    QV_ASSERT_FAILF("Dahua sub-stream settings of %s", stream);
    return FALSE;
  }
  return TRUE;
}

BOOL CDahuaIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("Dahua sub-stream kind %d", static_cast<int>(kind));
    return FALSE;
  }
  if (m_HostIP[0] == '\0') return FALSE;
  if (GetDualStreamingConnectStatus(kind) != qvCamDisconnect) return TRUE;
  // One client feeds both tiles; the other tile may have started it. Only
  // the asked tile is marked: a tile nobody asked for would keep the client
  // running after the last viewer left.
  const DUAL_STREAM_TYPE other = kind == kDUAL_STREAM_CIF ? kDUAL_STREAM_QCIF : kDUAL_STREAM_CIF;
  const bool running = GetDualStreamingConnectStatus(other) != qvCamDisconnect;
  SetDualStreamingConnectStatus(kind, qvCamConnecting);
  if (running) return TRUE;
  m_bIsNeedToCountBitrate = FALSE;
  const bool mainInUse = strcmp(m_sMultiStreamName, "Main") == 0;
  const char* stream = mainInUse ? "Extra" : "Main";
  const int subType = mainInUse ? 1 : 0;
  if (Row() != nullptr && DahuaNeedCountBitrateModels(Row()->Name)) {
    const DWORD now = GetMsCount();
    m_lowPacer.Start(now);
    m_minPacer.Start(now);
    m_bIsNeedToCountBitrate = TRUE;
  }
  SetDualStreamParam(stream);
  m_rtspClient2.SetNullSinkVideoBufferSize(kStreamBufferSize);
  m_rtspClient2.setSocketBuffer(static_cast<int>(kStreamBufferSize));
  m_rtspClient2.SetCallbackFunction(DahuaDualStreamDataCallback, this);
  m_rtspClient2.setUrl(StreamUrl(subType).c_str());
  Transport(m_rtspClient2, m_Protocol);
  m_rtspClient2.setVideoOnly(TRUE);
  m_rtspClient2.setUserName(m_UserName);
  m_rtspClient2.setPassword(m_Password);
  if (!m_rtspClient2.Start()) {
    m_rtspClient2.Stop();
    m_bIsNeedToCountBitrate = FALSE;
    EndTile(kind);
    return FALSE;
  }
  return TRUE;
}

BOOL CDahuaIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) return FALSE;
  if (GetDualStreamingConnectStatus(kind) == qvCamDisconnect) return TRUE;
  EndTile(kind);
  // The shared client stops with the last tile that uses it, so the other
  // tile keeps its pictures.
  const DUAL_STREAM_TYPE other = kind == kDUAL_STREAM_CIF ? kDUAL_STREAM_QCIF : kDUAL_STREAM_CIF;
  if (GetDualStreamingConnectStatus(other) == qvCamDisconnect) m_rtspClient2.Stop();
  return TRUE;
}

void CDahuaIPCam::DahuaDualStreamDataCallback(BYTE* data, int length, BOOL isAudio, DWORD time, LPVOID context) {
  CDahuaIPCam* self = static_cast<CDahuaIPCam*>(context);
  if (self == nullptr || data == nullptr || length <= 0) return;
  if (!self->m_bIsNeedToCountBitrate) {
    self->ToTile(kDUAL_STREAM_CIF, data, length, isAudio, time);
    if (self->m_qcifEveryThird.Next()) self->ToTile(kDUAL_STREAM_QCIF, data, length, isAudio, time);
    return;
  }
  const DWORD now = GetMsCount();
  const bool low = self->m_lowPacer.Due(now);
  const bool min = self->m_minPacer.Due(now);
  if (!low && !min) return;
  self->m_dwLastFrameTime = now;
  if (low) {
    self->m_lowPacer.Delivered(now, length);
    self->ToTile(kDUAL_STREAM_CIF, data, length, isAudio, time);
  }
  if (min) {
    self->m_minPacer.Delivered(now, length);
    self->ToTile(kDUAL_STREAM_QCIF, data, length, isAudio, time);
  }
}

BOOL CDahuaIPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Dahua model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  switch (m_CompressType) {
    case COMPRESS_MJPEG: *type = kPACKET_TYPE_I; break;
    case COMPRESS_H264:
      *type =
          frame != nullptr && length > 0 ? static_cast<PacketType>(H264FrameType(frame, length)) : kPACKET_TYPE_NONE;
      break;
    case COMPRESS_MPEG4:
      *type = frame != nullptr && length > 0 ? static_cast<PacketType>(GetMpeg4FrameType(frame, length))
                                             : kPACKET_TYPE_NONE;
      break;
    default:
      QV_ASSERT_FAILF("Dahua compression %d", static_cast<int>(m_CompressType));
      *type = kPACKET_TYPE_NONE;
      break;
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL CDahuaIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Dahua model index %d", m_ModelIndex);
  } else {
    *type = static_cast<PacketType>(m_dwAudioPacketType);
  }
  return *type != 0;
}
