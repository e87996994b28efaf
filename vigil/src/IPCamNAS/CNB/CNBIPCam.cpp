#include "IPCamNAS/CNB/CNBIPCam.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamPacketTyping.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/CamKit/CamStoredFormat.h"
#include "base/HeaderOptions.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"
#include "core/IPCamInfo.h"

namespace {

constexpr DWORD kBigStreamBuffer = 3686400;
constexpr int kListSize = 2048;

// "rtsp://user:password@host:port/live"; the account is encoded so that its
// characters cannot change the address.
QvString LiveUrl(const char* user, const char* password, const char* host, const char* portText) {
  QvString url;
  url.Format("rtsp://%s:%s@%s:%d/live", CamPercentEncode(user, "-._~").c_str(),
             CamPercentEncode(password, "-._~").c_str(), host, atoi(portText));
  return url;
}

}  // namespace

void CCNBSubStreamThrottle::Start(DWORD now) {
  m_cif.Start(now);
  m_qcif.Start(now);
}

void CCNBSubStreamThrottle::Feed(DWORD now, int length, bool* cif, bool* qcif) {
  *cif = m_cif.Due(now);
  *qcif = m_qcif.Due(now);
  if (*cif) m_cif.Delivered(now, length);
  if (*qcif) m_qcif.Delivered(now, length);
}

PacketType CNBH264FrameType(const BYTE* pBuffer, int iBufferLen) {
  if (pBuffer == nullptr) return kPACKET_TYPE_NONE;
  const int end = iBufferLen < 1024 ? iBufferLen : 1024;
  bool anyStart = false;
  bool anyKnown = false;
  for (int i = 0; i + 4 < end; ++i) {
    if (pBuffer[i] != 0 || pBuffer[i + 1] != 0 || pBuffer[i + 2] != 0 || pBuffer[i + 3] != 1) continue;
    anyStart = true;
    const int unit = pBuffer[i + 4] & 0x1F;
    if (unit == 5) return kPACKET_TYPE_I;
    if (unit == 1) {
      if (i + 5 >= iBufferLen) return kPACKET_TYPE_P;
      const BYTE b = pBuffer[i + 5];
      if ((b & 0xF0) == 0xB0 || b == 0x88) return kPACKET_TYPE_I;
      if ((b & 0xC0) == 0xC0 || (b & 0xFC) == 0x98) return kPACKET_TYPE_P;
      return static_cast<PacketType>(CIPCamBaseLite::H264SliceType(pBuffer + i + 5, iBufferLen - i - 5));
    }
    if (unit == 6 || unit == 7 || unit == 8 || unit == 0 || (unit >= 14 && unit <= 18) || unit >= 20) anyKnown = true;
  }
  if (!anyStart || !anyKnown) QV_ASSERT_FAILF("CNB frame without an H.264 slice");
  return kPACKET_TYPE_NONE;
}

CCNBIPCam::CCNBIPCam() {
  m_bAudioPacketReady = TRUE;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
  m_throttle.Start(GetMsCount());
}

CCNBIPCam::~CCNBIPCam() {
  m_rtspClient2.Stop();
  m_rtspClient.Stop();
  m_MDReceiver.Disconnect();
  m_Mpeg4Receiver.Disconnect();
  m_MjpegReceiver.Disconnect();
}

int CCNBIPCam::GetDINum() { return Row() != nullptr ? Row()->DINum : 0; }
int CCNBIPCam::GetDONum() { return Row() != nullptr ? Row()->DONum : 0; }

BOOL CCNBIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* connParam, SUB_STREAM_PARAM* pParam) {
  return CNBGetSubStreamParam(connParam, pParam);
}

QvString CCNBIPCam::RtspUrl() const {
  CQvAutoLock lock(&m_csUrl);
  return m_rtspUrl;
}

QvString CCNBIPCam::SecondRtspUrl() const {
  CQvAutoLock lock(&m_csUrl);
  return m_rtspUrl2;
}

BOOL CCNBIPCam::IsOperatorAuthority() {
  char users[kListSize] = "";
  if (!CamHttpRead(Target(), "/cgi-bin/Param.cgi?action=list&group=users", users, sizeof(users), CamTiming().recvMs)) {
    QV_ASSERT_FAILF("CNB users list not read");
    return FALSE;
  }
  int count = 0;
  CNBGetOptionsAsInt(users, "count", count);
  BOOL result = TRUE;
  for (int i = 0; i <= count; ++i) {
    char key[32], name[128] = "", group[128] = "";
    snprintf(key, sizeof(key), "username_%d", i);
    if (!CNBGetOptionsAsString(users, key, name, sizeof(name)) || strcmp(name, m_UserName) != 0) continue;
    snprintf(key, sizeof(key), "usergroup_%d", i);
    CNBGetOptionsAsString(users, key, group, sizeof(group));
    if (strcmp(group, "Viewer") == 0) {
      result = FALSE;
    } else if (strcmp(group, "Operator") == 0 || strcmp(group, "Administrator") == 0) {
      result = TRUE;
    } else {
      QV_ASSERT_FAILF("CNB account group %s", group);
      return FALSE;
    }
  }
  return result;
}

bool CCNBIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return Row() != nullptr;
}

// One parameter list into list (emptied first).
bool CCNBIPCam::ReadList(const char* path, char* list, DWORD waitMs) {
  list[0] = '\0';
  return CamHttpRead(Target(), path, list, kListSize, waitMs) != FALSE;
}

void CCNBIPCam::ReadPortAndAudio(char* list) {
  const LITE_MODEL_PARAM* row = Row();
  const DWORD listWait = CamTiming().detectMs;
  snprintf(m_RtspPortText, sizeof(m_RtspPortText), "%s", "554");
  if (ReadList("/cgi-bin/Param.cgi?action=list&group=rtp", list, listWait))
    CNBGetOptionsAsString(list, "rtspport", m_RtspPortText, sizeof(m_RtspPortText));

  m_dwAudioCodec = row->AudioCodec;
  m_bAudioEnable = row->AudioCodec != 0 ? TRUE : FALSE;
  if (!m_bTmodel) m_bTalkSupport = TRUE;
  if (ReadList("/cgi-bin/Param.cgi?action=list&group=audio", list, listWait)) {
    int value = 0;
    if (CNBGetOptionsAsInt(list, "audioflag", value) && value == 1) m_bAudioEnable = TRUE;
    if (CNBGetOptionsAsInt(list, "encoding", value))
      m_dwAudioCodec = value == 2 ? qvACodecPCM : value == 3 ? qvACodecG711 : qvACodecG726_16;
  }
}

// The stored format; a channel without one stores MPEG-4.
eCompressType CCNBIPCam::StoredFormat(const LITE_CONNECT_PARAM& param) {
  return CamStoredFormat(param, CAMERA_PARAM_INI{TRUE, FALSE, FALSE, FALSE, FALSE}, COMPRESS_MPEG4,
                         Row()->AudioCodec != 0);
}

// The platform, the image controls offered and the PTZ camera id; false
// when the system or the condition list is not read.
bool CCNBIPCam::ReadSystem(char* list) {
  const DWORD listWait = CamTiming().detectMs;
  if (!ReadList("/cgi-bin/Param.cgi?action=list&group=sysinfo", list, listWait)) return false;
  QvString platform;
  if (GetOptionAsString(list, "platform =", platform) && strstr(platform.c_str(), "T1") != nullptr) m_bTmodel = TRUE;

  if (!ReadList("/cgi-bin/Param.cgi?action=list&group=condition", list, listWait)) return false;
  int value = 0;
  if (!CNBGetOptionsAsInt(list, "brightness", value)) m_bBrightnessSupport = FALSE;
  if (!CNBGetOptionsAsInt(list, "saturation", value)) m_bSaturationSupport = FALSE;
  if (CNBGetOptionsAsInt(list, "contrast", value)) m_bContrastSupport = TRUE;

  if (ReadList("/cgi-bin/Param.cgi?action=list&group=ptzcfg", list, listWait) &&
      CNBGetOptionsAsInt(list, "cameraid", value)) {
    if (value < 0 || value > 128) QV_ASSERT_FAILF("CNB camera id %d", value);
    m_CameraID = value;
  }
  return true;
}

CCamDriver::ConnectStep CCNBIPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  const LITE_MODEL_PARAM* row = Row();
  {
    CQvAutoLock lock(&m_csUrl);
    m_rtspUrl.clear();
  }
  char list[kListSize];
  m_bH264Support = TRUE;
  ReadPortAndAudio(list);

  m_dwPTZCaps = row->PTZCaps;
  if (m_dwPTZCaps != 0) CamLoadPresetNames(kCNBPresetFile, GetID(), m_PresetName);
  const eCompressType stored = StoredFormat(param);
  if (!ReadSystem(list)) return ConnectStep::kFailed;

  m_bOperatorAuth = IsOperatorAuthority();
  if (!m_bTmodel) m_bTalkSupport = TRUE;

  if (!ReadList("/cgi-bin/Param.cgi?action=list&group=video", list, CamTiming().recvMs)) {
    QV_ASSERT_FAILF("CNB video list not read");
    return ConnectStep::kFailed;
  }
  int codec = 0;
  CNBGetOptionsAsInt(list, "codec", codec);
  eCompressType compress = codec == 1   ? COMPRESS_MJPEG
                           : codec == 2 ? COMPRESS_MPEG4
                           : codec == 3 ? COMPRESS_H264
                           : m_bTmodel  ? stored
                                        : COMPRESS_MJPEG;
  CQvAutoLock data(&m_csData);
  m_PrevCompressType = m_CompressType;
  m_CompressType = compress;
  m_bCompressTypeChanged = TRUE;
  m_bH264IFrameNoHeader = !m_bTmodel && compress == COMPRESS_H264 ? TRUE : FALSE;
  return ConnectStep::kNext;
}

bool CCNBIPCam::StartRtsp(LITE_PROTOCOL protocol) {
  const LITE_MODEL_PARAM* row = Row();
  const eCompressType compress = m_CompressType;
  if (compress == COMPRESS_MJPEG && row->MaxWidth > 1000) {
    m_rtspClient.SetNullSinkVideoBufferSize(kBigStreamBuffer);
    m_rtspClient.setSocketBuffer(static_cast<int>(kBigStreamBuffer));
  }
  const QvString url = LiveUrl(m_UserName, m_Password, m_HostIP, m_RtspPortText);
  m_rtspClient.setSDPDoNotTellUsItIsH264(compress == COMPRESS_H264 ? TRUE : FALSE);
  m_rtspClient.setUrl(url.c_str());
  m_rtspClient.setUserName(m_UserName);
  m_rtspClient.setPassword(m_Password);
  if (protocol == LITE_PROTOCOL_UDP) {
    m_rtspClient.setStreamUseTCP(FALSE);
  } else if (protocol == LITE_PROTOCOL_TCP) {
    m_rtspClient.setStreamUseTCP(TRUE);
  } else {
    QV_ASSERT_FAILF("CNB RTSP camera asked for protocol %d", protocol);
  }
  m_rtspClient.setVideoOnly(m_bAudioEnable ? FALSE : TRUE);
  m_rtspClient.SetCallbackFunction(CNBIsSupportDualStreamModels(row->Name) ? OriRTSPCallback : DataCallback, this);
  {
    CQvAutoLock lock(&m_csUrl);
    m_rtspUrl = url;
  }
  return m_rtspClient.Start() != FALSE;
}

CCamDriver::ConnectStep CCNBIPCam::StartReceivers(const LITE_CONNECT_PARAM& param) {
  if (!m_bTmodel) return StartRtsp(param.Protocol) ? ConnectStep::kNext : ConnectStep::kFailed;
  m_bH264Support = FALSE;
  const long size = static_cast<long>(EstimateVideoBufferSize());
  CCNBStreamReceiver& receiver =
      m_CompressType == COMPRESS_MJPEG ? static_cast<CCNBStreamReceiver&>(m_MjpegReceiver) : m_Mpeg4Receiver;
  return receiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, size, DataCallback, this)
             ? ConnectStep::kNext
             : ConnectStep::kFailed;
}

void CCNBIPCam::StopStreams() {
  m_MjpegReceiver.Disconnect();
  m_Mpeg4Receiver.Disconnect();
  m_rtspClient.Stop();
}

BOOL CCNBIPCam::FailSubStream() {
  m_rtspClient2.Stop();
  m_bIsUseOriRTSPSubStreamEnable = FALSE;
  return FALSE;
}

BOOL CCNBIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE type) {
  if (Row() == nullptr || !CNBIsSupportDualStreamModels(Row()->Name)) return FALSE;
  if (!IsSubStreamKind(type)) {
    QV_ASSERT_FAILF("CNB sub-stream kind %d", type);
    return FALSE;
  }
  if (m_HostIP[0] == '\0') return FALSE;
  if (GetDualStreamingConnectStatus(type) != qvCamDisconnect) return TRUE;
  SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamConnecting);
  SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamConnecting);
  char list[4096] = "";
  if (!CamHttpRead(Target(), "/cgi-bin/Param.cgi?action=list&group=video&group=rtp", list, sizeof(list),
                   CamTiming().recvMs))
    return FailSubStream();
  int resolution = 1;
  if (!CNBGetOptionsAsInt(list, "resolution", resolution)) return FailSubStream();
  eCompressType compress;
  {
    CQvAutoLock data(&m_csData);
    compress = m_CompressType;
  }
  if (compress == COMPRESS_MJPEG) {
    {
      CQvAutoLock lock(&m_csSubStream);
      m_throttle.Start(GetMsCount());
    }
    // The running main session already delivers to OriRTSPCallback.
    m_rtspClient.SetCallbackFunction(OriRTSPCallback, this);
    m_bIsUseOriRTSPSubStreamEnable = TRUE;
    return TRUE;
  }
  if ((compress != COMPRESS_MPEG4 && compress != COMPRESS_H264) || (resolution != 1 && resolution != 2))
    return FailSubStream();
  if (!CamHttpSend(Target(),
                   "/cgi-bin/Param.cgi?action=update&video.dualresolution=1&video.dualframerate=8"
                   "&video.dualquality=3&video.dualcodecflag=1",
                   CamTiming().recvMs))
    return FailSubStream();
  m_bIsUseOriRTSPSubStreamEnable = FALSE;
  {
    CQvAutoLock lock(&m_csSubStream);
    m_minFrames.Reset();
  }
  m_rtspClient2.SetNullSinkVideoBufferSize(kBigStreamBuffer);
  m_rtspClient2.setSocketBuffer(static_cast<int>(kBigStreamBuffer));
  m_rtspClient2.setVideoOnly(TRUE);
  m_rtspClient2.setStreamUseTCP(TRUE);
  char portText[16] = "665";
  CNBGetOptionsAsString(list, "mrtspport", portText, sizeof(portText));
  const QvString url = LiveUrl(m_UserName, m_Password, m_HostIP, portText);
  m_rtspClient2.setUrl(url.c_str());
  m_rtspClient2.SetCallbackFunction(DualStreamDataCallback, this);
  {
    CQvAutoLock lock(&m_csUrl);
    m_rtspUrl2 = url;
  }
  if (!m_rtspClient2.Start()) return FailSubStream();
  return TRUE;
}

BOOL CCNBIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE type) {
  if (GetDualStreamingConnectStatus(type) == qvCamDisconnect) return TRUE;
  m_rtspClient2.Stop();
  m_bIsUseOriRTSPSubStreamEnable = FALSE;
  SetDualStreamingConnectStatus(type, qvCamDisconnect);
  return TRUE;
}

void CCNBIPCam::OriRTSPCallback(BYTE* pBuffer, int bufferLen, BOOL isAudio, DWORD dwTime, LPVOID lpParam) {
  auto* self = static_cast<CCNBIPCam*>(lpParam);
  if (self->m_bIsUseOriRTSPSubStreamEnable) DualStreamDataCallback(pBuffer, bufferLen, isAudio, dwTime, lpParam);
  DataCallback(pBuffer, bufferLen, isAudio, dwTime, lpParam);
}

void CCNBIPCam::DualStreamDataCallback(BYTE* pBuffer, int bufferLen, BOOL isAudio, DWORD dwTime, LPVOID lpParam) {
  auto* self = static_cast<CCNBIPCam*>(lpParam);
  bool cif = false, qcif = false;
  {
    CQvAutoLock lock(&self->m_csSubStream);
    if (!self->m_bIsUseOriRTSPSubStreamEnable) {
      cif = true;
      qcif = self->m_minFrames.Next();
    } else {
      self->m_throttle.Feed(GetMsCount(), bufferLen, &cif, &qcif);
    }
  }
  if (cif) CIFDataCallback(pBuffer, bufferLen, isAudio, dwTime, lpParam);
  if (qcif) QCIFDataCallback(pBuffer, bufferLen, isAudio, dwTime, lpParam);
}

BOOL CCNBIPCam::GetVideoPacketType(PacketType* packetType, const BYTE* pData, int dataLen) {
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("CNB model index %d", m_ModelIndex);
    *packetType = kPACKET_TYPE_NONE;
    return FALSE;
  }
  PacketType type = kPACKET_TYPE_NONE;
  if (m_CompressType == COMPRESS_MJPEG) type = kPACKET_TYPE_I;
  else if (m_CompressType == COMPRESS_MPEG4) type = CamMpeg4FrameType(pData, dataLen, CAM_MPEG4_HEADERS_OR_INTRA_B6);
  else if (m_CompressType == COMPRESS_H264) type = CNBH264FrameType(pData, dataLen);
  *packetType = type;
  return type != kPACKET_TYPE_NONE;
}

BOOL CCNBIPCam::GetAudioPacketType(PacketType* packetType) {
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("CNB model index %d", m_ModelIndex);
    return *packetType != kPACKET_TYPE_NONE;
  }
  const DWORD codec = m_dwAudioCodec;
  *packetType = codec == qvACodecPCM       ? kPACKET_TYPE_A8KPCM_REV
                : codec == qvACodecG711    ? kPACKET_TYPE_AG711
                : codec == qvACodecG726_16 ? kPACKET_TYPE_AG726_16
                                           : kPACKET_TYPE_NONE;
  return *packetType != kPACKET_TYPE_NONE;
}

bool CCNBIPCam::SetDOLevel(int pin, bool on) {
  if (GetChStatus() == qvCamDisconnect) return false;
  const int output = pin + 1;
  if (output < 1 || output > GetDONum()) return false;
  return SwitchOutput(pin, on, [&](DWORD) {
    QvString path;
    path.Format("/axis-cgi/io/output.cgi?action=%d:%c", output, on ? '/' : '\\');
    return CamHttpSend(Target(), path.c_str(), CamTiming().recvMs) != FALSE;
  });
}

BOOL CNBGetSampleRateFromSDP(const char* sdp, DWORD& ret) { return CamSdpAacSampleRate(sdp, ret); }

BOOL CNBParsePresetPos(const char* presetPos, char* name, int nameSize, char* type, int typeSize, int& no) {
  return CamParsePresetPosByLine(presetPos, name, nameSize, type, typeSize, no, 9);
}
