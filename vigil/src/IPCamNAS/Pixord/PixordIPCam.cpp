#include "IPCamNAS/CamKit/CamRtsp.h"
#include "IPCamNAS/Pixord/PixordIPCam.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamPacketTyping.h"
#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/QvAssert.h"
#include "base/SocketHelper_linux.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"
#include "core/IPCamInfo.h"

namespace {

constexpr int kDefaultRtspPort = 554;
constexpr int kGroupReplySize = 3000 + 1;
constexpr int kFormatReplySize = 128 + 1;
constexpr int kPathSize = 128;
constexpr DWORD kFocusStepMs = 20;
constexpr int kHeadLimit = 2048;
const char kParamPage[] = "/cgi-bin/admin/param.cgi";

// The head of an answer on an open connection; false unless 200 or 204.
bool AnswerOk(CSocketHelper& sock) {
  try {
    QvString head;
    sock.ReadUntil(head, "\r\n\r\n", kHeadLimit);
    return head.size() >= 12 && head.compare(0, 7, "HTTP/1.") == 0 &&
           (head.compare(8, 4, " 200") == 0 || head.compare(8, 4, " 204") == 0);
  } catch (int) {
    return false;
  }
}

}  // namespace

const CamPresetFile CPixordIPCam::kPresetFile = {"PixordPresetName.ini", CPixordIPCam::kPresets,
                                                 CPixordIPCam::kPresets};

CPixordIPCam::CPixordIPCam() : m_dwAudioCodec(0), m_bAudioEnable(FALSE), m_RTSPPort(kDefaultRtspPort) {
  m_bAudioPacketReady = TRUE;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
  m_sDualStreamUrl[0] = '\0';
}

CPixordIPCam::~CPixordIPCam() {
  m_IOHandler.Release();
  m_rtspClient2.Stop();
  m_rtspClient.Stop();
  m_MDReceiver.Disconnect();
}

int CPixordIPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CPixordIPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

bool CPixordIPCam::ListGroup(const QvString& group, char* reply, int size) {
  const QvString path = QvString(kParamPage) + "?actions=listgroup&" + group.c_str();
  return CamHttpRead(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, path.c_str(), reply, size, CamTiming().detectMs) !=
         FALSE;
}

void CPixordIPCam::OnPtz(const char* word) {
  if (GetChStatus() != qvCamConnected) return;
  CamHttpSend(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth},
              QvString().Format("/cgi-bin/admin/ptz.cgi?action=ptz_play&ch=%d&cmd=%s", ChannelIndex(), word).c_str(),
              CamTiming().recvMs);
}

void CPixordIPCam::UpRight() {
  OnPtz("up");
  OnPtz("right");
}
void CPixordIPCam::UpLeft() {
  OnPtz("up");
  OnPtz("left");
}
void CPixordIPCam::DownRight() {
  OnPtz("down");
  OnPtz("right");
}
void CPixordIPCam::DownLeft() {
  OnPtz("down");
  OnPtz("left");
}

void CPixordIPCam::OnFocus(const char* word) {
  if (GetChStatus() != qvCamConnected) return;
  const char* format = m_Base64Auth[0] != '\0' ? "GET %s HTTP/1.0\r\nAuthorization: Basic %s\r\n\r\n" : nullptr;
  auto request = [&](const char* cmd) {
    const QvString target =
        QvString().Format("/cgi-bin/admin/ptz.cgi?action=ptz_play&ch=%d&cmd=%s", ChannelIndex(), cmd);
    return format != nullptr ? QvString().Format(format, target.c_str(), m_Base64Auth)
                             : QvString().Format("GET %s HTTP/1.0\r\n\r\n", target.c_str());
  };
  CSocketHelper move, stop;
  move.Open(m_HostIP, static_cast<int>(m_Port), CamTiming().connectMs);
  if (!move.IsOk()) QV_ASSERT_FAILF("Pixord focus connection");
  stop.Open(m_HostIP, static_cast<int>(m_Port), CamTiming().connectMs);
  if (!stop.IsOk()) QV_ASSERT_FAILF("Pixord focus stop connection");
  if (move.IsOk() && stop.IsOk()) {
    move.SetRecvTimeout(CamTiming().recvMs);
    stop.SetRecvTimeout(CamTiming().recvMs);
    bool ok = false;
    try {
      move.SendStr(request(word).c_str());
      CamSleepMs(kFocusStepMs);
      stop.SendStr(request("stop").c_str());
      const bool moved = AnswerOk(move);
      ok = AnswerOk(stop) && moved;
    } catch (int) {
      ok = false;
    }
    if (!ok) QV_ASSERT_FAILF("Pixord focus step");
  }
  move.Close();
  stop.Close();
}

void CPixordIPCam::PresetOrder(const char* what, BYTE number) {
  CamHttpSend(
      CamHttpTarget{m_HostIP, m_Port, m_Base64Auth},
      QvString()
          .Format("/cgi-bin/admin/ptz.cgi?action=ptz_play&ch=%d&cmd=%s&point=%d", ChannelIndex(), what, number + 1)
          .c_str(),
      CamTiming().recvMs);
}

void CPixordIPCam::SetPreset(BYTE number, const char* name) {
  if (GetChStatus() == qvCamDisconnect) return;
  PresetOrder("save_preset", number);
  if (number >= kPresets) return;
  snprintf(m_PresetName[number], sizeof(m_PresetName[number]), "%s", CamPresetNameValue(name).c_str());
  if (!CamSavePresetName(kPresetFile, GetID(), number, name)) QV_ASSERT_FAILF("Pixord preset names not written");
}

void CPixordIPCam::ClearPreset(BYTE number) {
  if (GetChStatus() == qvCamDisconnect) return;
  PresetOrder("delete_preset", number);
  if (number >= kPresets) return;
  m_PresetName[number][0] = '\0';
  if (!CamSavePresetName(kPresetFile, GetID(), number, "")) QV_ASSERT_FAILF("Pixord preset names not written");
}

void CPixordIPCam::GoToPreset(BYTE number) {
  if (GetChStatus() == qvCamDisconnect || Row() == nullptr) return;
  if ((m_dwPTZCaps & (qvPTZEnable | qvPTZPreset)) == 0) return;
  PresetOrder("go_preset", number);
}

void CPixordIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = kPresets;
  hasIndex = FALSE;
}

const TCHAR* CPixordIPCam::GetPresetName(int number) {
  static const TCHAR kNone[] = "";
  return number >= 0 && number < kPresets ? m_PresetName[number] : kNone;
}

BOOL CPixordIPCam::SyncPresetPoint() {
  if (GetChStatus() == qvCamDisconnect) return FALSE;
  CamLoadPresetNames(kPresetFile, GetID(), m_PresetName);
  return TRUE;
}

bool CPixordIPCam::SetDOLevel(int pin, bool level) {
  if (GetChStatus() == qvCamDisconnect || GetDONum() <= 0) return false;
  return CamHttpSend(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth},
                     QvString()
                         .Format("%s?action=update&Output.O%02d.Status=%s", kParamPage, pin, level ? "high" : "low")
                         .c_str(),
                     CamTiming().recvMs) != FALSE;
}

bool CPixordIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return Row() != nullptr;
}

void CPixordIPCam::ReadAudioAndPort(int ch) {
  char reply[kGroupReplySize] = "";
  QvString value;
  if (ListGroup(QvString().Format("Audio.A%02d", ch), reply, sizeof(reply))) {
    m_bAudioEnable = GetOptionAsString(reply, "Enabled=", value) && value == "yes" ? TRUE : FALSE;
  }
  m_dwAudioCodec = Row()->AudioCodec;
  m_RTSPPort = kDefaultRtspPort;
  reply[0] = '\0';
  if (ListGroup("Network", reply, sizeof(reply))) {
    int port = 0;
    if (GetOptionAsInt(reply, "RTSP.Port=", port) && port > 0 && port <= 65535) m_RTSPPort = port;
  }
}

eCompressType CPixordIPCam::ReadStreamPaths(int ch, QvString& mainPath, QvString& subPath) {
  char reply[kGroupReplySize] = "";
  QvString value;
  eCompressType compress = m_CompressType;
  if (ListGroup(QvString().Format("Image.I%02d.G00", ch), reply, sizeof(reply))) {
    compress = GetOptionAsString(reply, "Stream.Format=", value) && value == "h264" ? COMPRESS_H264 : COMPRESS_MJPEG;
    GetOptionAsString(reply, "Stream.SessionPath=", mainPath);
  }
  if (strcmp(Row()->Name, "PD636") == 0) {
    CamHttpSend(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth},
                QvString().Format("%s?actions=update&Image.I%02d.G00.Stream.Format=h264", kParamPage, ch).c_str(),
                CamTiming().recvMs);
    m_bAudioEnable = FALSE;
  } else {
    reply[0] = '\0';
    if (ListGroup(QvString().Format("Image.I%02d.G00", ch + 1), reply, sizeof(reply))) {
      GetOptionAsString(reply, "Stream.SessionPath=", subPath);
    }
  }
  return compress;
}

CCamDriver::ConnectStep CPixordIPCam::ReadCamera(const LITE_CONNECT_PARAM&) {
  const int ch = ChannelIndex();
  ReadAudioAndPort(ch);
  QvString mainPath, subPath;
  const eCompressType compress = ReadStreamPaths(ch, mainPath, subPath);
  {
    CQvAutoLock data(&m_csData);
    m_PrevCompressType = m_CompressType;
    m_CompressType = compress;
    m_bCompressTypeChanged = TRUE;
    m_bH264IFrameNoHeader = compress == COMPRESS_H264 ? TRUE : FALSE;
  }
  // The camera's paths are cut to the URL's field, as the sub-stream's.
  mainPath = mainPath.substr(0, kPathSize - 1).c_str();
  m_MainStreamUrl = QvString().Format("rtsp://%s:%d/%s", m_HostIP, m_RTSPPort, mainPath.c_str());
  const QvString subUrl = QvString().Format("rtsp://%s:%d/%s", m_HostIP, m_RTSPPort, subPath.c_str());
  snprintf(m_sDualStreamUrl, sizeof(m_sDualStreamUrl), "%s", subUrl.substr(0, sizeof(m_sDualStreamUrl) - 1).c_str());
  return ConnectStep::kNext;
}

CCamDriver::ConnectStep CPixordIPCam::StartReceivers(const LITE_CONNECT_PARAM& param) {
  const LITE_MODEL_PARAM* row = Row();
  if (row->MaxWidth > 1000 || row->MaxHeight > 1000) {
    const DWORD size = static_cast<DWORD>(row->MaxWidth) * static_cast<DWORD>(row->MaxHeight) * 3;
    m_rtspClient.SetNullSinkVideoBufferSize(size);
    m_rtspClient.setSocketBuffer(static_cast<int>(size));
  }
  m_rtspClient.setUrl(m_MainStreamUrl.c_str());
  m_rtspClient.setUserName(m_UserName);
  m_rtspClient.setPassword(m_Password);
  m_rtspClient.setStreamUseTCP(param.Protocol == LITE_PROTOCOL_TCP ? 1 : 0);
  m_rtspClient.setVideoOnly(m_bAudioEnable ? FALSE : TRUE);
  m_rtspClient.SetCallbackFunction(DataCallback, this);
  CamRtspWatchMain(m_rtspClient, *this);
  if (!m_rtspClient.Start()) return ConnectStep::kFailed;
  m_dwPTZCaps = row->PTZCaps;
  if (m_dwPTZCaps != 0) CamLoadPresetNames(kPresetFile, GetID(), m_PresetName);

  CAMERA_VIDEO_PARAM saved;
  CAMERA_PARAM_INI wanted{};
  wanted.VideoFormatInIni = TRUE;
  if (!IPCamLoadVideoParamFromIni(&param, &saved, &wanted)) {
    saved.VideoFormatValue = COMPRESS_MJPEG;
    IPCamSaveVideoParamInIni(&param, &saved, &wanted);
  }
  StartIOPoller(m_IOHandler, IOStatusCallback);
  return ConnectStep::kNext;
}

void CPixordIPCam::StopStreams() {
  m_IOHandler.Release();
  m_rtspClient.Stop();
}

BOOL CPixordIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  return PixordGetSubStreamParam(param, sub);
}

BOOL CPixordIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) return FALSE;
  if (GetDualStreamingConnectStatus(kind) == qvCamConnected) return TRUE;
  char reply[kFormatReplySize] = "";
  if (!ListGroup(QvString().Format("Image.I%02d.G00.Stream.Format", ChannelIndex() + 1), reply, sizeof(reply))) {
    return FALSE;
  }
  QvString format;
  if (GetOptionAsString(reply, "Stream.Format=", format) && format == "h264") return FALSE;
  // One client feeds both tiles; the other tile may have started it.
  if (m_bSubStreamRunning) {
    SetDualStreamingConnectStatus(kind, qvCamConnecting);
    return TRUE;
  }
  m_rtspClient2.setVideoOnly(TRUE);
  m_rtspClient2.setUrl(m_sDualStreamUrl);
  m_rtspClient2.setUserName(m_UserName);
  m_rtspClient2.setPassword(m_Password);
  m_rtspClient2.SetCallbackFunction(DualStreamDataCallback, this);
  if (!m_rtspClient2.Start()) {
    m_rtspClient2.Stop();
    return FALSE;
  }
  m_bSubStreamRunning = true;
  SetDualStreamingConnectStatus(kind, qvCamConnecting);
  return TRUE;
}

BOOL CPixordIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) return FALSE;
  if (GetDualStreamingConnectStatus(kind) == qvCamDisconnect) return TRUE;
  m_tiles.End(this, kind);
  const DUAL_STREAM_TYPE other = kind == kDUAL_STREAM_CIF ? kDUAL_STREAM_QCIF : kDUAL_STREAM_CIF;
  // The shared client stops with the last tile that uses it, so the other
  // tile keeps its pictures.
  if (GetDualStreamingConnectStatus(other) == qvCamDisconnect) {
    m_rtspClient2.Stop();
    m_bSubStreamRunning = false;
  }
  return TRUE;
}

void CPixordIPCam::DualStreamDataCallback(BYTE* data, int length, BOOL isAudio, DWORD time, LPVOID context) {
  CPixordIPCam* self = static_cast<CPixordIPCam*>(context);
  if (self == nullptr || data == nullptr || length <= 0) return;
  const int kept = length - CamUserDataTrailerLength(data, length);
  // Only the tiles asked for: a picture would mark the other connected, and
  // the client would outlive its last viewer.
  self->m_tiles.Deliver(self, kDUAL_STREAM_CIF, data, kept, isAudio, time);
  if (self->m_qcifPacer.Next()) self->m_tiles.Deliver(self, kDUAL_STREAM_QCIF, data, kept, isAudio, time);
}

BOOL CPixordIPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Pixord model index %d", m_ModelIndex);
    return FALSE;
  }
  *type = frame != nullptr && length > 0
              ? CamVideoFrameType(m_CompressType, frame, length, CAM_MPEG4_HEADERS_OR_INTRA_B6)
              : kPACKET_TYPE_NONE;
  return *type != kPACKET_TYPE_NONE;
}

BOOL CPixordIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Pixord model index %d", m_ModelIndex);
    return FALSE;
  }
  *type = m_dwAudioCodec == qvACodecG711 ? kPACKET_TYPE_AG711 : kPACKET_TYPE_NONE;
  return *type != kPACKET_TYPE_NONE;
}

BOOL PixordParsePresetPos(const char* text, char* name, int nameSize, char* type, int typeSize, int& number) {
  return CamParsePresetPos(text, name, nameSize, type, typeSize, number);
}

BOOL PixordGetSampleRateFromSDP(const char* sdp, DWORD& rate) { return CamSdpAacSampleRate(sdp, rate); }
