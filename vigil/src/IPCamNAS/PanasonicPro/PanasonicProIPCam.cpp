#include "IPCamNAS/CamKit/CamRtsp.h"
#include "IPCamNAS/PanasonicPro/PanasonicProIPCam.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamModelTable.h"
#include "IPCamNAS/CamKit/CamPacketTyping.h"
#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"
#include "core/IPCamInfo.h"

namespace {

constexpr long kAudioBuffer = 640;
constexpr int kHeadLimit = 2048;
// "/cgi-bin/setdata" and the getdata answers are shorter than this.
constexpr int kCamPageSize = 160000;
constexpr int kInfoSize = 1024;
// A session-id answer is a few lines; more is not read.
constexpr int kUidBodyLimit = 65536;

BOOL OptionsAsNumber(const char* header, const char* opt, const char* separators, DWORD& value) {
  char text[128];
  unsigned number = 0;
  if (!CamKvSeparated(header, opt, " \r\n", separators, " \r\n;", text, sizeof(text)) ||
      sscanf(text, "%u", &number) != 1) {
    return FALSE;
  }
  value = number;
  return TRUE;
}

}  // namespace

BOOL PanasonicProGetOptionsAsDWORD(const char* header, const char* opt, DWORD& value) {
  return OptionsAsNumber(header, opt, "=:,", value);
}

BOOL PanasonicProGetOptionsAsLong(const char* header, const char* opt, DWORD& value) {
  return OptionsAsNumber(header, opt, "=:", value);
}

CPanasonicProIPCam::CPanasonicProIPCam()
    : m_iPanSpeed(6),
      m_iTiltSpeed(6),
      m_dwAudioCodec(0),
      m_dwCameraIndex(1),
      UID(0),
      m_pRTSPClient(nullptr),
      m_bSupportRtsp(FALSE),
      m_Protocol(LITE_PROTOCOL_NONE),
      m_bEnableAudio(FALSE) {
  snprintf(m_DefaultVideoFormat, sizeof(m_DefaultVideoFormat), "mjpeg");
  memset(m_VMDArea, 0, sizeof(m_VMDArea));
  m_bAudioPacketReady = TRUE;
}

CPanasonicProIPCam::~CPanasonicProIPCam() {
  m_subStream_MjpegReceiver.Disconnect();
  StopStreams();
}

int CPanasonicProIPCam::GetModelIndex(const char* modelName) { return PanasonicProGetModelIndex(modelName); }

int CPanasonicProIPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CPanasonicProIPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

bool CPanasonicProIPCam::TypeIn(std::initializer_list<PanasonicProModleTypeEnum> types) const {
  const PANAPRO_LITE_MODEL_PARAM* row = Row();
  if (row == nullptr) return false;
  for (PanasonicProModleTypeEnum t : types) {
    if (row->type == t) return true;
  }
  return false;
}

bool CPanasonicProIPCam::ReadPage(const char* path, std::vector<char>& page) const {
  page.assign(kCamPageSize, '\0');
  return CamHttpRead(Camera(), path, page.data(), kCamPageSize, CamTiming().recvMs) != FALSE;
}

void CPanasonicProIPCam::StopStreams() {
  if (m_pRTSPClient != nullptr) {
    m_pRTSPClient->Stop();
    delete m_pRTSPClient;
    m_pRTSPClient = nullptr;
  }
  m_AudioReceiver.Disconnect();
  m_MjpgReceiver.Disconnect();
  m_Mpeg4Receiver.Disconnect();
  m_H264Receiver.Disconnect();
}

void CPanasonicProIPCam::LineUpStreamMode(const LITE_CONNECT_PARAM& param, CAMERA_VIDEO_PARAM& video) {
  std::vector<char> page;
  if (!ReadPage("/cgi-bin/setdata", page)) return;
  int mode = -1;
  if (!GetSettingValue(page.data(), "STREAMMODE", &mode, FALSE)) return;
  eCompressType format = video.VideoFormatValue;
  if (mode == 0 && format == COMPRESS_H264) {
    format = COMPRESS_MPEG4;
  } else if (mode == 1 && format == COMPRESS_MPEG4) {
    format = COMPRESS_H264;
  } else {
    return;
  }
  video.VideoFormatValue = format;
  LITE_CONNECT_PARAM record = param;
  CAMERA_PARAM_INI flags{};
  flags.VideoFormatInIni = TRUE;
  flags.FramerateInIni = TRUE;
  IPCamSaveVideoParamInIni(&record, &video, &flags);
}

bool CPanasonicProIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) {
    m_ModelIndex = GetModelIndex(param.ModelName);
    if (m_ModelIndex < 0) return false;
  }
  return Row() != nullptr && param.HostIP[0] != '\0';
}

CCamDriver::ConnectStep CPanasonicProIPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  m_dwCameraIndex = static_cast<DWORD>(param.Channel);
  m_Protocol = param.Protocol;
  LITE_CONNECT_PARAM record = param;
  m_ConnectVideo = CAMERA_VIDEO_PARAM();
  if (!PanasonicProGetVideoParam(&record, &m_ConnectVideo)) return ConnectStep::kFailed;
  LineUpStreamMode(record, m_ConnectVideo);
  GetVMDAreaInfo();
  const char* vcodec = ChooseCodec();
  int supportRtsp = 0;
  GetRTSPInfo(supportRtsp, m_RtspPort);
  m_bSupportRtsp = supportRtsp;
  m_bCompressTypeChanged = TRUE;
  m_dwAudioCodec = Row()->AudioCodec;
  return GetUID(m_HostIP, static_cast<DWORD>(m_Port), vcodec, UID) ? ConnectStep::kNext : ConnectStep::kFailed;
}

const char* CPanasonicProIPCam::ChooseCodec() {
  int newFirmware = 0;
  CheckFirmware(newFirmware);
  CAMERA_VIDEO_PARAM& video = m_ConnectVideo;
  const char* vcodec = "jpeg";
  if (video.VideoFormatValue == COMPRESS_MPEG4) {
    snprintf(m_DefaultVideoFormat, sizeof(m_DefaultVideoFormat), "mpeg4");
    vcodec = newFirmware && Row()->series != PanasonicPro_Series_WV_NewEx ? "mpeg4" : "mpeg-4";
  } else if (video.VideoFormatValue == COMPRESS_H264) {
    snprintf(m_DefaultVideoFormat, sizeof(m_DefaultVideoFormat), "h264");
    vcodec = "h264";
  } else {
    video.VideoFormatValue = COMPRESS_MJPEG;
    snprintf(m_DefaultVideoFormat, sizeof(m_DefaultVideoFormat), "mjpeg");
  }
  m_PrevCompressType = m_CompressType;
  m_CompressType = video.VideoFormatValue;
  m_bEnableAudio = video.bEnableAudio;
  return vcodec;
}

CCamDriver::ConnectStep CPanasonicProIPCam::StartReceivers(const LITE_CONNECT_PARAM&) {
  SetChStatus(qvCamConnecting);
  {
    CQvAutoLock data(&m_csData);
    m_isFirstI = FALSE;
  }
  const CAMERA_VIDEO_PARAM& video = m_ConnectVideo;
  if (m_CompressType == COMPRESS_MPEG4 || m_CompressType == COMPRESS_H264) {
    if (m_bSupportRtsp) return StartRtsp(m_RtspPort, video) ? ConnectStep::kNext : ConnectStep::kFailed;
    // A receiver that does not start leaves the camera silent: the
    // monitor's supervision reconnects it.
    StartRtp();
    StartAudio(m_CompressType);
    return ConnectStep::kNext;
  }
  m_MjpgReceiver.SetParameters(video.FramerateValue, video.ResolutionValue.c_str(), video.QualityValue.c_str(), UID);
  m_MjpgReceiver.SetVMDArea(m_VMDArea);
  if (!m_MjpgReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel,
                              static_cast<long>(EstimateVideoBufferSize()), DataCallback, this, MotionCallback, GetID(),
                              nullptr, nullptr)) {
    return ConnectStep::kFailed;
  }
  StartAudio(COMPRESS_MJPEG);
  return ConnectStep::kNext;
}

BOOL CPanasonicProIPCam::StartRtsp(DWORD rtspPort, const CAMERA_VIDEO_PARAM& video) {
  const QvString url =
      QvString().Format("rtsp://%s:%u/MediaInput/%s", m_HostIP, static_cast<unsigned>(rtspPort), m_DefaultVideoFormat);
  m_pRTSPClient = new CRTSPSourceImp;
  m_pRTSPClient->SetCallbackFunction(DataCallback, this);
  CamRtspWatchMain(*m_pRTSPClient, *this);
  m_pRTSPClient->setUrl(url.c_str());
  m_pRTSPClient->setStreamUseTCP(m_Protocol == LITE_PROTOCOL_UDP ? FALSE : TRUE);
  m_pRTSPClient->setVideoOnly(video.bEnableAudio ? FALSE : TRUE);
  m_pRTSPClient->setUserName(m_UserName);
  m_pRTSPClient->setPassword(m_Password);
  // Audio comes with the session.
  return m_pRTSPClient->Start();
}

void CPanasonicProIPCam::StartRtp() {
  const PANAPRO_LITE_MODEL_PARAM* row = Row();
  const long bufferSize = static_cast<long>(EstimateVideoBufferSize());
  if (m_CompressType == COMPRESS_MPEG4) {
    m_Mpeg4Receiver.SetModelSeries(row->series);
    m_Mpeg4Receiver.SetModelIsVideoServer(row->IsVideoServer != 0);
    m_Mpeg4Receiver.SetVMDArea(m_VMDArea);
    m_Mpeg4Receiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, bufferSize, UID, DataCallback,
                            this, MotionCallback, GetID());
  } else {
    m_H264Receiver.SetModelSeries(row->series);
    m_H264Receiver.SetModelIsVideoServer(row->IsVideoServer != 0);
    m_H264Receiver.SetVMDArea(m_VMDArea);
    m_H264Receiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, bufferSize, UID, DataCallback, this,
                           MotionCallback, GetID());
  }
}

void CPanasonicProIPCam::StartAudio(int compressType) {
  if (!m_bEnableAudio || (m_dwAudioCodec != qvACodecG726_32 && m_dwAudioCodec != qvACodecG726_16)) return;
  m_AudioReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, kAudioBuffer, Row()->series,
                          static_cast<long>(UID), static_cast<eCompressType>(compressType), DataCallback, this);
}

void CPanasonicProIPCam::CheckFirmware(int& bNewFirmware) {
  bNewFirmware = 0;
  std::vector<char> page;
  if (ReadPage("/cgi-bin/getdata?req=RTSPMODE&RTSPPORT", page) && strstr(page.data(), "RTSPMODE,") != nullptr) {
    bNewFirmware = 1;
  }
}

void CPanasonicProIPCam::GetRTSPInfo(int& bSupportRtsp, DWORD& dwRtspPort) {
  bSupportRtsp = 0;
  dwRtspPort = 0;
  const PANAPRO_LITE_MODEL_PARAM* row = Row();
  if (row == nullptr || (row->series != PanasonicPro_Series_WV_New && row->series != PanasonicPro_Series_WV_NewEx) ||
      TypeIn({PanasonicPro_WV_NP1000, PanasonicPro_WV_NP1004, PanasonicPro_WV_NW960, PanasonicPro_WJ_GXE500})) {
    return;
  }
  const bool mpeg4 = strcmp(m_DefaultVideoFormat, "mpeg4") == 0;
  const bool h264 = strcmp(m_DefaultVideoFormat, "h264") == 0;
  const char* option = nullptr;
  if (TypeIn({PanasonicPro_WV_NP502, PanasonicPro_WV_NW502, PanasonicPro_WV_NS954, PanasonicPro_WV_SP102,
              PanasonicPro_WV_SP105, PanasonicPro_WV_SP302, PanasonicPro_WV_SP305, PanasonicPro_WV_SP306,
              PanasonicPro_WV_SF332, PanasonicPro_WV_SF335, PanasonicPro_WV_SF336, PanasonicPro_DG_SF334})) {
    option = mpeg4 ? "RTSPMODE" : h264 ? "H264RTSPMODE" : nullptr;
  } else {
    option = mpeg4 ? "RTSPMODE" : nullptr;
  }
  if (option == nullptr) return;
  std::vector<char> page;
  DWORD mode = 0;
  if (!ReadPage(QvString().Format("/cgi-bin/getdata?req=%s", option).c_str(), page)) return;
  PanasonicProGetOptionsAsDWORD(page.data(), option, mode);
  if (mode != 1) return;
  if (!ReadPage("/cgi-bin/getdata?req=RTSPPORT", page)) return;
  bSupportRtsp = 1;
  PanasonicProGetOptionsAsDWORD(page.data(), "RTSPPORT", dwRtspPort);
}

BOOL CPanasonicProIPCam::GetUID(const char* HostIP, DWORD port, const char* vcodec, DWORD& uid) {
  const PANAPRO_LITE_MODEL_PARAM* row = Row();
  if (HostIP == nullptr || vcodec == nullptr || row == nullptr) return FALSE;
  const bool newer = row->series == PanasonicPro_Series_WV_New || row->series == PanasonicPro_Series_WV_NewEx;
  const unsigned page = static_cast<unsigned>(GetMsCount());
  QvString request;
  if (newer) {
    const QvString ch =
        row->IsVideoServer ? QvString().Format("&ch=%u", static_cast<unsigned>(m_dwCameraIndex)) : QvString();
    // The camera wants the credentials line even when it is empty.
    request.Format(
        "GET /cgi-bin/getuid?FILE=2&vcodec=%s&page=%u%s HTTP/1.1\r\nHost: %s:%u\r\nAuthorization: Basic "
        "%s\r\n\r\n",
        vcodec, page, ch.c_str(), HostIP, static_cast<unsigned>(port), m_Base64Auth);
  } else if (m_Base64Auth[0] != '\0') {
    request.Format("GET /cgi-bin/getuid?FILE=uid.html&PAGE=%u HTTP/1.1\r\nAuthorization: Basic %s\r\n\r\n", page,
                   m_Base64Auth);
  } else {
    request.Format("GET /cgi-bin/getuid?FILE=uid.html&PAGE=%u HTTP/1.1\r\n\r\n", page);
  }
  CSocketHelper sock;
  sock.Open(HostIP, static_cast<int>(port), CamTiming().connectMs);
  if (!sock.IsOk()) return FALSE;
  QvString text;
  try {
    CCamExchangeDeadline deadline(sock, CamTiming().recvMs);
    sock.SendStr(request);
    sock.ReadUntil(text, "\r\n\r\n", kHeadLimit);
    if (CamStatusOf(text.c_str()) != 200) {
      sock.Close();
      return TRUE;
    }
    const char* lengthAt = strstr(text.c_str(), "Content-Length: ");
    if (lengthAt == nullptr) lengthAt = strstr(text.c_str(), "Content-length: ");
    if (newer && lengthAt != nullptr) {
      const int length = atoi(lengthAt + strlen("Content-Length: "));
      if (length > kUidBodyLimit) throw SOCK_ERR_LIMIT;
      std::vector<char> body(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
      if (length > 0) sock.Recv(body.data(), length);
      text = body.data();
    } else {
      QvString rest;
      sock.ReadUntilClose(rest, kHeadLimit);
      text += rest;
    }
  } catch (int) {
    sock.Close();
    return FALSE;
  }
  sock.Close();
  if (newer) {
    PanasonicProGetOptionsAsLong(text.c_str(), "UID", uid);
    char rate[8] = "";
    PanasonicProGetOptionsAsString(text.c_str(), "aBitrate", rate, sizeof(rate));
    m_dwAudioCodec = atoi(rate) == 16 ? qvACodecG726_16 : qvACodecG726_32;
  } else {
    const char* at = strstr(text.c_str(), "UID=");
    if (at != nullptr && at[4] >= '0' && at[4] <= '9') uid = static_cast<DWORD>(strtoul(at + 4, nullptr, 10));
  }
  return TRUE;
}

void CPanasonicProIPCam::GetVMDAreaInfo() {
  memset(m_VMDArea, 0, sizeof(m_VMDArea));
  std::vector<char> page;
  if (!ReadPage("/cgi-bin/setdata", page)) return;
  const bool small = TypeIn({PanasonicPro_WV_NF284, PanasonicPro_WV_NP1000, PanasonicPro_WV_NP1004,
                             PanasonicPro_WV_NP240, PanasonicPro_WV_NP244});
  const float width = small ? 320.0f : 640.0f;
  const float height = small ? 240.0f : 480.0f;
  for (int n = 1; n <= 4; ++n) {
    char state[32] = "";
    GetSettingValue(page.data(), QvString().Format("VMDSTATUS%d", n).c_str(), state, TRUE);
    PanasonicProVMDArea& area = m_VMDArea[n - 1];
    area.bEnable = strcmp(state, "enable") == 0 ? TRUE : FALSE;
    if (!area.bEnable) continue;
    int ulx = 0, brx = 0, uly = 0, bry = 0;
    GetSettingValue(page.data(), QvString().Format("VMDULX%d", n).c_str(), &ulx, FALSE);
    GetSettingValue(page.data(), QvString().Format("VMDBRX%d", n).c_str(), &brx, FALSE);
    GetSettingValue(page.data(), QvString().Format("VMDULY%d", n).c_str(), &uly, FALSE);
    GetSettingValue(page.data(), QvString().Format("VMDBRY%d", n).c_str(), &bry, FALSE);
    area.left = static_cast<float>(ulx) / width;
    area.right = static_cast<float>(brx) / width;
    area.top = static_cast<float>(uly) / height;
    area.bottom = static_cast<float>(bry) / height;
  }
}

BOOL CPanasonicProIPCam::GetVideoPacketType(PacketType*, DWORD) { return FALSE; }

BOOL CPanasonicProIPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  *type = kPACKET_TYPE_NONE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("PanasonicPro model index %d", m_ModelIndex);
    return FALSE;
  }
  if (m_CompressType == COMPRESS_MPEG4 && frame != nullptr && length >= 4 && frame[0] == 0 && frame[1] == 0 &&
      frame[2] == 1 && (frame[3] & 0xF0) == 0x20) {
    *type = kPACKET_TYPE_I;  // a video object layer header
  } else if (m_CompressType == COMPRESS_H264) {
    *type = static_cast<PacketType>(H264FrameType(frame, length));
  } else {
    *type = CamVideoFrameType(m_CompressType, frame, length, CAM_MPEG4_HEADERS_OR_INTRA_B6);
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL CPanasonicProIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("PanasonicPro model index %d", m_ModelIndex);
    return FALSE;
  }
  // Whatever rate the camera announced.
  *type = kPACKET_TYPE_AG726_32;
  return TRUE;
}

BOOL CPanasonicProIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  return PanasonicProGetSubStreamParam(param, sub);
}

BOOL CPanasonicProIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("PanasonicPro sub-stream kind %d", kind);
    return FALSE;
  }
  if (m_HostIP[0] == '\0') return FALSE;
  if (GetDualStreamingConnectStatus(kDUAL_STREAM_CIF) != qvCamDisconnect) return TRUE;
  SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamConnecting);
  SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamConnecting);
  DWORD uid = 0;
  if (!GetUID(m_HostIP, static_cast<DWORD>(m_Port), "jpeg", uid)) return FALSE;
  const char* rate = "2";
  const char* resolution = "320";
  const char* quality = "Fine";
  if (TypeIn({PanasonicPro_WV_NP502})) {
    char info[kInfoSize] = "";
    if (CamHttpRead(Camera(), "/cgi-bin/getinfo?FILE=1", info, sizeof(info), CamTiming().detectMs)) {
      char mode[32] = "3m";
      PanasonicProGetParameterAsString(info, "ImageCaptureMode=", mode, sizeof(mode));
      if (strcmp(mode, "3m") == 0) {
        rate = "1";
        resolution = "640";
        quality = "Low";
      } else if (strcmp(mode, "1.3m") != 0) {
        QV_ASSERT_FAILF("PanasonicPro capture mode %s", mode);
      }
    }
  }
  m_subStream_MjpegReceiver.SetParameters(rate, resolution, quality, uid);
  m_subStream_MjpegReceiver.SetVMDArea(m_VMDArea);
  return m_subStream_MjpegReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel,
                                           static_cast<long>(EstimateVideoBufferSize()), nullptr, this, nullptr,
                                           GetID(), CIFDataCallback, QCIFDataCallback);
}

BOOL CPanasonicProIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("PanasonicPro sub-stream kind %d", kind);
    return FALSE;
  }
  if (GetDualStreamingConnectStatus(kind) == qvCamDisconnect) return TRUE;
  if (kind == kDUAL_STREAM_CIF) m_subStream_MjpegReceiver.Disconnect();
  SetDualStreamingConnectStatus(kind, qvCamDisconnect);
  return TRUE;
}
