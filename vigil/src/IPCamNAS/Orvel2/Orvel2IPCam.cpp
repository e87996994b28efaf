#include "IPCamNAS/CamKit/CamRtsp.h"
#include "IPCamNAS/Orvel2/Orvel2IPCam.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Orvel2/Orvel2IPCamInfo.h"
#include "base/HttpText.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"

namespace {

constexpr int kAudioBufferSize = 4096;
constexpr DWORD kRtspBuffer = 0x100000;

// Models whose motion, inputs and outputs come from one event stream.
const char* const kEventStreamModels[] = {"TC-143", "TC-144", "TV-202-1", nullptr};
// Models that ask the camera whether audio is on.
const char* const kMicModels[] = {"TC-143", "TC-144", "TV-202-1", "TV-201-1", "TC-129", "TC-130", nullptr};
// Older models that use RTSP over UDP or TCP.
const char* const kRtspModels[] = {"TC-129", "TC-130", "TV-202-1", "TV-201-1", "TC-151", "TC-143",
                                   "TC-144", "TC-101", "TC-102",   "TC-103",   "TC-104", "TC-149",
                                   "TC-148", "TC-150", "TC-145",   "TC-162",   nullptr};
// Their RTSP audio is G.711 whatever the table says.
const char* const kG711Models[] = {"TC-129", "TC-130", "TC-103", "TC-104", "TC-101", "TC-102", nullptr};
const char* const kAlwaysRtspModels[] = {"TC-138", "TC-140", "TC-139", "TC-141", "TC-123", nullptr};
const char* const kPlay1Models[] = {"TC-129", "TC-130", "TC-101", "TC-102", "TC-103", "TC-104", nullptr};
const char* const kRtspUrlModels[] = {"TV-202-1", "TC-143", "TC-144", nullptr};
// H.264 over HTTP behind the Appro head.
const char* const kApproH264Models[] = {"TC-143", "TC-144", "TV-202-1", "TC-149",
                                        "TC-148", "TC-150", "TC-145",   nullptr};
// Audio codecs the audio receiver carries.
const DWORD kHttpAudioCodecs[] = {qvACodecG726_32, qvACodecPCM, qvACodecG711, qvACodecADPCM, qvACodecAAC, qvACodecGAMR};

BOOL Value(const char* text, const char* key, char* out, int size) { return CamKvLine(text, key, out, size, true); }

// The height of "WxH", 0 when it has none.
int HeightOf(const std::string& size) { return Orvel2GetResolutionHeight(size.c_str()); }

}  // namespace

COrvel2IPCam::COrvel2IPCam()
    : m_dwAudioCodec(0),
      m_dwAudioSampleRate(0),
      m_dwAudioBitrate(0),
      m_iAudioChannel(0),
      m_bAudioEnable(FALSE),
      Protocol(LITE_PROTOCOL_NONE),
      m_bSupportPT(FALSE),
      m_bSupportZ(FALSE),
      m_bSupportRS485(FALSE),
      m_RtspPort(554),
      m_dwPTZStartMS(0),
      m_dwPTZStopMS(0) {
  strcpy(m_DefaultVideoFormat, "MPEG4");
  m_DecodedPresetName[0] = '\0';
  m_bAudioPacketReady = TRUE;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
}

COrvel2IPCam::~COrvel2IPCam() {
  // The monitor disconnects first; what still runs stops before the members go.
  m_cif_MjpegReceiver.Disconnect();
  StopStreams();
}

const char* COrvel2IPCam::Model() const {
  return m_ModelIndex >= 0 && m_ModelIndex < kOrvel2ModelCount ? sm_Orvel2ModelParam[m_ModelIndex].Name : "";
}

int COrvel2IPCam::GetDINum() { return m_ModelIndex >= 0 && m_ModelIndex < kOrvel2ModelCount ? m_iDINum : 0; }
int COrvel2IPCam::GetDONum() { return m_ModelIndex >= 0 && m_ModelIndex < kOrvel2ModelCount ? m_iDONum : 0; }

BOOL COrvel2IPCam::Read(const char* path, char* body, int size, DWORD recvMs) {
  return CamHttpRead(Camera(), path, body, size, recvMs);
}

BOOL COrvel2IPCam::Send(const char* path, DWORD recvMs) { return CamHttpSend(Camera(), path, recvMs); }

int COrvel2IPCam::ProfileNumber() const { return Orvel2NameIn(Model(), kOrvel2Profile2Models) ? 2 : 1; }

void COrvel2IPCam::LearnAudio() {
  const char* model = Model();
  const bool newer = Orvel2IsNewSupportModel(model) != FALSE;
  char page[2048] = "";
  m_bAudioEnable = FALSE;
  if (newer) {
    m_dwAudioCodec = 0;
    if (!Read("/config/audio.cgi?profileid=1", page, sizeof(page), CamTiming().longRecvMs)) return;
    char codec[32] = "";
    if (!Value(page, "codec=", codec, sizeof(codec))) {
      QV_ASSERT_FAILF("Orvel2 camera %ld: audio page without codec", GetID());
      return;
    }
    int number = 0;
    if (Orvel2GetOptionsAsInt2(page, "samplerate=", number)) {
      m_dwAudioSampleRate = static_cast<DWORD>(number);
    } else {
      QV_ASSERT_FAILF("Orvel2 camera %ld: no audio sample rate", GetID());
    }
    if (Orvel2GetOptionsAsInt2(page, "bitrate=", number)) {
      m_dwAudioBitrate = static_cast<DWORD>(number);
    } else {
      QV_ASSERT_FAILF("Orvel2 camera %ld: no audio bit rate", GetID());
    }
    if (Orvel2GetOptionsAsInt2(page, "channel=", number)) {
      m_iAudioChannel = number;
    } else {
      QV_ASSERT_FAILF("Orvel2 camera %ld: no audio channel count", GetID());
    }
    if (strcmp(codec, "G.726") == 0) {
      m_dwAudioCodec = qvACodecG726_32;
    } else if (strcmp(codec, "G.711") == 0) {
      m_dwAudioCodec = qvACodecG711;
    } else if (strcmp(codec, "PCM") == 0) {
      m_dwAudioCodec = qvACodecPCM;
    } else if (strcmp(codec, "ADPCM") == 0) {
      m_dwAudioCodec = qvACodecADPCM;
    } else if (strcmp(codec, "AAC") == 0) {
      m_dwAudioCodec = qvACodecAAC;
    } else if (strstr(codec, "AMR") != nullptr) {
      m_dwAudioCodec = qvACodecGAMR;
    } else {
      QV_ASSERT_FAILF("Orvel2 camera %ld: audio codec %s", GetID(), codec);
    }
  } else {
    m_dwAudioCodec = static_cast<DWORD>(sm_Orvel2ModelParam[m_ModelIndex].AudioCodec);
  }
  if (m_dwAudioCodec == 0) return;
  if (!newer && !Orvel2NameIn(model, kMicModels)) {
    m_bAudioEnable = TRUE;
    return;
  }
  char enable[16] = "";
  if (Read("/config/mic.cgi", page, sizeof(page), CamTiming().longRecvMs) &&
      Orvel2GetOptionsAsString(page, "enable", enable, sizeof(enable)) &&
      (strcmp(enable, "yes") == 0 || strcmp(enable, "no") == 0)) {
    m_bAudioEnable = strcmp(enable, "yes") == 0 ? TRUE : FALSE;
    return;
  }
  QV_ASSERT_FAILF("Orvel2 camera %ld: microphone state unknown", GetID());
}

void COrvel2IPCam::FixPTZCapability() {
  const char* model = Model();
  const bool newer = Orvel2IsNewSupportModel(model) != FALSE;
  const bool rs485Model = Orvel2IsSupportRS485(model) != FALSE;
  m_bSupportRS485 = m_bSupportPT = m_bSupportZ = FALSE;
  char page[2048] = "";
  if (!(rs485Model && !newer) && Read("/common/info.cgi", page, sizeof(page), CamTiming().longRecvMs)) {
    char ptz[32] = "";
    if (Value(page, "ptz=", ptz, sizeof(ptz))) {
      if (strchr(ptz, 'P') != nullptr && strchr(ptz, 'T') != nullptr) m_bSupportPT = TRUE;
      if (strchr(ptz, 'Z') != nullptr) m_bSupportZ = TRUE;
    }
  }
  if (rs485Model || newer) {
    char rs485[512] = "";
    char enable[32] = "";
    if (Read("/config/rs485.cgi", rs485, sizeof(rs485), CamTiming().longRecvMs) &&
        Value(rs485, "enable=", enable, sizeof(enable)) && strcmp(enable, "0") != 0 && strcmp(enable, "no") != 0) {
      m_bSupportRS485 = TRUE;
    }
  }
  constexpr DWORD kMoveBits = qvPTZEnable | qvPTZPane | qvPTZTilt | qvPTZHome;
  if (m_bSupportRS485 || m_bSupportPT) {
    m_dwPTZCaps = m_dwPTZCaps | kMoveBits;
  } else {
    m_dwPTZCaps = m_dwPTZCaps & ~kMoveBits;
  }
}

bool COrvel2IPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return m_ModelIndex >= 0 && m_ModelIndex < kOrvel2ModelCount;
}

CCamDriver::ConnectStep COrvel2IPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  Protocol = param.Protocol;
  m_RtspPort = 554;

  const char* model = Model();
  const bool newer = Orvel2IsNewSupportModel(model) != FALSE;
  LearnAudio();
  m_dwPTZCaps = sm_Orvel2ModelParam[m_ModelIndex].PTZCaps;
  FixPTZCapability();

  bool rtsp = false;
  if (Protocol == LITE_PROTOCOL_UDP || Protocol == LITE_PROTOCOL_TCP) {
    rtsp = newer || Orvel2NameIn(model, kRtspModels);
    if (Orvel2NameIn(model, kG711Models) || Orvel2IsOrvelModels(model)) m_dwAudioCodec = qvACodecG711;
  }
  if (!ReadVideoCodec()) return ConnectStep::kFailed;
  if (Orvel2IsVivoModels(model) && (m_CompressType == COMPRESS_MPEG4 || m_CompressType == COMPRESS_H264)) rtsp = true;
  if (Orvel2NameIn(model, kAlwaysRtspModels)) rtsp = true;
  m_bUseRtsp = rtsp;
  return ConnectStep::kNext;
}

bool COrvel2IPCam::ReadVideoCodec() {
  char profile[2048] = "";
  char target[64];
  snprintf(target, sizeof(target), "/config/video.cgi?profileid=%d", ProfileNumber());
  if (!Read(target, profile, sizeof(profile), CamTiming().longRecvMs)) return false;
  m_ProfilePage = profile;
  m_DefaultVideoFormat[0] = '\0';
  Value(profile, "codec=", m_DefaultVideoFormat, sizeof(m_DefaultVideoFormat));
  m_PrevCompressType = m_CompressType;
  if (strcmp(m_DefaultVideoFormat, "MPEG4") == 0) {
    m_CompressType = COMPRESS_MPEG4;
  } else if (strcmp(m_DefaultVideoFormat, "MJPEG") == 0 || strcmp(m_DefaultVideoFormat, "JPEG") == 0) {
    m_CompressType = COMPRESS_MJPEG;
  } else if (strcmp(m_DefaultVideoFormat, "H264") == 0 || strcmp(m_DefaultVideoFormat, "H.264") == 0) {
    m_CompressType = COMPRESS_H264;
  } else {
    QV_ASSERT_FAILF("Orvel2 camera %ld: video codec %s", GetID(), m_DefaultVideoFormat);
    return false;
  }
  m_bCompressTypeChanged = TRUE;
  return true;
}

CCamDriver::ConnectStep COrvel2IPCam::StartReceivers(const LITE_CONNECT_PARAM&) {
  if (!(m_bUseRtsp ? StartRtsp(m_ProfilePage.c_str()) : StartHttp(m_ProfilePage.c_str()))) {
    return ConnectStep::kFailed;
  }
  char info[2048] = "";
  Read("/common/info.cgi", info, sizeof(info), CamTiming().recvMs);
  m_iDINum = sm_Orvel2ModelParam[m_ModelIndex].DINum;
  m_iDONum = sm_Orvel2ModelParam[m_ModelIndex].DONum;
  StartSignals();
  return ConnectStep::kNext;
}

BOOL COrvel2IPCam::StartRtsp(const char*) {
  const char* model = Model();
  const bool newer = Orvel2IsNewSupportModel(model) != FALSE;
  const bool vivo = Orvel2IsVivoModels(model) != FALSE;
  if (strcmp(model, "Super Model") != 0) {
    if (m_CompressType == COMPRESS_MPEG4) {
      if (strcmp(model, "TC-151") == 0) {
        m_bIFrameNoHeaderB0 = TRUE;
        m_bIFrameNoHeaderB6 = FALSE;
      } else {
        m_bIFrameNoHeaderB6 = TRUE;
      }
    } else if (m_CompressType == COMPRESS_H264) {
      m_bH264IFrameNoHeader = TRUE;
    }
  }
  char page[2048] = "";
  if (!Read("/config/network.cgi", page, sizeof(page), CamTiming().longRecvMs)) return FALSE;
  int port = 0;
  if (Orvel2GetOptionsAsInt2(page, "rtspport=", port) && port > 0 && port <= 65535) m_RtspPort = port;
  char path[128] = "";
  if (!Read("/config/stream_info.cgi", page, sizeof(page), CamTiming().longRecvMs)) return FALSE;
  Value(page, "profileurl1=", path, sizeof(path));
  if (Orvel2NameIn(model, kPlay1Models)) {
    strcpy(path, "play1.sdp");
  } else if (strcmp(model, "TV-201-1") == 0) {
    strcpy(path, "live1.sdp");
  } else if (Orvel2NameIn(model, kRtspUrlModels) || newer) {
    char target[64] = "/config/rtspurl.cgi";
    if (!Orvel2NameIn(model, kRtspUrlModels)) {
      snprintf(target, sizeof(target), "/config/rtspurl.cgi?profileid=%d", ProfileNumber());
    }
    if (!Read(target, page, sizeof(page), CamTiming().longRecvMs)) return FALSE;
    path[0] = '\0';
    Value(page, "urlentry=", path, sizeof(path));
  }
  // The camera's own text goes into the URL; a line break would split the request.
  if (!HttpTextIsClean(path, strlen(path)) || strchr(path, ' ') != nullptr) {
    QV_ASSERT_FAILF("Orvel2 camera %ld: unusable stream path", GetID());
    return FALSE;
  }
  char url[320];
  snprintf(url, sizeof(url), "rtsp://%s:%ld/%s", m_HostIP, m_RtspPort, path);
  m_rtspClient.SetCallbackFunction(DataCallback, this);
  CamRtspWatchMain(m_rtspClient, *this);
  m_rtspClient.setUrl(url);
  m_rtspClient.setRTSPOverHTTPWorkAround(FALSE);
  if (Protocol == LITE_PROTOCOL_TCP) {
    m_rtspClient.setStreamUseTCP(TRUE);
  } else if (Protocol == LITE_PROTOCOL_UDP) {
    m_rtspClient.setStreamUseTCP(FALSE);
  } else {
    m_rtspClient.setTunnelOverHTTPPortNum(static_cast<DWORD>(m_Port));
    m_rtspClient.setStreamUseTCP(TRUE);
    if (vivo) m_rtspClient.setRTSPOverHTTPWorkAround(TRUE);
  }
  m_rtspClient.setNotAppendSDP(vivo ? TRUE : FALSE);
  m_rtspClient.setVideoOnly(m_bAudioEnable ? FALSE : TRUE);
  m_rtspClient.setUserName(m_UserName);
  m_rtspClient.setPassword(m_Password);
  m_rtspClient.SetNullSinkVideoBufferSize(kRtspBuffer);
  m_rtspClient.setSocketBuffer(kRtspBuffer);
  return m_rtspClient.Start();
}

BOOL COrvel2IPCam::StartHttp(const char* profilePage) {
  const char* model = Model();
  const bool newer = Orvel2IsNewSupportModel(model) != FALSE;
  char resolution[32] = "";
  if (Value(profilePage, "resolution=", resolution, sizeof(resolution))) {
    const char* x = strchr(resolution, 'x');
    if (resolution[0] >= '0' && resolution[0] <= '9') {
      m_ZyloFileHeaderExt.width = static_cast<WORD>(atoi(resolution));
    }
    if (x != nullptr && x[1] >= '0' && x[1] <= '9') m_ZyloFileHeaderExt.height = static_cast<WORD>(atoi(x + 1));
  }
  const long buffer = static_cast<long>(EstimateVideoBufferSize());
  const int profile = ProfileNumber();
  BOOL started = FALSE;
  if (m_CompressType == COMPRESS_MJPEG) {
    started = m_MjpegReceiver.Connect(m_ModelIndex, profile, m_HostIP, m_Base64Auth, m_Port, m_Channel, buffer,
                                      DataCallback, this);
  } else if (m_CompressType == COMPRESS_MPEG4) {
    if (!newer) {
      m_bIFrameNoHeaderB6 = TRUE;
      if (Orvel2IsApproModels(model)) {
        m_Mpeg4Receiver.SetApproModel(TRUE);
        m_bIFrameNoHeaderB0 = TRUE;
      }
      if (strcmp(model, "TV-201-1") == 0) {
        char page[2048] = "";
        if (!Read("/config/video.cgi?profileid=1", page, sizeof(page), CamTiming().longRecvMs)) return FALSE;
        int rate = 0;
        if (Orvel2GetOptionsAsInt2(page, "framerate=", rate) && rate == 1) m_Mpeg4Receiver.SetLongRecvTime(TRUE);
      }
    } else {
      m_Mpeg4Receiver.SetSuperModel(TRUE);
    }
    if (Orvel2IsApproModels(model) || newer) m_Mpeg4Receiver.SetParsingACSHeader(TRUE);
    started = m_Mpeg4Receiver.Connect(m_ModelIndex, profile, m_HostIP, m_Base64Auth, m_Port, m_Channel, buffer,
                                      DataCallback, this);
  } else {
    if (Orvel2NameIn(model, kApproH264Models)) {
      m_H264Receiver.SetApproModel2(TRUE);
    } else if (newer) {
      m_H264Receiver.SetSuperModel(TRUE);
    }
    started = m_H264Receiver.Connect(m_ModelIndex, profile, m_HostIP, m_Base64Auth, m_Port, m_Channel, buffer,
                                     DataCallback, this);
  }
  if (!started) return FALSE;
  bool carried = false;
  for (DWORD codec : kHttpAudioCodecs) carried = carried || codec == m_dwAudioCodec;
  if (m_bAudioEnable && carried) {
    if (strcmp(model, "TC-121") == 0) m_AudioReceiver.SetPacketEndianReverse(TRUE);
    m_AudioReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, kAudioBufferSize, DataCallback,
                            this);
  }
  return TRUE;
}

void COrvel2IPCam::StartSignals() {
  if (Orvel2NameIn(Model(), kEventStreamModels)) {
    m_IOHandler2.SetMotionStatusCallBack(MotionCallback, GetID());
    m_IOHandler2.RegisterIOStatusCallBack(IOStatusCallback, this);
    m_IOHandler2.SetAddress(m_HostIP);
    m_IOHandler2.SetPort(static_cast<DWORD>(m_Port));
    m_IOHandler2.SetBase64Auth(m_Base64Auth);
    m_IOHandler2.Create(m_iDINum, m_iDONum);
    return;
  }
  if (Orvel2IsNewSupportModel(Model())) m_MDReceiver.RegisterVivoMDReceiver();
  m_MDReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, MotionCallback, GetID());
  if (m_iDINum > 0 || m_iDONum > 0) {
    AimIOPoller(m_IOHandler, IOStatusCallback);
    m_IOHandler.Create(m_iDINum, m_iDONum);
  }
}

void COrvel2IPCam::StopSignals() {
  m_IOHandler2.Release();
  m_IOHandler.Release();
  m_MDReceiver.Disconnect();
}

void COrvel2IPCam::StopStreams() {
  m_AudioReceiver.Disconnect();
  StopSignals();
  m_MjpegReceiver.Disconnect();
  m_Mpeg4Receiver.Disconnect();
  m_H264Receiver.Disconnect();
  m_rtspClient.Stop();
}

BOOL COrvel2IPCam::GetVideoPacketType(PacketType*, DWORD) { return FALSE; }

BOOL COrvel2IPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  *type = kPACKET_TYPE_NONE;
  if (m_ModelIndex < 0 || m_ModelIndex >= kOrvel2ModelCount) {
    QV_ASSERT_FAILF("Orvel2 model index %d", m_ModelIndex);
    return FALSE;
  }
  switch (m_CompressType) {
    case COMPRESS_MJPEG: *type = kPACKET_TYPE_I; break;
    case COMPRESS_MPEG4:
      if (!Orvel2IsNewSupportModel(Model())) {
        const bool code = frame != nullptr && length >= 4 && frame[0] == 0 && frame[1] == 0 && frame[2] == 1;
        const bool header = code && (frame[3] == 0xB0 || frame[3] == 0xB3);
        const bool iVop = code && frame[3] == 0xB6 && length >= 5 && (frame[4] & 0xC0) == 0 &&
                          (m_bIFrameNoHeaderB6 || m_bIFrameNoHeaderB0);
        *type = header || iVop ? kPACKET_TYPE_I : kPACKET_TYPE_P;
      } else {
        *type = static_cast<PacketType>(GetMpeg4FrameType(frame, length));
      }
      break;
    case COMPRESS_H264: *type = static_cast<PacketType>(H264FrameType(frame, length)); break;
    default: break;
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL COrvel2IPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  const char* model = Model();
  static const char* const kG726Models[] = {"TC-121", "TC-143", "TC-144", "TV-202-1", nullptr};
  if (Orvel2NameIn(model, kG726Models)) {
    *type = kPACKET_TYPE_AG726_32;
  } else if (strcmp(model, "TV-201-1") == 0) {
    *type = kPACKET_TYPE_AG726_32_L;
  } else if (m_ModelIndex < 0 || m_ModelIndex >= kOrvel2ModelCount) {
    QV_ASSERT_FAILF("Orvel2 model index %d", m_ModelIndex);
  } else if (m_dwAudioCodec == qvACodecG726_32) {
    *type = kPACKET_TYPE_AG726_32;
  } else if (m_dwAudioCodec == qvACodecPCM) {
    *type = kPACKET_TYPE_A8KPCM;
  } else if (m_dwAudioCodec == qvACodecG711) {
    *type = kPACKET_TYPE_AG711;
  } else if (m_dwAudioCodec == qvACodecADPCM) {
    *type = kPACKET_TYPE_ADPCM_HUNT;
  } else if (m_dwAudioCodec == qvACodecAAC) {
    struct Rate {
      DWORD hz;
      PacketType type;
    };
    static const Rate kAac[] = {{8000, kPACKET_TYPE_AAAC_8K_2CH},
                                {16000, kPACKET_TYPE_AAAC},
                                {32000, kPACKET_TYPE_AAAC_32K_2CH},
                                {44100, kPACKET_TYPE_AAAC_44100_2CH}};
    for (const Rate& r : kAac) {
      if (m_iAudioChannel == 2 && r.hz == m_dwAudioSampleRate) *type = r.type;
    }
    if (*type == kPACKET_TYPE_NONE) {
      QV_ASSERT_FAILF("Orvel2 AAC of %d channels at %lu Hz", m_iAudioChannel,
                      static_cast<unsigned long>(m_dwAudioSampleRate));
    }
  } else if (m_dwAudioCodec == qvACodecGAMR) {
    static const DWORD kAmr[] = {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};
    for (int i = 0; i < 8; ++i) {
      if (kAmr[i] == m_dwAudioBitrate) *type = static_cast<PacketType>(kPACKET_TYPE_GAMR_4750 + i);
    }
    if (*type == kPACKET_TYPE_NONE) {
      QV_ASSERT_FAILF("Orvel2 AMR at %lu bit/s", static_cast<unsigned long>(m_dwAudioBitrate));
    }
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL COrvel2IPCam::GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  return Orvel2GetSubStreamParam(param, sub);
}

BOOL COrvel2IPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE kind) {
  const char* model = Model();
  if (!Orvel2IsSupportDualStreamModel(model)) return FALSE;
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("Orvel2 sub-stream kind %d", kind);
    return FALSE;
  }
  if (m_HostIP[0] == '\0') return FALSE;
  if (GetDualStreamingConnectStatus(kind) != qvCamDisconnect) return TRUE;
  const int profile = strcmp(model, "TC-125") == 0 || strcmp(model, "TC-128") == 0 ? 3 : 2;
  char page[4096] = "";
  std::string size = Orvel2IsVivoModels(model) ? "384x216" : "320x240";
  std::string rate = "1";
  if (Read("/config/stream_info.cgi", page, sizeof(page), CamTiming().longRecvMs)) {
    char list[1024] = "";
    if (Value(page, "resolutions=", list, sizeof(list))) {
      std::vector<std::string> sizes;
      for (char* p = strtok(list, ","); p != nullptr; p = strtok(nullptr, ",")) sizes.push_back(p);
      // The second-smallest size, whichever way the camera orders its list.
      if (sizes.size() > 2) size = HeightOf(sizes[0]) < HeightOf(sizes[1]) ? sizes[1] : sizes[sizes.size() - 2];
    }
    char rates[256] = "";
    Value(page, "framerates=", rates, sizeof(rates));
    rate = strchr(rates, '4') ? "4" : strchr(rates, '5') ? "5" : strchr(rates, '3') ? "3" : "1";
  }
  QvString order;
  order.Format("/config/video.cgi?profileid=%d&codec=MJPEG&resolution=%s&framerate=%s&quality=3", profile,
               CamPercentEncode(size.c_str()).c_str(), rate.c_str());
  Send(order.c_str(), CamTiming().recvMs);
  CamSleepMs(CamTiming().encoderSettleMs);
  // One MJPEG stream feeds both sub-stream kinds.
  SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamConnecting);
  SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamConnecting);
  m_cif_MjpegReceiver.RegisterSubStreamMinDataCallBack(QCIFDataCallback);
  return m_cif_MjpegReceiver.Connect(m_ModelIndex, profile, m_HostIP, m_Base64Auth, m_Port, m_Channel,
                                     static_cast<long>(EstimateVideoBufferSize()), CIFDataCallback, this);
}

BOOL COrvel2IPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) return FALSE;
  if (GetDualStreamingConnectStatus(kind) == qvCamDisconnect) return TRUE;
  if (m_cif_MjpegReceiver.ThreadExists()) {
    m_cif_MjpegReceiver.RegisterSubStreamMinDataCallBack(nullptr);
    m_cif_MjpegReceiver.Disconnect();
  }
  SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamDisconnect);
  SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamDisconnect);
  return TRUE;
}

// ---- Text readers ------------------------------------------------------------------

BOOL Orvel2GetOptionsAsString3(const char* text, const char* key, char* out, int outSize) {
  return CamKvLine(text, key, out, outSize, true);
}

namespace {
BOOL IntAfter(const char* text, const char* key, int& value, bool keyHasEquals) {
  char digits[32] = "";
  if (!CamKvLine(text, key, digits, sizeof(digits), keyHasEquals)) return FALSE;
  digits[strcspn(digits, " ;")] = '\0';
  char* end = nullptr;
  const long v = strtol(digits, &end, 10);
  if (end == digits) return FALSE;
  value = static_cast<int>(v);
  return TRUE;
}
}  // namespace

BOOL Orvel2GetOptionsAsInt2(const char* text, const char* key, int& value) { return IntAfter(text, key, value, true); }
BOOL Orvel2GetOptionsAsInt(const char* text, const char* key, int& value) { return IntAfter(text, key, value, false); }

BOOL Orvel2GetSampleRateFromSDP(const char* sdp, DWORD& rate) { return CamSdpAacSampleRate(sdp, rate); }
