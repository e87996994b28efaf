#include "IPCamNAS/Panasonic/PanasonicIPCam.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "IPCamNAS/CamKit/CamPacketTyping.h"
#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamRtsp.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"

namespace {

constexpr int kReplySize = 2048;
constexpr long kAudioBuffer = 640;
constexpr int kDefaultRtspPort = 554;
constexpr int kUidHeadLimit = 2048;
// A session-id answer is a few lines; more is not read.
constexpr int kUidBodyLimit = 65536;

// PTZ abilities by the function code's second character.
DWORD PtzCapsOf(char code) {
  switch (code) {
    case '1':
    case '9': return qvPTZEnable | qvPTZBuiltin | qvPTZPane | qvPTZTilt | qvPTZPreset;
    case '2': return qvPTZEnable | qvPTZBuiltin | qvPTZFocus;
    case '4': return qvPTZEnable | qvPTZBuiltin | qvPTZZoom;
    case '7':
    case 'F':
    case 'f': return qvPTZEnable | qvPTZBuiltin | qvPTZPane | qvPTZTilt | qvPTZZoom | qvPTZFocus | qvPTZPreset;
    case 'D':
    case 'd': return qvPTZEnable | qvPTZBuiltin | qvPTZPane | qvPTZTilt | qvPTZZoom | qvPTZPreset;
    default: return 0;
  }
}

// Splits buf at blanks and commas into rows of a list; names that do not fit
// a row are left out. The number of names kept.
template <size_t Rows, size_t Width>
int SplitList(const char* buf, char (&list)[Rows][Width]) {
  int count = 0;
  const char* p = buf != nullptr ? buf : "";
  while (*p != '\0' && count < static_cast<int>(Rows)) {
    p += strspn(p, " ,");
    const size_t n = strcspn(p, " ,");
    if (n == 0) break;
    if (n < Width) {
      memcpy(list[count], p, n);
      list[count][n] = '\0';
      ++count;
    }
    p += n;
  }
  return count;
}

}  // namespace

BOOL GetScanLine(const char* ptr, char* line, int line_size) {
  if (line == nullptr || line_size < 1) return FALSE;
  int n = 0;
  while (ptr != nullptr && ptr[n] != '\0' && !(ptr[n] == '\r' && ptr[n + 1] == '\n') && n < line_size - 1) {
    line[n] = ptr[n];
    ++n;
  }
  line[n] = '\0';
  return TRUE;
}

const char* GetValue(const char* param, const char* s, char* value, int value_size) {
  if (param == nullptr || s == nullptr || value == nullptr || value_size < 1) return nullptr;
  char line[64];
  GetScanLine(s, line, sizeof(line));
  const size_t paramLength = strlen(param);
  const size_t lineLength = strlen(line);
  if (lineLength <= paramLength) {
    QV_ASSERT_FAILF("Panasonic list line shorter than its name");
    return nullptr;
  }
  if (strncmp(line, param, paramLength) != 0) return nullptr;
  if (line[paramLength] != '(') {
    QV_ASSERT_FAILF("Panasonic list line without '('");
    return nullptr;
  }
  if (line[lineLength - 1] != ')') {
    QV_ASSERT_FAILF("Panasonic list line without ')'");
    return nullptr;
  }
  const size_t n = lineLength - paramLength - 2;
  if (n >= static_cast<size_t>(value_size)) return nullptr;
  memcpy(value, line + paramLength + 1, n);
  value[n] = '\0';
  const char* next = strstr(s, "\r\n");
  return next != nullptr ? next + 2 : s + strlen(s);
}

BOOL CPanasonicIPCam::ParseResolution(const char* buf) {
  m_ResolutionNum = SplitList(buf, m_ResolutionList);
  return TRUE;
}

BOOL CPanasonicIPCam::ParseQuality(const char* buf) {
  m_QualityNum = SplitList(buf, m_QualityList);
  return TRUE;
}

CPanasonicIPCam::CPanasonicIPCam()
    : m_dwAudioCodec(0),
      m_bAudioEnable(FALSE),
      m_bMpeg4Support(FALSE),
      m_bH264Support(FALSE),
      m_Protocol(LITE_PROTOCOL_NONE),
      m_ResolutionNum(0),
      m_QualityNum(0),
      UID(0) {
  memset(m_ResolutionList, 0, sizeof(m_ResolutionList));
  memset(m_QualityList, 0, sizeof(m_QualityList));
  strcpy(m_sResolution, "640x480");
  strcpy(m_sQuality, "Standard");
  m_bAudioPacketReady = TRUE;
  m_dwDOStatus = 0;
}

CPanasonicIPCam::~CPanasonicIPCam() {
  StopStreams();
  m_qcif_MjpegReceiver.Disconnect();
  m_cif_MjpegReceiver.Disconnect();
}

int CPanasonicIPCam::GetModelIndex(const char* modelName) { return PanasonicGetModelIndex(modelName); }

int CPanasonicIPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CPanasonicIPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

BOOL CPanasonicIPCam::Send(const QvString& path) { return CamHttpSend(Camera(), path.c_str(), CamTiming().recvMs); }

BOOL CPanasonicIPCam::Read(const char* path, char* body, int bodySize) {
  return CamHttpRead(Camera(), path, body, bodySize, CamTiming().recvMs);
}

void CPanasonicIPCam::StopStreams() {
  m_SupportThread.Release();
  m_IOMDHandler.Release();
  m_AudioReceiver.Disconnect();
  m_MjpegReceiver.Disconnect();
  m_H264Receiver.Disconnect();
  m_rtspClient.Stop();
}

void CPanasonicIPCam::ReadPresetNames() {
  const bool ten = ModelIn({pmt_BB_HCM100, pmt_BB_HCM110, pmt_BB_HCM311, pmt_BB_HCM331, pmt_BB_HCM381, pmt_BB_HCE481,
                            pmt_BB_HCM511, pmt_BB_HCM515, pmt_BB_HCM527, pmt_BB_HCM547, pmt_BB_HCM531, pmt_BB_HCM580,
                            pmt_BB_HCM581, pmt_BB_HCM715, pmt_BB_HCM735, pmt_BL_C210, pmt_BL_C230});
  const int count = ten ? 10 : 9;
  for (int i = 1; i <= count; ++i) {
    m_PresetName[i][0] = '\0';
    char reply[kReplySize] = "";
    Read(QvString().Format("/Get?Func=PresetName&Kind=%d", i).c_str(), reply, sizeof(reply));
    char answer[16] = "";
    // A camera that has no more presets answers with a "Return" code.
    if (PanasonicGetOptionsAsString(reply, "Return", answer, sizeof(answer)) && answer[0] != '\0') break;
    char name[32] = "";
    PanasonicGetOptionsAsString(reply, "Data", name, sizeof(name));
    snprintf(m_PresetName[i - 1], sizeof(m_PresetName[i - 1]), "%s", name);
  }
}

bool CPanasonicIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) {
    m_ModelIndex = GetModelIndex(param.ModelName);
    if (m_ModelIndex < 0) return false;
  }
  return Row() != nullptr;
}

CCamDriver::ConnectStep CPanasonicIPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  m_Protocol = param.Protocol;
  if (!ReadModelFunctions()) return ConnectStep::kFailed;
  ReadPresetNames();
  m_bH264Support = ModelIn({pmt_BB_HCM701, pmt_BB_HCM705, pmt_BB_HCM715, pmt_BB_HCM735, pmt_BL_C210, pmt_BL_C230});
  m_bMpeg4Support = m_bH264Support || ModelIn({pmt_BB_HCM511, pmt_BB_HCM515, pmt_BB_HCM527, pmt_BB_HCM547,
                                               pmt_BB_HCM531, pmt_BB_HCM580, pmt_BB_HCM581, pmt_BL_C111, pmt_BL_C131,
                                               pmt_BL_C140, pmt_BL_C160, pmt_BL_C101, pmt_BL_C121});

  LITE_CONNECT_PARAM record = param;
  m_ConnectVideo = std::make_unique<CAMERA_VIDEO_PARAM>();
  PanasonicGetVideoParam(&record, m_ConnectVideo.get());
  m_bAudioEnable = m_ConnectVideo->bHasAudio && m_ConnectVideo->bEnableAudio ? TRUE : FALSE;
  Send(QvString().Format("/Set?Func=AudioSetup&Kind=1&OutputEnable=%d&InputEnable=%d", m_bAudioEnable ? 1 : 0,
                         m_bAudioEnable ? 1 : 0));
  m_PrevCompressType = m_CompressType;
  m_CompressType = m_ConnectVideo->VideoFormatValue;
  m_bCompressTypeChanged = TRUE;
  return ConnectStep::kNext;
}

bool CPanasonicIPCam::ReadModelFunctions() {
  char reply[kReplySize] = "";
  if (!Read("/Get?Func=Model&Kind=1", reply, sizeof(reply))) return false;
  char function[10] = "";
  PanasonicGetOptionsAsString(reply, "Function", function, sizeof(function));
  if (function[0] != '\0') {
    m_dwPTZCaps = ModelIn({pmt_BB_HCM705}) ? 0 : PtzCapsOf(function[1]);
    if (strlen(function) >= 6 && function[5] == '1') m_dwAudioCodec = qvACodecG726_32;
  } else {
    m_dwPTZCaps = Row()->PTZCaps;
    m_dwAudioCodec = Row()->AudioCodec;
  }
  return true;
}

CCamDriver::ConnectStep CPanasonicIPCam::StartReceivers(const LITE_CONNECT_PARAM& param) {
  const std::unique_ptr<CAMERA_VIDEO_PARAM> video = std::move(m_ConnectVideo);
  BOOL started = FALSE;
  if (m_CompressType == COMPRESS_MPEG4) {
    started = StartRtsp(*video);
  } else if (m_CompressType == COMPRESS_H264) {
    started = StartH264(*video);
  } else {
    started = StartMjpeg(*video, param);
  }
  if (!started) return ConnectStep::kFailed;

  m_IOMDHandler.RegisterIOStatusCallBack(IOStatusCallback, this);
  m_IOMDHandler.RegisterMotionCallBack(MotionCallback, GetID());
  m_IOMDHandler.SetAddress(m_HostIP);
  m_IOMDHandler.SetPort(static_cast<DWORD>(m_Port));
  m_IOMDHandler.SetBase64Auth(m_Base64Auth);
  m_IOMDHandler.Create(GetDINum(), GetDONum());
  return ConnectStep::kNext;
}

BOOL CPanasonicIPCam::StartRtsp(const CAMERA_VIDEO_PARAM& video) {
  const char* audio = m_dwAudioCodec == qvACodecG726_32 ? "g726" : "";
  DWORD rtspPort = kDefaultRtspPort;
  char reply[kReplySize] = "";
  if (Read("/Get?Func=VDelivery&Kind=1", reply, sizeof(reply))) {
    DWORD port = 0;
    if (PanasonicGetOptionsAsDWORD(reply, "RTSPPortNo", port) && port > 0 && port <= 65535) rtspPort = port;
  }
  const char* resolution = video.ResolutionValue == "1280x1024" ? "640x480" : video.ResolutionValue.c_str();
  const QvString url = QvString().Format("rtsp://%s:%u/nphMpeg4/%s-%s", m_HostIP, static_cast<unsigned>(rtspPort),
                                         audio, CamPercentEncode(resolution).c_str());
  m_rtspClient.setUrl(url.c_str());
  m_rtspClient.setUserName(m_UserName);
  m_rtspClient.setPassword(m_Password);
  CamRtspTransport(m_rtspClient, m_Protocol, m_Port);
  if (m_Protocol == LITE_PROTOCOL_HTTP) m_rtspClient.setStreamUseTCP(TRUE);
  m_rtspClient.setVideoOnly(FALSE);
  m_rtspClient.setNotUsingCarriageReturn(TRUE);
  m_bIFrameNoHeaderB6 = TRUE;
  m_rtspClient.SetCallbackFunction(DataCallback, this);
  CamRtspWatchMain(m_rtspClient, *this);
  m_rtspClient.setPanasonicOptionsWorkAround(m_bH264Support);
  if (!m_rtspClient.Start()) return FALSE;
  m_SupportThread.RegisterSupportThreadCallBack(SupportThreadCallbackProc, this);
  m_SupportThread.Create();
  return TRUE;
}

BOOL CPanasonicIPCam::StartH264(const CAMERA_VIDEO_PARAM& video) {
  const char* vcodec = video.ResolutionValue == "320x240" ? "h264_2" : "h264";
  if (!GetUID(m_HostIP, static_cast<DWORD>(m_Port), vcodec, UID)) return FALSE;
  m_H264Receiver.SetModelIsVideoServer(Row()->IsVideoServer != FALSE);
  m_H264Receiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel,
                         static_cast<long>(EstimateVideoBufferSize()), UID, DataCallback, this, MotionCallback,
                         GetID());
  StartAudio();
  return TRUE;
}

BOOL CPanasonicIPCam::StartMjpeg(const CAMERA_VIDEO_PARAM& video, const LITE_CONNECT_PARAM& param) {
  m_MjpegReceiver.SetParameters(video.ResolutionValue.c_str(), video.QualityValue.c_str(),
                                atoi(video.FramerateValue.c_str()), PanasonicSupportFrameRateModel(&param));
  if (!m_MjpegReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel,
                               static_cast<long>(EstimateVideoBufferSize()), DataCallback, this)) {
    return FALSE;
  }
  StartAudio();
  return TRUE;
}

void CPanasonicIPCam::StartAudio() {
  // Cameras at 16 kbit/s or with PCM get no audio receiver.
  if (m_bAudioEnable && m_dwAudioCodec == qvACodecG726_32) {
    m_AudioReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, kAudioBuffer, DataCallback, this);
  }
}

BOOL CPanasonicIPCam::GetUID(const char* HostIP, DWORD port, const char* vcodec, DWORD& uid) {
  if (HostIP == nullptr || vcodec == nullptr) return FALSE;
  const PANA_LITE_MODEL_PARAM* row = Row();
  QvString request;
  if (row != nullptr && row->IsVideoServer) {
    request.Format("GET /cgi-bin/getuid?FILE=2&vcodec=%s&page=%u&ch=%ld HTTP/1.1\r\n", vcodec,
                   static_cast<unsigned>(GetMsCount()), m_Channel);
  } else {
    request.Format("GET /cgi-bin/getuid?FILE=2&vcodec=%s&page=%u HTTP/1.1\r\n", vcodec,
                   static_cast<unsigned>(GetMsCount()));
  }
  // The camera wants the credentials line even when it is empty.
  request += QvString().Format("Host: %s:%u\r\nAuthorization: Basic %s\r\n\r\n", HostIP, static_cast<unsigned>(port),
                               m_Base64Auth);
  CSocketHelper sock;
  sock.Open(HostIP, static_cast<int>(port), CamTiming().connectMs);
  if (!sock.IsOk()) return FALSE;
  QvString head;
  std::vector<char> body;
  try {
    CCamExchangeDeadline deadline(sock, CamTiming().recvMs);
    sock.SendStr(request);
    sock.ReadUntil(head, "\r\n\r\n", kUidHeadLimit);
    if (CamStatusOf(head.c_str()) != 200) {
      sock.Close();
      return TRUE;
    }
    int length = 0;
    const char* lengthAt = strstr(head.c_str(), "Content-Length: ");
    if (lengthAt == nullptr) lengthAt = strstr(head.c_str(), "Content-length: ");
    if (lengthAt != nullptr) length = atoi(lengthAt + strlen("Content-Length: "));
    if (length < 0 || length > kUidBodyLimit) length = 0;
    body.assign(static_cast<size_t>(length) + 1, '\0');
    if (length > 0) sock.Recv(body.data(), length);
  } catch (int) {
    sock.Close();
    return FALSE;
  }
  sock.Close();
  const char* text = body.empty() ? "" : body.data();
  PanasonicGetOptionsAsLong(text, "UID", uid);
  char rate[8] = "";
  PanasonicGetOptionsAsString(text, "aBitrate", rate, sizeof(rate));
  m_dwAudioCodec = atoi(rate) == 16 ? qvACodecG726_16 : qvACodecG726_32;
  char resolution[32] = "";
  PanasonicGetOptionsAsString(text, "iResolution", resolution, sizeof(resolution));
  m_H264Receiver.SetStreamNo(atoi(resolution) == 320 ? 2 : 1);
  return TRUE;
}

void CPanasonicIPCam::SupportThreadCallbackProc(void* lpParam) {
  auto* self = static_cast<CPanasonicIPCam*>(lpParam);
  if (self != nullptr) self->m_rtspClient.SendOptions();
}

BOOL CPanasonicIPCam::GetVideoPacketType(PacketType*, DWORD) { return FALSE; }

BOOL CPanasonicIPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Panasonic model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  if (m_CompressType == COMPRESS_H264) {
    *type = static_cast<PacketType>(H264FrameType(frame, length));
  } else {
    *type = CamVideoFrameType(m_CompressType, frame, length, CAM_MPEG4_HEADERS_OR_INTRA_B6);
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL CPanasonicIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Panasonic model index %d", m_ModelIndex);
    return FALSE;
  }
  *type = m_bH264Support && m_CompressType == COMPRESS_MPEG4 ? kPACKET_TYPE_AG726_32 : kPACKET_TYPE_AG726_32_L;
  return TRUE;
}

BOOL CPanasonicIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  return PanasonicGetSubStreamParam(param, sub);
}

CPanasonicMjpgReceiver* CPanasonicIPCam::SubReceiver(DUAL_STREAM_TYPE kind) {
  if (kind == kDUAL_STREAM_QCIF) return &m_qcif_MjpegReceiver;
  if (kind == kDUAL_STREAM_CIF) return &m_cif_MjpegReceiver;
  return nullptr;
}

BOOL CPanasonicIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE kind) {
  CPanasonicMjpgReceiver* receiver = SubReceiver(kind);
  if (receiver == nullptr) {
    QV_ASSERT_FAILF("Panasonic sub-stream kind %d", kind);
    return FALSE;
  }
  if (m_HostIP[0] == '\0') return FALSE;
  if (GetDualStreamingConnectStatus(kind) != qvCamDisconnect) return TRUE;
  const bool qcif = kind == kDUAL_STREAM_QCIF;
  receiver->SetParameters(qcif ? "192x144" : "320x240", "Motion", qcif ? 2 : 4, TRUE);
  SetDualStreamingConnectStatus(kind, qvCamConnecting);
  return receiver->Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel,
                           static_cast<long>(EstimateVideoBufferSize()), qcif ? QCIFDataCallback : CIFDataCallback,
                           this);
}

BOOL CPanasonicIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) {
  if (GetDualStreamingConnectStatus(kind) == qvCamDisconnect) return TRUE;
  CPanasonicMjpgReceiver* receiver = SubReceiver(kind);
  if (receiver == nullptr) return FALSE;
  receiver->Disconnect();
  SetDualStreamingConnectStatus(kind, qvCamDisconnect);
  return TRUE;
}
