#include "IPCamNAS/ACTi/ACTiIPCam.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "IPCamNAS/ACTi/ACTiDevice.h"
#include "IPCamNAS/CamKit/CamModelTable.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"

namespace {

constexpr DWORD kBaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};
constexpr int kBaudRateCount = sizeof(kBaudRates) / sizeof(kBaudRates[0]);
constexpr DWORD kMegapixelBuffer = 0x280000;
enum { kRegister = 0, kControl = 1, kVideo = 2, kMulticast = 3 };

bool NameIs(const char* name, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (strcmp(name, n) == 0) return true;
  }
  return false;
}

bool NameIsNoCase(const char* name, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (strcasecmp(name, n) == 0) return true;
  }
  return false;
}

// The last entry of a capability list holding fragment; "" when none.
QvString LastWith(const char* list, const char* fragment) {
  QvString found;
  const char* p = list;
  while (*p != '\0') {
    const size_t length = strcspn(p, ",");
    const std::string entry(p, length);
    if (!entry.empty() && entry.find(fragment) != std::string::npos) found = entry.c_str();
    p += length;
    if (*p == ',') ++p;
  }
  return found;
}

QvString FirstEntry(const char* list) {
  const char* p = list;
  while (*p == ',') ++p;
  return QvString(std::string(p, strcspn(p, ",")).c_str());
}

}  // namespace

CACTiIPCam::CACTiIPCam()
    : m_ControlPort(6001),
      m_hPTZ(nullptr),
      m_PTZConnectionStatus(ACTi_PTZ_Idle),
      m_TheTokenHolder(0),
      m_bHasMotion(FALSE),
      m_fpsNUM(0),
      m_dwAudioCodec(0),
      m_bFormatChanged(FALSE),
      m_iPanSpeed(4),
      m_iTiltSpeed(4),
      m_Protocol(LITE_PROTOCOL_UDP),
      m_RTSPPort(7070),
      m_Ports{0, 0, 0, 0},
      m_MainRtspPort(0),
      m_iSendMinFrame(0),
      m_bSubStreamRunning(false) {
  strcpy(m_DefaultVideoFormat, "mpeg4");
  strcpy(m_dayNightMode, "none");
  memset(m_BaudrateList, 0, sizeof(m_BaudrateList));
  for (int i = 0; i < kBaudRateCount; ++i) m_BaudrateList[i] = kBaudRates[i];
  m_BaudRate = static_cast<int>(m_BaudrateList[0]);
  memset(&m_ptzParam, 0, sizeof(m_ptzParam));
  memset(m_PresetName, 0, sizeof(m_PresetName));
  m_bAudioPacketReady = TRUE;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
  m_Port = 80;
  m_isFirstI = FALSE;
}

CACTiIPCam::~CACTiIPCam() {
  StopStreams();
  m_rtspClient2.Stop();
}

int CACTiIPCam::GetModelIndex(const char* modelName) {
  if (modelName == nullptr || !IsSafeString(modelName, 32, nullptr)) return -1;
  for (int i = 0; i < sm_ACTiModelCount; ++i) {
    if (strcmp(sm_ACTiModelParam[i].Name, modelName) == 0) return i;
  }
  return -1;
}

int CACTiIPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CACTiIPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

void CACTiIPCam::RegisterMDStatusCallBack(fnMotionCallback fn, long id) {
  m_MotionFunc = fn;
  m_ID = id;
}

bool CACTiIPCam::StreamMotion() const {
  const LITE_MODEL_PARAM* row = Row();
  if (row == nullptr) return false;
  if (NameIs(row->Name, {"ACM5811", "ACM7511"})) return true;
  return NameIs(row->Name, {"TCM1231", "AMU9401", "TCM5001", "TCM4201", "TCM7011", "TCM3011", "TCM3411", "TCM1511",
                            "TCM3001", "TCD2100", "TCM7811"}) &&
         (m_CompressType == COMPRESS_H264 || m_CompressType == COMPRESS_MPEG4);
}

void CACTiIPCam::StopStreams() {
  m_IOHandler.Release();
  m_MDReceiver.Disconnect();
  m_rtspClient.Stop();
  m_TcpReceiver.StopStreaming();
  m_TcpReceiver.Disconnect();
  CQvAutoLock lock(&m_csPTZ);
  if (m_hPTZ != nullptr) {
    PTZCloseInterface(m_hPTZ);
    m_hPTZ = nullptr;
  }
}

void CACTiIPCam::SetupDualStream(CACTiDevice& dev) {
  dev.Send(dev.ChannelPath("/cgi-bin/encoder", "&VIDEO_STREAM=DUAL"));
  CamSleepMs(CamTiming().secondStreamSetupMs);
  QvString resolution;
  QvString rate;
  if (dev.Read(dev.ChannelPath("/cgi-bin/system", "&VIDEO_RESOLUTION_CAP&VIDEO_FPS_CAP"))) {
    char caps[1024];
    if (ACTiGetOptionsAsString(dev.Reply(), "VIDEO_RESOLUTION_CAP", caps, sizeof(caps))) {
      for (const char* fragment : {"N4", "N3", "N2"}) {
        resolution = LastWith(caps, fragment);
        if (!resolution.empty()) break;
      }
      if (resolution.empty()) resolution = FirstEntry(caps);
    }
    if (ACTiGetOptionsAsString(dev.Reply(), "VIDEO_FPS_CAP", caps, sizeof(caps))) {
      rate = strstr(caps, ",6,") ? "6" : strstr(caps, ",5,") ? "5" : strstr(caps, ",4,") ? "4" : "3";
    }
  }
  if (!dev.Read(dev.Path("/cgi-bin/update", "&CHANNEL=1&CONFIG_GET"))) return;
  const char* r = dev.Reply();
  QvString tail;
  if (strstr(r, "NIGHT_MEDIA2_BITRATE") && strstr(r, "NIGHT_MEDIA2_MAX_BITRATE") && strstr(r, "NIGHT_MEDIA2_FPS_NUM")) {
    tail.Format(
        "&CHANNEL=2&VIDEO_ENCODER=MJPEG&VIDEO_FPS_NUM=%s&NIGHT_FPS_NUM=%s&VIDEO_FPS_RATIO=25&VIDEO_RESOLUTION=%s"
        "&VIDEO_MJPEG_QUALITY=80&NIGHT_MJPEG_QUALITY=60",
        rate.c_str(), rate.c_str(), resolution.c_str());
  } else {
    tail.Format(
        "&CHANNEL=2&VIDEO_ENCODER=MJPEG&VIDEO_FPS_NUM=%s&VIDEO_FPS_RATIO=25&VIDEO_RESOLUTION=%s"
        "&VIDEO_MJPEG_QUALITY=60",
        rate.c_str(), resolution.c_str());
  }
  // The camera's own capability texts go back into the request line.
  if (strpbrk(tail.c_str(), " \r\n#") == nullptr) dev.Send(dev.Path("/cgi-bin/encoder", tail.c_str()));
}

void CACTiIPCam::ReadPorts(CACTiDevice& dev, const LITE_MODEL_PARAM& row, int ports[4]) {
  const int line = ACTiGetModelProductLine(row.Name);
  const int ch = static_cast<int>(m_Channel);
  bool read = line == PL_Acti_EPL || line == PL_Acti_TCM ? dev.Read(dev.ChannelPath("/cgi-bin/system", "&PORT"))
                                                         : dev.Read(dev.ChannelPath("/cgi-bin/update", "&CONFIG_GET"));
  bool lastFound = false;
  if (read) {
    ACTiGetOptionsAsInt_byChannel(dev.Reply(), "PORT_CONTROL", ch, ports[kControl]);
    ACTiGetOptionsAsInt_byChannel(dev.Reply(), "PORT_VIDEO", ch, ports[kVideo]);
    lastFound = ACTiGetOptionsAsInt_byChannel(dev.Reply(), "PORT_MULTICAST", ch, ports[kMulticast]) != FALSE;
    if (strcmp(row.Name, "TCM4201") == 0) {
      // Its result is not looked at: the keys are then looked up in what the
      // port read left.
      dev.Read(dev.ChannelPath("/cgi-bin/update", "&CONFIG_GET"));
      lastFound =
          ACTiGetOptionsAsString(dev.Reply(), "MEDIA_DAYNIGHT_MODE", m_dayNightMode, sizeof(m_dayNightMode)) != FALSE;
      int day = 0;
      int night = 0;
      ACTiGetOptionsAsInt(dev.Reply(), "MEDIA1_FPS_NUM", day);
      ACTiGetOptionsAsInt(dev.Reply(), "NIGHT_MEDIA1_FPS_NUM", night);
      if (strcmp(m_dayNightMode, "DAY") == 0) {
        m_fpsNUM = day;
      } else if (strcmp(m_dayNightMode, "NIGHT") == 0) {
        m_fpsNUM = night;
      } else {
        char reply[256] = "";
        char state[12] = "";
        if (dev.ReadInto(dev.Path("/cgi-bin/cmd/encoder", "&DAY_NIGHT_STATE"), reply, sizeof(reply))) {
          lastFound = ACTiGetOptionsAsString(reply, "DAY_NIGHT_STATE", state, sizeof(state)) != FALSE;
          if (strcmp(state, "DAY") == 0 || strcmp(state, "NIGHT") == 0) {
            m_fpsNUM = strcmp(state, "DAY") == 0 ? day : night;
            snprintf(m_dayNightMode, sizeof(m_dayNightMode), "%s", state);
          }
        }
      }
    }
  }
  if (!read || !lastFound) {
    if (dev.Read(dev.Path("/cgi-bin/update", "&CONFIG_GET"))) {
      ACTiGetOptionsAsInt(dev.Reply(), "PORT_REGISTER", ports[kRegister]);
      ACTiGetOptionsAsInt(dev.Reply(), "PORT_CONTROL", ports[kControl]);
      ACTiGetOptionsAsInt(dev.Reply(), "PORT_VIDEO", ports[kVideo]);
      ACTiGetOptionsAsInt(dev.Reply(), "PORT_MULTICAST", ports[kMulticast]);
    }
  }
  m_ControlPort = ports[kControl];
}

void CACTiIPCam::SetupPtz(CACTiDevice& dev, const LITE_CONNECT_PARAM& param, const LITE_MODEL_PARAM& row) {
  if (row.PTZCaps == 0) return;
  PTZInfo info;
  memset(&info, 0, sizeof(info));
  info.dwAddrID = 1;
  info.dwMode = SerialPort;
  snprintf(info.caServerIP, sizeof(info.caServerIP), "%.31s", m_HostIP);
  info.dwPort = static_cast<DWORD>(m_Port);
  snprintf(info.caAccount, sizeof(info.caAccount), "%.15s", m_UserName);
  snprintf(info.caPassword, sizeof(info.caPassword), "%.15s", m_Password);
  ACTi_PTZ_PARAM_INI flags;
  memset(&flags, 0, sizeof(flags));
  flags.PTZTypeInIni = flags.BaudRateInIni = flags.AddressIni = TRUE;
  if (!ACTiLoadPTZParamFromIni(&param, &m_ptzParam, &flags)) {
    int type = -1;
    if (strcasecmp(row.Name, "ACM8511") == 0) {
      type = PTZ_PROTOCOL_ACTI_8511_VISCA;
    } else if (strcasecmp(row.Name, "ACM8211") == 0 || strcasecmp(row.Name, "ACM8201") == 0) {
      type = PTZ_PROTOCOL_ACTI_8211_VISCA;
    }
    if (type >= 0) {
      m_ptzParam.PTZTypeIndex = type;
      m_ptzParam.BaudRateIndex = 0;
      m_ptzParam.Address = 1;
      ACTiSavePTZParamInIni(&param, &m_ptzParam, &flags);
    }
  }
  info.dwAddrID = m_ptzParam.Address;
  int baud = m_ptzParam.BaudRateIndex;
  if (baud < 0 || baud >= kBaudRateCount) {
    QV_ASSERT_FAILF("ACTi baud rate index %d", baud);
    baud = 0;
  }
  m_BaudRate = static_cast<int>(m_BaudrateList[baud]);
  if (PTZGetProtocolFileActi(m_ptzParam.PTZTypeIndex, info.caFilename)) {
    info.dwMode = SerialPort;
    CQvAutoLock lock(&m_csPTZ);
    m_hPTZ = PTZOpenInterfaceWithFile(&info);
  }
  QvString tail;
  tail.Format("&SERIAL_SETTING=8N1,%d", m_BaudRate);
  dev.Read(dev.ChannelPath("/cgi-bin/mpeg4", tail.c_str()));
}

BOOL CACTiIPCam::StartMainStream(CACTiDevice& dev, const LITE_MODEL_PARAM& row, const int ports[4], int rtspPort) {
  const bool streamMotion = StreamMotion();
  if (m_Protocol == LITE_PROTOCOL_TCP) {
    MEDIA_CONNECTION_CONFIG config;
    memset(&config, 0, sizeof(config));
    config.ContactType = 1;
    config.ChannelNumber = 1;
    config.TCPVideoStreamID = static_cast<unsigned char>(m_Channel - 1);
    snprintf(config.UniCastIP, sizeof(config.UniCastIP), "%s", m_HostIP);
    snprintf(config.MultiCastIP, sizeof(config.MultiCastIP), "%s", m_HostIP);
    snprintf(config.UserID, sizeof(config.UserID), "%s", m_UserName);
    snprintf(config.Password, sizeof(config.Password), "%s", m_Password);
    config.StreamingPort = static_cast<unsigned long>(ports[kVideo]);
    config.ControlPort = static_cast<unsigned long>(ports[kControl]);
    config.MultiCastPort = static_cast<unsigned long>(ports[kMulticast]);
    config.HTTPPort = 80;
    config.ConnectTimeOut = 5;
    if (streamMotion) RegisterMDStatusCallBack(MotionCallback, GetID());
    m_TcpReceiver.SetMediaConfig(&config);
    m_TcpReceiver.RegisterVideoDataCallBack(FnWrap_DataCallback, this);
    return m_TcpReceiver.Connect() && m_TcpReceiver.StartStreaming();
  }
  if (m_Protocol != LITE_PROTOCOL_UDP) return TRUE;
  QvString url;
  // The account goes by the client's authentication, never inside the URL.
  url.Format("rtsp://%s:%d/track1", m_HostIP, rtspPort);
  if (row.IsMegaPixel || ACTiIsMegapixel(row.Name, m_ModelIndex)) {
    m_rtspClient.SetNullSinkVideoBufferSize(kMegapixelBuffer);
    m_rtspClient.setSocketBuffer(static_cast<int>(kMegapixelBuffer));
  }
  m_rtspClient.setDesiredTrack("track1");
  m_rtspClient.setUrl(url.c_str());
  m_rtspClient.setUserName(m_UserName);
  m_rtspClient.setPassword(m_Password);
  m_rtspClient.setStreamUseTCP(FALSE);
  m_rtspClient.setVideoOnly(m_dwAudioCodec != qvACodecAAC ? TRUE : FALSE);
  if (strcasecmp(row.Name, "ACD2000Q") == 0) {
    QvString track;
    track.Format("track%ld", m_Channel);
    m_rtspClient.setDesiredTrack(track.c_str());
  }
  const BOOL noHeader = NameIsNoCase(row.Name, {"TCM5611", "TCM1231"}) ? TRUE : FALSE;
  m_rtspClient.setNotAppendSPSPPSinH264NullSink(noHeader);
  m_bH264IFrameNoHeader = noHeader;
  m_rtspClient.SetCallbackFunction(FnWrap_DataCallbackforUDP, this);
  if (streamMotion) {
    dev.Send(dev.Path("/cgi-bin/system", "&RTP_B2=2"));
    RegisterMDStatusCallBack(MotionCallback, GetID());
  }
  return m_rtspClient.Start();
}

bool CACTiIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return Row() != nullptr;
}

// Audio and the RTSP port; only a missing system page or a port below 1
// fails the connect.
bool CACTiIPCam::ReadSystem(CACTiDevice& dev) {
  if (!dev.Read(dev.Path("/cgi-bin/system", "&SYSTEM_PROPERTY"), CamTiming().longRecvMs)) return false;
  char audio[64] = "";
  if (ACTiGetOptionsAsString(dev.Reply(), "AUDIO_TYPE", audio, sizeof(audio))) {
    m_dwAudioCodec = strcmp(audio, "PCM") == 0 || strcmp(audio, "pcm") == 0 ? qvACodecAAC : 0;
  }
  if (dev.Read(dev.ChannelPath("/cgi-bin/system", "&V2_PORT_RTSP"))) {
    ACTiGetOptionsAsInt(dev.Reply(), "V2_PORT_RTSP", m_MainRtspPort);
    if (m_MainRtspPort < 1) return false;
    m_RTSPPort = m_MainRtspPort;
  }
  return true;
}

void CACTiIPCam::SetStreamingMethod(CACTiDevice& dev, const LITE_MODEL_PARAM& row) {
  const bool server = row.IsVideoServer == 1;
  int method = 0;
  if (!(server ? dev.Read(dev.ChannelPath("/cgi-bin/system", "&V2_STREAMING_METHOD"))
               : dev.Read(dev.Path("/cgi-bin/system", "&V2_STREAMING_METHOD"))) ||
      !ACTiGetOptionsAsInt(dev.Reply(), "V2_STREAMING_METHOD", method)) {
    method = 0;
  }
  const int wanted = m_Protocol == LITE_PROTOCOL_UDP ? 3 : m_Protocol == LITE_PROTOCOL_TCP ? 0 : method;
  if (method != wanted) {
    QvString tail;
    tail.Format("&V2_STREAMING_METHOD=%d", wanted);
    dev.Send(server ? dev.ChannelPath("/cgi-bin/system", tail.c_str()) : dev.Path("/cgi-bin/system", tail.c_str()));
  }
}

void CACTiIPCam::SetupEncoder(CACTiDevice& dev) {
  if (dev.Read(dev.ChannelPath("/cgi-bin/encoder", "&VIDEO_ENCODER"))) {
    char encoder[128];
    if (ACTiGetOptionsAsString_byChannel(dev.Reply(), "VIDEO_ENCODER", static_cast<int>(m_Channel), encoder)) {
      snprintf(m_DefaultVideoFormat, sizeof(m_DefaultVideoFormat), "%s", encoder);
    }
  }
  {
    QvString tail("&VIDEO_ENCODER=");
    tail += CamPercentEncode(m_DefaultVideoFormat);
    dev.Send(dev.ChannelPath("/cgi-bin/encoder", tail.c_str()));
  }
  m_PrevCompressType = m_CompressType;
  if (strcmp(m_DefaultVideoFormat, "h264") == 0 || strcmp(m_DefaultVideoFormat, "H264") == 0) {
    m_CompressType = COMPRESS_H264;
    ReadH264Resolution(dev);
  } else if (strcmp(m_DefaultVideoFormat, "mpeg4") == 0 || strcmp(m_DefaultVideoFormat, "MPEG4") == 0) {
    m_CompressType = COMPRESS_MPEG4;
  } else {
    m_CompressType = COMPRESS_MJPEG;
  }
  m_bCompressTypeChanged = TRUE;
}

void CACTiIPCam::ReadH264Resolution(CACTiDevice& dev) {
  char resolution[128] = "";
  if (!dev.Read(dev.ChannelPath("/cgi-bin/encoder", "&VIDEO_RESOLUTION")) ||
      !ACTiGetOptionsAsString(dev.Reply(), "VIDEO_RESOLUTION", resolution, sizeof(resolution)) ||
      resolution[0] == '\0') {
    return;
  }
  int width = 0;
  int height = 0;
  if (sscanf(resolution + 1, "%dx%d", &width, &height) == 2 && width > 0 && width <= 1920 && height > 0 &&
      height <= 1080) {
    m_ZyloFileHeaderExt.width = static_cast<WORD>(width);
    m_ZyloFileHeaderExt.height = static_cast<WORD>(height);
  } else {
    QV_ASSERT_FAILF("ACTi camera %ld: resolution %.32s", GetID(), resolution);
  }
}

CCamDriver::ConnectStep CACTiIPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  const LITE_MODEL_PARAM& row = *Row();
  m_Protocol = param.Protocol;
  m_MainRtspPort = m_Channel > 0 ? 7068 + 2 * static_cast<int>(m_Channel) : 0;
  for (int& port : m_Ports) port = 0;
  m_bFormatChanged = FALSE;
  CACTiDevice dev(m_HostIP, m_Port, m_UserName, m_Password, m_Channel);

  if (ACTiGetModelProductLine(param.ModelName) == PL_Acti_TCM) SetupDualStream(dev);
  ReadPorts(dev, row, m_Ports);
  if (!ReadSystem(dev)) return ConnectStep::kFailed;
  SetStreamingMethod(dev, row);
  SetupPtz(dev, param, row);
  SetupEncoder(dev);
  return ConnectStep::kNext;
}

// The firmware number of "Firmware Version" (its third part, "V1.02.03"),
// 0 when the page or the text does not give one.
int CACTiIPCam::ReadFirmware(CACTiDevice& dev) {
  char version[64] = "";
  if (!dev.Read(dev.Path("/cgi-bin/system", "&SYSTEM_INFO")) ||
      !ACTiGetOptionsAsString(dev.Reply(), "Firmware Version", version, sizeof(version))) {
    return 0;
  }
  char* parts[8];
  int count = 0;
  for (char* p = strtok(version, "-"); p != nullptr && count < 8; p = strtok(nullptr, "-")) parts[count++] = p;
  int a = 0;
  int b = 0;
  int c = 0;
  if (count < 4 || sscanf(parts[2], "V%d.%02d.%02d", &a, &b, &c) != 3) return 0;
  const long number = a * 10000L + b * 100L + c;
  return number >= 0 && number <= 99999 ? static_cast<int>(number) : 0;
}

CCamDriver::ConnectStep CACTiIPCam::StartReceivers(const LITE_CONNECT_PARAM&) {
  const LITE_MODEL_PARAM& row = *Row();
  CACTiDevice dev(m_HostIP, m_Port, m_UserName, m_Password, m_Channel);
  if (!StartMainStream(dev, row, m_Ports, m_MainRtspPort)) return ConnectStep::kFailed;

  if (!StreamMotion()) {
    m_MDReceiver.Connect(m_ModelIndex, m_HostIP, m_UserName, m_Password, m_ControlPort, m_Channel, MotionCallback,
                         GetID());
  }
  const int firmware = ReadFirmware(dev);
  if (GetDINum() > 0 || GetDONum() >= 1) {
    AimIOPoller(m_IOHandler, IOStatusCallback);
    m_IOHandler.SetWorkaround(strcasecmp(row.Name, "ACD2000Q") == 0 && firmware == 30204 ? TRUE : FALSE);
    m_IOHandler.SetChannelIdx(static_cast<int>(m_Channel));
    m_IOHandler.Create(GetDINum(), GetDONum());
  }
  return ConnectStep::kNext;
}

BOOL CACTiIPCam::GetVideoPacketType(PacketType* type, DWORD startCode) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("ACTi model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  if (m_CompressType == COMPRESS_MJPEG) {
    *type = kPACKET_TYPE_I;
  } else if (m_CompressType == COMPRESS_MPEG4) {
    *type = startCode == 0xB0010000 || startCode == 0xB3010000 ? kPACKET_TYPE_I : kPACKET_TYPE_P;
  } else {
    *type = kPACKET_TYPE_NONE;
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL CACTiIPCam::GetVideoPacketType(PacketType* type, const BYTE* data, int len) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("ACTi model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  if (m_CompressType == COMPRESS_H264) {
    *type = static_cast<PacketType>(H264FrameType(data, len < 512 ? len : 512));
  } else if (m_CompressType == COMPRESS_MJPEG) {
    *type = kPACKET_TYPE_I;
  } else {
    *type = kPACKET_TYPE_NONE;
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL CACTiIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("ACTi model index %d", m_ModelIndex);
    return *type != kPACKET_TYPE_NONE;
  }
  *type = m_Protocol == LITE_PROTOCOL_UDP ? kPACKET_TYPE_A8KPCM_REV : kPACKET_TYPE_A8KPCM;
  return TRUE;
}

BOOL CACTiIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  return ACTiGetSubStreamParam(param, sub);
}

BOOL CACTiIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) return FALSE;
  if (GetDualStreamingConnectStatus(kind) == qvCamConnected) return TRUE;
  // One client feeds both sub-streams.
  if (!m_bSubStreamRunning) {
    QvString url;
    url.Format("rtsp://%s:%d/track2", m_HostIP, m_RTSPPort);
    m_rtspClient2.setDesiredTrack("track2");
    m_rtspClient2.setVideoOnly(TRUE);
    m_rtspClient2.SetNullSinkVideoBufferSize(kMegapixelBuffer);
    m_rtspClient2.setSocketBuffer(static_cast<int>(kMegapixelBuffer));
    m_rtspClient2.setUrl(url.c_str());
    m_rtspClient2.setUserName(m_UserName);
    m_rtspClient2.setPassword(m_Password);
    m_rtspClient2.setStreamUseTCP(FALSE);
    const BOOL noHeader = Row() != nullptr && NameIsNoCase(Row()->Name, {"TCM5611", "TCM1231"}) ? TRUE : FALSE;
    // The frame path's flag was set by OnConnect for the same model; the
    // main stream reads it meanwhile, so it is not written again here.
    m_rtspClient2.setNotAppendSPSPPSinH264NullSink(noHeader);
    m_rtspClient2.SetCallbackFunction(DualStreamDataCallback, this);
    if (!m_rtspClient2.Start()) {
      m_rtspClient2.Stop();
      return FALSE;
    }
    m_bSubStreamRunning = true;
  }
  SetDualStreamingConnectStatus(kind, qvCamConnecting);
  return TRUE;
}

BOOL CACTiIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) return FALSE;
  if (GetDualStreamingConnectStatus(kind) == qvCamDisconnect) return TRUE;
  SetDualStreamingConnectStatus(kind, qvCamDisconnect);
  const DUAL_STREAM_TYPE other = kind == kDUAL_STREAM_CIF ? kDUAL_STREAM_QCIF : kDUAL_STREAM_CIF;
  // The shared client stops with the last sub-stream that uses it.
  if (GetDualStreamingConnectStatus(other) == qvCamDisconnect) {
    m_rtspClient2.Stop();
    m_bSubStreamRunning = false;
  }
  return TRUE;
}
