/*
 * Connects one Axis device: it learns the device's abilities from a parameter listing and starts
 * the receivers that fit. FindModel settles the model's table row, ReadCamera fills the members
 * for codec, port, PTZ and audio, and StartReceivers acts on them, so the steps depend on that
 * order. MPEG-4 and H.264 come through the RTSP client and MJPEG through a receiver of its own,
 * and the packet typing methods answer from the same codec members. The two smaller sub-streams
 * have separate receivers, which StopStreams leaves running.
 */
#include "IPCamNAS/Axis/AxisIPCam.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/Axis/AxisIPCamInfo.h"
#include "IPCamNAS/CamKit/CamPacketTyping.h"
#include "IPCamNAS/CamKit/CamRtsp.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HttpText.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"

namespace {

const char kList[] = "/axis-cgi/admin/param.cgi?action=list&group=";
constexpr long kDefaultRtspPort = 554;
constexpr DWORD kDefaultAacRate = 16000;
constexpr int kWideNullSinkBuffer = 550000;
constexpr long kAudioBuffer = 640;
// The audio device's ports: the first half inputs, the rest outputs.
constexpr int kAudioDevicePorts = 8;

// Compares whole names with their case, so a longer model name that merely begins with a listed
// one does not match.
bool NameIn(const char* name, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (strcmp(name, n) == 0) return true;
  }
  return false;
}

}  // namespace

CAxisIPCam::CAxisIPCam()
    : m_dwAudioCodec(0),
      m_bAudioEnable(FALSE),
      m_bUsingMjpegQVGA(FALSE),
      m_bUsingMjpegQQVGA(FALSE),
      m_dwAACSampleRate(kDefaultAacRate),
      m_Protocol(LITE_PROTOCOL_NONE) {
  strcpy(m_DefaultVideoFormat, "mjpeg");
  m_bAudioPacketReady = TRUE;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
}

// The sub-stream receivers are stopped here as well, because they call back with this object as
// their context and must end while its members still exist.
CAxisIPCam::~CAxisIPCam() {
  StopStreams();
  m_cif_MjpegReceiver.Disconnect();
  m_qcif_MjpegReceiver.Disconnect();
}

// Null while no model has been found. The connect steps after FindModel use the row unchecked; the
// methods that can be called at other times test it first.
const LITE_MODEL_PARAM* CAxisIPCam::Row() const { return kAxisModels.At(m_ModelIndex); }

int CAxisIPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CAxisIPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

BOOL CAxisIPCam::Send(const QvString& path) { return CamHttpSend(Camera(), path.c_str(), CamTiming().recvMs); }

void CAxisIPCam::StopStreams() {
  m_IOHandler.Release();
  m_MDReceiver.Disconnect();
  m_AudioReceiver.Disconnect();
  m_MjpegReceiver.Disconnect();
  m_rtspClient.Stop();
}

// The name is looked up only while no index is set; an index already held is kept, whatever name
// param carries.
bool CAxisIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return Row() != nullptr;
}

// Fetches everything a connect needs in one request; cam counts from 0. The audio device is asked
// for its external video in place of the layout and PTZ groups, and only the VideoSec request
// includes the image resolution.
bool CAxisIPCam::ReadListing(bool videosec, int cam, char* listing, int size) {
  QvString request;
  if (videosec) {
    request.Format(
        "%sLayout.DefaultVideoFormat,Properties.PTZ.PTZ,PTZ.CamPorts,AudioSource,Properties.Audio,Audio,"
        "Network.RTSP.Port,Image.I%d.Appearance.Resolution",
        kList, cam);
  } else if (m_bAudioDevice) {
    request.Format("%sExternalVideo,AudioSource,Properties.Audio,Audio,Network.RTSP.Port", kList);
  } else {
    request.Format(
        "%sLayout.DefaultVideoFormat,Properties.PTZ.PTZ,PTZ.CamPorts,AudioSource,Properties.Audio,Audio,"
        "Network.RTSP.Port",
        kList);
  }
  return CamHttpRead(Camera(), request.c_str(), listing, size, CamTiming().recvMs) != FALSE;
}

void CAxisIPCam::TakePtz(const char* listing) {
  char value[128] = "";
  if (!AxisGetOptionsAsString(listing, "Properties.PTZ.PTZ", value, sizeof(value)) || strcmp(value, "yes") != 0) {
    return;
  }
  const LITE_MODEL_PARAM* row = Row();
  // The result of the lookup is not checked: the preset -1 stands for a missing key. On a video
  // server, Cam2Port=1 therefore gives channel 2 its PTZ, while -1 or 0 leaves it without. Other
  // models ignore the port.
  int camPort = -1;
  AxisGetOptionsAsInt(listing, QvString().Format("PTZ.CamPorts.Cam%ldPort", m_Channel).c_str(), camPort);
  // A video server's channel has PTZ only with a port for its camera.
  DWORD caps = row->IsVideoServer && camPort < 1 ? 0 : 0x7F;
  if (caps != 0 && NameIn(row->Name, {"231D", "232D", "233D", "Q6032-E", "Q6034"})) caps |= qvPTZAreaZoom;
  m_dwPTZCaps = caps;
}

// Relies on ReadCamera having cleared the codec and the enable flag, since a camera without audio
// returns early and leaves both as they are.
void CAxisIPCam::TakeAudio(const char* listing, int cam) {
  char audio[8] = "no";
  char formats[64] = "";
  char encoding[16] = "";
  char enabled[8] = "";
  AxisGetOptionsAsString(listing, "Properties.Audio.Audio", audio, sizeof(audio));
  AxisGetOptionsAsString(listing, "Properties.Audio.Format", formats, sizeof(formats));
  const QvString encodingName = QvString().Format("AudioSource.A%d.AudioEncoding", cam);
  AxisGetOptionsAsString(listing, encodingName.c_str(), encoding, sizeof(encoding));
  AxisGetOptionsAsString(listing, QvString().Format("Audio.A%d.Enabled", cam).c_str(), enabled, sizeof(enabled));
  if (strcmp(audio, "yes") != 0) return;
  // G.711 wins when the camera offers both, so a format list of "g711,aac" selects G.711.
  if (strstr(formats, "g711") != nullptr) {
    m_dwAudioCodec = qvACodecG711;
  } else if (strstr(formats, "aac") != nullptr) {
    m_dwAudioCodec = qvACodecAAC;
  }
  m_bAudioEnable = strcmp(enabled, "yes") == 0;
  // The driver will label the sound as G.711, so a camera set to another encoding is switched
  // over. The answer is ignored and a failed update does not stop the connect.
  if (m_dwAudioCodec == qvACodecG711 && strcmp(encoding, "g711") != 0) {
    Send(QvString().Format("/axis-cgi/admin/param.cgi?action=update&%s=g711", encodingName.c_str()));
  }
}

// The audio device's external camera (its stream's address and account)
// and its ports' directions.
void CAxisIPCam::TakeExternalVideo(const char* listing, int cam) {
  char value[128] = "";
  if (AxisGetOptionsAsString(listing, QvString().Format("ExternalVideo.E%d.Enabled", cam).c_str(), value,
                             sizeof(value)) &&
      strcmp(value, "yes") == 0) {
    const QvString base = QvString().Format("ExternalVideo.E%d.", cam);
    AxisGetOptionsAsString(listing, (base + "ImagePath").c_str(), m_ExternalPath, sizeof(m_ExternalPath));
    AxisGetOptionsAsString(listing, (base + "UserName").c_str(), m_ExternalUser, sizeof(m_ExternalUser));
    AxisGetOptionsAsString(listing, (base + "Password").c_str(), m_ExternalPassword, sizeof(m_ExternalPassword));
    char format[8] = "";
    // Read into a local first, so that a missing VideoFormat keeps the format already chosen.
    if (AxisGetOptionsAsString(listing, (base + "VideoFormat").c_str(), format, sizeof(format))) {
      snprintf(m_DefaultVideoFormat, sizeof(m_DefaultVideoFormat), "%s", format);
    }
  }
  QvString directions("/axis-cgi/admin/param.cgi?action=update");
  // Sets ports 0 to 3 as inputs and 4 to 7 as outputs in a single update, whether or not an
  // external camera is enabled.
  for (int i = 0; i < kAudioDevicePorts; ++i) {
    directions += QvString().Format("&IOPort.I%d.Direction=%s", i, i < kAudioDevicePorts / 2 ? "input" : "output");
  }
  Send(directions);
}

CCamDriver::ConnectStep CAxisIPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  m_Protocol = param.Protocol;
  // Results of an earlier connect are cleared before the listing is read, because the Take methods
  // set their members only when the camera reports the feature.
  m_dwPTZCaps = 0;
  m_dwAudioCodec = 0;
  m_bAudioEnable = FALSE;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
  m_dwAACSampleRate = kDefaultAacRate;
  m_ExternalPath[0] = m_ExternalUser[0] = m_ExternalPassword[0] = '\0';
  // Parameter groups count from 0: channel 2 reads A1, I1 and E1, while channels 0 and 1 both read
  // index 0.
  const int cam = m_Channel > 0 ? static_cast<int>(m_Channel) - 1 : 0;
  const bool videosec = param.Brand == LITE_BRAND_VIDEOSEC;
  m_bAudioDevice = !videosec && strcmp(Row()->Name, "P8221") == 0;

  char listing[4096] = "";
  if (!ReadListing(videosec, cam, listing, sizeof(listing))) return ConnectStep::kFailed;

  char resolution[32] = "";
  if (videosec) {
    AxisGetOptionsAsString(listing, QvString().Format("Image.I%d.Appearance.Resolution", cam).c_str(), resolution,
                           sizeof(resolution));
  }
  // Only VideoSec cameras fill resolution; for others it stays empty and both flags become FALSE.
  m_bUsingMjpegQVGA = strcmp(resolution, "qvga") == 0;
  m_bUsingMjpegQQVGA = strcmp(resolution, "qqvga") == 0;

  AxisGetOptionsAsString(listing, "Layout.DefaultVideoFormat", m_DefaultVideoFormat, sizeof(m_DefaultVideoFormat));
  m_RtspPort = kDefaultRtspPort;
  // A port outside 1..65535 is treated like a missing one: 70000 gives 554.
  if (!AxisGetOptionsAsInt(listing, "Network.RTSP.Port", m_RtspPort) || m_RtspPort <= 0 || m_RtspPort > 65535) {
    m_RtspPort = kDefaultRtspPort;
  }
  TakePtz(listing);
  TakeAudio(listing, cam);
  // Has to run after the layout format is read and before the compression type is chosen, because
  // the external camera's format replaces the layout's.
  if (m_bAudioDevice) TakeExternalVideo(listing, cam);

  m_bIFrameNoHeaderB2 = TRUE;
  // Saved before the type is overwritten below.
  m_PrevCompressType = m_CompressType;
  // Any format other than these two names, an unknown one included, ends up as MJPEG.
  if (strcmp(m_DefaultVideoFormat, "mpeg4") == 0) {
    m_CompressType = COMPRESS_MPEG4;
  } else if (strcmp(m_DefaultVideoFormat, "h264") == 0) {
    m_CompressType = COMPRESS_H264;
  } else {
    m_CompressType = COMPRESS_MJPEG;
  }
  // Set on every successful read, even when the type is the same as before.
  m_bCompressTypeChanged = TRUE;
  if (videosec) m_bH264IFrameNoHeader = m_CompressType == COMPRESS_H264 ? TRUE : FALSE;
  return ConnectStep::kNext;
}

bool CAxisIPCam::StartRtsp() {
  // The rate comes from the stream description and is needed by GetAudioPacketType. If the
  // description cannot be fetched, 16000 is used.
  if (m_dwAudioCodec == qvACodecAAC) {
    char sdp[2048] = "";
    DWORD rate = kDefaultAacRate;
    if (CamHttpRead(Camera(), QvString().Format("/mpeg4/%ld/video.sdp", m_Channel).c_str(), sdp, sizeof(sdp),
                    CamTiming().recvMs)) {
      AxisGetSampleRateFromSDP(sdp, rate);
    }
    m_dwAACSampleRate = rate;
  }
  QvString url;
  if (m_bAudioDevice) {
    // The device's own text goes into the request line.
    if (!HttpTextIsClean(m_ExternalPath, strlen(m_ExternalPath)) || strchr(m_ExternalPath, ' ') != nullptr) {
      // A space would split the request line in the wrong place. Returning false here fails the
      // connect before the RTSP client is given the address or the account.
      QV_ASSERT_FAILF("Axis camera %ld: unusable external stream address", GetID());
      return false;
    }
    url = m_ExternalPath;
    m_rtspClient.setUserName(m_ExternalUser);
    m_rtspClient.setPassword(m_ExternalPassword);
  } else {
    if (m_CompressType == COMPRESS_H264) {
      url.Format("rtsp://%s:%d/axis-media/media.amp?videocodec=h264", m_HostIP, m_RtspPort);
    } else {
      url.Format("rtsp://%s:%d/mpeg4/%ld/media.amp", m_HostIP, m_RtspPort, m_Channel);
    }
    m_rtspClient.setUserName(m_UserName);
    m_rtspClient.setPassword(m_Password);
  }
  m_rtspClient.setUrl(url.c_str());
  // CamRtspTransport works with m_Port, which belongs to the device itself, whereas this stream
  // has the external camera's address. HTTP is therefore turned into streaming over TCP.
  if (m_bAudioDevice && m_Protocol == LITE_PROTOCOL_HTTP) {
    m_rtspClient.setStreamUseTCP(TRUE);
  } else {
    CamRtspTransport(m_rtspClient, m_Protocol, m_Port);
  }
  // AAC sound travels inside the RTSP session. G.711 has its own receiver, started in
  // StartReceivers, so the session then carries video alone.
  m_rtspClient.setVideoOnly(m_dwAudioCodec == qvACodecAAC ? FALSE : TRUE);
  // A model 1600 wide keeps the client's default buffer; one 1920 wide gets the larger one.
  if (Row()->MaxWidth > 1600) m_rtspClient.SetNullSinkVideoBufferSize(kWideNullSinkBuffer);
  m_rtspClient.SetCallbackFunction(DataCallback, this);
  CamRtspWatchMain(m_rtspClient, *this);
  return m_rtspClient.Start() != FALSE;
}

// Video goes first and is the only part that can fail the connect, so a failure returns before the
// audio, motion and I/O workers are started. The results of those three are not checked.
CCamDriver::ConnectStep CAxisIPCam::StartReceivers(const LITE_CONNECT_PARAM&) {
  if (m_CompressType == COMPRESS_MPEG4 || m_CompressType == COMPRESS_H264) {
    if (!StartRtsp()) return ConnectStep::kFailed;
  } else if (!m_MjpegReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel,
                                      static_cast<long>(EstimateVideoBufferSize()), DataCallback, this)) {
    return ConnectStep::kFailed;
  }

  if (m_bAudioEnable && m_dwAudioCodec == qvACodecG711) {
    m_AudioReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, kAudioBuffer, DataCallback, this);
  }
  if (!m_bAudioDevice) {
    m_MDReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, MotionCallback, GetID());
  }
  StartIOPoller(m_IOHandler, IOStatusCallback);
  return ConnectStep::kNext;
}

BOOL CAxisIPCam::GetVideoPacketType(PacketType* type, DWORD firstFourBytes) {
  if (type == nullptr) return FALSE;
  if (!Row()) {
    QV_ASSERT_FAILF("Axis model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  if (m_CompressType == COMPRESS_MJPEG) {
    *type = kPACKET_TYPE_I;
  } else if (m_CompressType == COMPRESS_MPEG4) {
    // The word holds the frame's first byte in its lowest bits: a frame starting 00 00 01 B6
    // arrives as 0xB6010000 and is unpacked into that byte order again.
    const BYTE start[4] = {static_cast<BYTE>(firstFourBytes), static_cast<BYTE>(firstFourBytes >> 8),
                           static_cast<BYTE>(firstFourBytes >> 16), static_cast<BYTE>(firstFourBytes >> 24)};
    *type = CamMpeg4FrameType(start, 4, CAM_MPEG4_HEADERS_OR_USER_DATA);
  } else {
    // H.264 is typed from its data.
    *type = kPACKET_TYPE_NONE;
  }
  return *type != kPACKET_TYPE_NONE;
}

// Answers for H.264 only; the other codecs are typed by the overload above. At most the first 512
// bytes are examined, so the cost does not grow with the frame.
BOOL CAxisIPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  if (!Row()) {
    QV_ASSERT_FAILF("Axis model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  *type = m_CompressType == COMPRESS_H264 ? static_cast<PacketType>(H264FrameType(frame, length < 512 ? length : 512))
                                          : kPACKET_TYPE_NONE;
  return *type != kPACKET_TYPE_NONE;
}

// For AAC the type also depends on the rate found by StartRtsp: 8000 selects the 8K type, and any
// other rate, such as the default 16000, the general one.
BOOL CAxisIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (!Row()) {
    QV_ASSERT_FAILF("Axis model index %d", m_ModelIndex);
    return FALSE;
  }
  if (m_dwAudioCodec == qvACodecG711) {
    *type = kPACKET_TYPE_AG711;
  } else if (m_dwAudioCodec == qvACodecAAC) {
    *type = m_dwAACSampleRate == 8000 ? kPACKET_TYPE_AAAC_8K_2CH : kPACKET_TYPE_AAAC;
  } else {
    *type = kPACKET_TYPE_NONE;
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL CAxisIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  return AxisGetSubStreamParam(param, sub);
}

// Asks the camera for its resolution names and copies the first candidate found among them, so the
// order of the two tables is the order of preference. A camera offering 352x240 and 320x240 gives
// 320x240 for the CIF kind. When nothing fits, out is left untouched.
BOOL CAxisIPCam::GetImageSize(DUAL_STREAM_TYPE kind, char* out, int outSize) {
  if (!IsSubStreamKind(kind) || out == nullptr || outSize < 1) return FALSE;
  // The query takes connect parameters, so they are rebuilt from the members; fields not set here
  // stay zero.
  LITE_CONNECT_PARAM param;
  memset(&param, 0, sizeof(param));
  snprintf(param.HostIP, sizeof(param.HostIP), "%s", m_HostIP);
  snprintf(param.UserName, sizeof(param.UserName), "%s", m_UserName);
  snprintf(param.Password, sizeof(param.Password), "%s", m_Password);
  if (Row()) snprintf(param.ModelName, sizeof(param.ModelName), "%s", Row()->Name);
  param.Port = m_Port;
  param.Channel = m_Channel;
  CAMERA_VIDEO_PARAM video;
  if (!AxisGetVideoParam(&param, &video)) return FALSE;
  static const char* const kQcif[] = {"160x120", "QCIF", "176x120", "176x144", "192x144"};
  static const char* const kCif[] = {"320x240", "CIF",     "352x240", "352x288",
                                     "320x180", "240x180", "240x135", "384x288"};
  const bool qcif = kind == kDUAL_STREAM_QCIF;
  const char* const* names = qcif ? kQcif : kCif;
  const size_t count = qcif ? sizeof(kQcif) / sizeof(kQcif[0]) : sizeof(kCif) / sizeof(kCif[0]);
  for (size_t i = 0; i < count; ++i) {
    if (strstr(video.ResolutionNameList.c_str(), names[i]) != nullptr) {
      snprintf(out, static_cast<size_t>(outSize), "%s", names[i]);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CAxisIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("Axis sub-stream kind %d", kind);
    return FALSE;
  }
  if (m_HostIP[0] == '\0') return FALSE;
  // A sub-stream that is connecting or connected already is left alone and reported as success.
  if (GetDualStreamingConnectStatus(kind) != qvCamDisconnect) return TRUE;
  const bool qcif = kind == kDUAL_STREAM_QCIF;
  CAxisMjpgReceiver& receiver = qcif ? m_qcif_MjpegReceiver : m_cif_MjpegReceiver;
  SetDualStreamingConnectStatus(kind, qvCamConnecting);
  char size[32] = "";
  // Falls back to the plain name when the list cannot be read or holds no candidate.
  if (!GetImageSize(kind, size, sizeof(size))) strcpy(size, qcif ? "QCIF" : "CIF");
  // The adjustment applies only when the camera's own picture setting matches the sub-stream's
  // plain name: qqvga with "QCIF" or qvga with "CIF". A numeric size such as 176x144 gives FALSE.
  receiver.SetNeedAdjustFPS(
      (m_bUsingMjpegQQVGA && strcmp(size, "QCIF") == 0) || (m_bUsingMjpegQVGA && strcmp(size, "CIF") == 0) ? TRUE
                                                                                                           : FALSE);
  // Each kind has its own callback, which keeps its pictures apart from the other's and from the
  // main stream's.
  return receiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel,
                          static_cast<long>(EstimateVideoBufferSize()), qcif ? QCIFDataCallback : CIFDataCallback, size,
                          this);
}

BOOL CAxisIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) return FALSE;
  if (GetDualStreamingConnectStatus(kind) == qvCamDisconnect) return TRUE;
  (kind == kDUAL_STREAM_QCIF ? m_qcif_MjpegReceiver : m_cif_MjpegReceiver).Disconnect();
  // Set after the receiver has been told to stop, because OnDualStreamingConnect takes this status
  // as leave to start the receiver again.
  SetDualStreamingConnectStatus(kind, qvCamDisconnect);
  return TRUE;
}

BOOL AxisGetOptionsAsInt1(const char* text, const char* key, int& value) {
  return AxisGetOptionsAsInt(text, key, value);
}

// StartRtsp ignores the result and relies on rate keeping its preset value when no rate is found.
BOOL AxisGetSampleRateFromSDP(const char* sdp, DWORD& rate) { return CamSdpAacSampleRate(sdp, rate); }

BOOL AxisParsePresetPos(const char* presetPos, char* name, int nameSize, char* type, int typeSize, int& number) {
  return CamParsePresetPos(presetPos, name, nameSize, type, typeSize, number);
}
