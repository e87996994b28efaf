/*
 * Connects a Sanyo camera in steps that hand their results on through the m_Connect members: the
 * cookie is fetched first, then published as the session, then the encoder settings choose between
 * RTSP and HTTP push, and last the receivers start. Operations from other threads do not touch
 * those members; they copy the session under m_csSession and send with the copy. The sub-streams
 * have a life of their own, with one source feeding both sizes.
 */
#include "IPCamNAS/CamKit/CamRtsp.h"
#include "IPCamNAS/Sanyo/SanyoIPCam.h"

#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"
#include "core/IPCamInfo.h"

namespace {

constexpr DWORD kRtspBuffer = 3145728;
// Has to be at least the 2970 bytes of one audio block, or the audio receiver refuses to connect.
constexpr long kAudioBuffer = 3072;
constexpr DWORD kRtspStartPauseMs = 500;

// These series set up the sub-stream with the stream_set form of codec_stream.cgi. Of HD_1 to HD_4
// that leaves HD_2, which takes the jpeg_resol form.
bool NumberedStreams(SANYO_SERIES s) { return s == Series_HD_1 || s == Series_HD_3 || s == Series_HD_4; }

}  // namespace

// The initialisers are matched by position, so their order has to follow the fields of
// IPCamInfoItem, and the nullptr entries have to keep their places.
const IPCamInfoItem kSanyoInfoRow = {
    TRUE,
    LITE_MANUFACTORER_SANYO,
    SanyoAutoDetectModule,
    SanyoGetVideoParam,
    SanyoSetVideoParam,
    SanyoCheckManufacturer,
    SanyoGetModelParam,
    SanyoGetIOInfo,
    SanyoIsSupportMD,
    SanyoSupportedProtocols,
    SanyoGetDefaultProtocol,
    SanyoIsProtocolEnabled,
    SanyoGetWebInterfaceUrl,
    SanyoGetCamNumInfo,
    nullptr,
    SanyoIsSupportDualStreaming,
    SanyoGetSubStreamParam,
    nullptr,
};

CSanyoIPCam::CSanyoIPCam() {
  m_bAudioPacketReady = TRUE;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
}

// Each receiver was given this object as its callback context, so all of them are stopped before
// any member is destroyed.
CSanyoIPCam::~CSanyoIPCam() {
  m_SubStreamReceiver.Disconnect();
  m_IOHandler.Release();
  m_AudioReceiver.Disconnect();
  m_HttpReceiver.Disconnect();
  m_rtspClient.Stop();
}

// Before a model is found Row() is null and both counts are 0, which also makes SetDOLevel refuse.
int CSanyoIPCam::GetDINum() { return Row() != nullptr ? Row()->DINum : 0; }
int CSanyoIPCam::GetDONum() { return Row() != nullptr ? Row()->DONum : 0; }

BOOL CSanyoIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* connParam, SUB_STREAM_PARAM* pParam) {
  return SanyoGetSubStreamParam(connParam, pParam);
}

QvString CSanyoIPCam::RtspUrl() const {
  CQvAutoLock lock(&m_csSession);
  return m_rtspUrl;
}

void CSanyoIPCam::Session(QvString* host, int* port, QvString* cookie, QvString* auth) const {
  CQvAutoLock lock(&m_csSession);
  *host = m_HTTP_Host;
  *port = m_HTTP_Port;
  *cookie = m_cookie;
  if (auth != nullptr) *auth = m_HTTP_Auth;
}

// The lock is released before the request goes out, so a slow camera does not hold up a connect
// that wants to rewrite the session.
BOOL CSanyoIPCam::Send(const QvString& path) const {
  QvString host, cookie, auth;
  int port = 0;
  Session(&host, &port, &cookie, &auth);
  return SanyoSendCGI(host.c_str(), port, path, auth.c_str(), cookie);
}

bool CSanyoIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  // A model index once found is kept; the name is looked up again only while the index is
  // negative.
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  const SANYO_MODEL_PARAM* row = Row();
  if (row == nullptr || param.HostIP[0] == '\0') return false;
  m_dwPTZCaps = row->PTZCaps;
  if (row->PTZCaps != 0) LoadPresetNameFromIni(static_cast<int>(param.ID), m_PresetName);
  // The camera gives its cookie before the channel reads connecting: a
  // camera that refuses it leaves the channel as it was.
  char base64[128] = "";
  if (!Build64Auth(param.UserName, param.Password, base64, sizeof(base64))) return false;
  if (!SanyoGetCookie(&param, m_ConnectCookie, base64, TRUE)) {
    // The old session's cookie is dropped too, so later orders do not go out with it.
    CQvAutoLock lock(&m_csSession);
    m_cookie.clear();
    return false;
  }
  return true;
}

CCamDriver::ConnectStep CSanyoIPCam::LogIn(const LITE_CONNECT_PARAM&) {
  CQvAutoLock lock(&m_csSession);
  strcpy(m_HTTP_Host, m_HostIP);
  strcpy(m_HTTP_Auth, m_Base64Auth);
  m_HTTP_Port = static_cast<int>(m_Port);
  m_cookie = m_ConnectCookie;
  // Only StartRtsp fills this again, so after an MJPEG connect RtspUrl() returns an empty text.
  m_rtspUrl.clear();
  return ConnectStep::kNext;
}

CCamDriver::ConnectStep CSanyoIPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  LITE_CONNECT_PARAM record = param;
  CAMERA_VIDEO_PARAM& video = m_ConnectVideo;
  // Start from defaults, so that no value of an earlier connect survives in a field the camera
  // does not report.
  video = CAMERA_VIDEO_PARAM();
  if (!SanyoGetVideoParam(&record, &video)) return ConnectStep::kFailed;
  m_ConnectRtsp = false;
  {
    CQvAutoLock data(&m_csData);
    if (video.VideoFormatValue == COMPRESS_MJPEG || video.VideoFormatValue == COMPRESS_H264) {
      const bool h264 = video.VideoFormatValue == COMPRESS_H264;
      strcpy(m_DefaultVideoFormat, h264 ? "h264" : "mjpeg");
      // Has to run before m_CompressType is overwritten. On a first connect with H.264 both become
      // H.264; if the next connect finds MJPEG, the previous type is H.264 and the current one
      // MJPEG.
      m_PrevCompressType = m_PrevCompressType == COMPRESS_NONE ? video.VideoFormatValue : m_CompressType;
      m_CompressType = video.VideoFormatValue;
      m_bCompressTypeChanged = TRUE;
      m_ConnectRtsp = h264;
    }
  }
  if (m_ConnectRtsp) {
    if (!SanyoSetH264Protocol(&record, &video, m_ConnectCookie)) return ConnectStep::kFailed;
    // The port is read into a local, so a failed query leaves m_rtspPort as it was.
    int port = 0;
    if (!SanyoGetRtspPort(&record, &video, port, m_ConnectCookie)) return ConnectStep::kFailed;
    m_rtspPort = port;
  }
  // Stored before the receivers start, because GetAudioPacketType reads it on their threads.
  if (video.bEnableAudio != FALSE) m_dwAudioPacketType = kPACKET_TYPE_AG711_ALAW;
  return ConnectStep::kNext;
}

// All options are set on the client before Start. A protocol other than TCP, UDP or HTTP leaves
// the client's transport setting untouched.
bool CSanyoIPCam::StartRtsp(LITE_PROTOCOL protocol, bool needAudio) {
  QvString url;
  // Name and password are percent-encoded because a raw "@", ":" or "/" would shift where the
  // URL's host begins: the password "a@b" goes in as "a%40b".
  url.Format("rtsp://%s:%s@%s:%d/VideoInput/1/h264/1", CamPercentEncode(m_UserName, "-._~").c_str(),
             CamPercentEncode(m_Password, "-._~").c_str(), m_HostIP, m_rtspPort);
  {
    CQvAutoLock lock(&m_csSession);
    m_rtspUrl = url;
  }
  m_rtspClient.SetCallbackFunction(DataCallback, this);
  CamRtspWatchMain(m_rtspClient, *this);
  m_rtspClient.setUrl(url.c_str());
  if (protocol == LITE_PROTOCOL_TCP) {
    m_rtspClient.setStreamUseTCP(TRUE);
  } else if (protocol == LITE_PROTOCOL_UDP) {
    m_rtspClient.setStreamUseTCP(FALSE);
  } else if (protocol == LITE_PROTOCOL_HTTP) {
    // The tunnel runs through the camera's HTTP port and carries the media inside that TCP
    // connection, hence TCP is set with it. HD_5 gets no tunnel and the same setting as UDP.
    if (Row()->Series != Series_HD_5) {
      m_rtspClient.setTunnelOverHTTPPortNum(static_cast<DWORD>(m_Port));
      m_rtspClient.setStreamUseTCP(TRUE);
    } else {
      m_rtspClient.setStreamUseTCP(FALSE);
    }
  }
  m_rtspClient.setVideoOnly(needAudio ? FALSE : TRUE);
  m_rtspClient.setUserName(m_UserName);
  m_rtspClient.setPassword(m_Password);
  m_rtspClient.SetNullSinkVideoBufferSize(kRtspBuffer);
  m_rtspClient.setSocketBuffer(static_cast<int>(kRtspBuffer));
  // This pause runs on the connecting thread and adds half a second to each H.264 connect.
  CamSleepMs(kRtspStartPauseMs);
  return m_rtspClient.Start() != FALSE;
}

bool CSanyoIPCam::StartMjpeg(bool needAudio) {
  const SANYO_MODEL_PARAM* row = Row();
  const QvString& cookie = m_ConnectCookie;
  // atoi gives 0 for a rate text that does not begin with a number.
  m_HttpReceiver.Set_FrameRate(atoi(m_ConnectVideo.FramerateValue.c_str()), row->Series, row->tvFormat);
  // The low and minimum callbacks stay null here; OnDualStreamingConnect registers them later if
  // this stream has to feed the sub-streams.
  if (!m_HttpReceiver.Connect(GetID(), row->Series, m_Base64Auth, cookie, m_HostIP, m_Port, m_Channel,
                              static_cast<long>(EstimateVideoBufferSize()), COMPRESS_MJPEG, DataCallback, nullptr,
                              nullptr, this)) {
    QV_ASSERT_FAILF("Sanyo stream receiver did not start");
    return false;
  }
  // A receiver that cannot start fails the whole connect. The audio request itself is sent on the
  // worker, so a camera that refuses it does not show up here.
  if (needAudio && row->Series != Series_HD_2 &&
      !m_AudioReceiver.Connect(m_HostIP, cookie, m_Base64Auth, m_Port, m_Channel, kAudioBuffer, DataCallback, this)) {
    QV_ASSERT_FAILF("Sanyo audio receiver did not start");
    return false;
  }
  return true;
}

CCamDriver::ConnectStep CSanyoIPCam::StartReceivers(const LITE_CONNECT_PARAM& param) {
  const SANYO_MODEL_PARAM* row = Row();
  const bool needAudio = m_ConnectVideo.bEnableAudio != FALSE;
  if (m_ConnectRtsp && !StartRtsp(param.Protocol, needAudio)) return ConnectStep::kFailed;
  {
    CQvAutoLock data(&m_csData);
    // For MJPEG and H.264 this repeats what ReadCamera stored; for any other format it is where
    // the type gets set.
    m_CompressType = m_ConnectVideo.VideoFormatValue;
  }
  if (m_ConnectVideo.VideoFormatValue == COMPRESS_MJPEG && !StartMjpeg(needAudio)) return ConnectStep::kFailed;
  // The poller reads these settings without a lock, so Create comes last. Its result is not
  // checked: a model with outputs but no inputs gets no poller, yet still connects, and switching
  // outputs does not depend on it.
  if (GetDINum() > 0 || GetDONum() > 0) {
    m_IOHandler.RegisterIOStatusCallBack(IOStatusCallback, this);
    m_IOHandler.SetAddress(m_HostIP);
    m_IOHandler.SetPort(static_cast<DWORD>(m_Port));
    m_IOHandler.SetCamID(param.ID);
    m_IOHandler.SetCookieSeries(m_ConnectCookie, row->Series);
    if (row->SupportMotionDetect) m_IOHandler.RegisterMDStatusCallBack(MotionCallback, GetID());
    m_IOHandler.Create(GetDINum(), GetDONum(), m_Base64Auth);
  }
  return ConnectStep::kNext;
}

// The sub-stream receiver is not stopped here; OnDualStreamingDisconnect and the destructor do
// that.
void CSanyoIPCam::StopStreams() {
  m_HttpReceiver.Disconnect();
  m_IOHandler.Release();
  m_AudioReceiver.Disconnect();
  m_rtspClient.Stop();
  // The camera closes its sessions before a new connect comes.
  CamSleepMs(CamTiming().failurePauseMs);
}

// Takes the cookie from the session, since m_ConnectCookie belongs to the connect's thread. The
// main callback is null, as this stream serves only the two sub-streams. The rate index 4 matches
// the rate in the codec_stream.cgi orders sent just before.
BOOL CSanyoIPCam::ConnectSubStreamReceiver(const SANYO_MODEL_PARAM& row) {
  QvString host, cookie;
  int port = 0;
  Session(&host, &port, &cookie);
  m_SubStreamReceiver.Set_FrameRate(4, row.Series, row.tvFormat);
  return m_SubStreamReceiver.Connect(GetID(), row.Series, m_Base64Auth, cookie, m_HostIP, m_Port, m_Channel,
                                     static_cast<long>(EstimateVideoBufferSize()), COMPRESS_MJPEG, nullptr,
                                     CIFDataCallback, QCIFDataCallback, this);
}

BOOL CSanyoIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE t) {
  const SANYO_MODEL_PARAM* row = Row();
  if (row == nullptr || row->Series < Series_HD_1 || row->Series > Series_HD_4) return FALSE;
  if (!IsSubStreamKind(t)) {
    QV_ASSERT_FAILF("Sanyo sub-stream kind %d", t);
    return FALSE;
  }
  if (m_HostIP[0] == '\0') return FALSE;
  // The CIF status stands for the shared source: once CIF is connecting or connected, a request
  // for either kind returns TRUE and opens nothing more.
  if (GetDualStreamingConnectStatus(kDUAL_STREAM_CIF) != qvCamDisconnect) return TRUE;
  SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamConnecting);
  SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamConnecting);
  if (NumberedStreams(row->Series)) {
    // The result is not checked, so the stream is requested even if the camera refuses this order.
    Send(
        "/cgi-bin/codec_stream.cgi?stream_set=1&name_stream=ZYLO&codec=0&resol=0&frame_rate=4&priority=1"
        "&picture_bitrate=300");
    return ConnectSubStreamReceiver(*row);
  }
  // Only HD_2 gets this far. If its main stream is H.264, a separate MJPEG stream is opened; if it
  // is MJPEG already, that stream is shared.
  if (strcmp(m_DefaultVideoFormat, "mjpeg") != 0) {
    Send("/cgi-bin/codec_stream.cgi?jpeg_resol=0&jpeg_quality=1&jframe_rate_admin=4");
    return ConnectSubStreamReceiver(*row);
  }
  m_HttpReceiver.RegisterSubStreamDataCallBack(CIFDataCallback, QCIFDataCallback);
  return TRUE;
}

BOOL CSanyoIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE t) {
  if (!IsSubStreamKind(t)) {
    QV_ASSERT_FAILF("Sanyo sub-stream kind %d", t);
    return FALSE;
  }
  if (GetDualStreamingConnectStatus(t) == qvCamDisconnect) return TRUE;
  // CIF may still be using the shared source, so giving up QCIF changes only its status; the
  // source is cut when CIF disconnects.
  if (t == kDUAL_STREAM_QCIF) {
    SetDualStreamingConnectStatus(t, qvCamDisconnect);
    return TRUE;
  }
  const SANYO_MODEL_PARAM* row = Row();
  // Has to mirror the choice made in OnDualStreamingConnect, or the wrong source would be cut.
  if (row != nullptr && row->Series == Series_HD_2 && strcmp(m_DefaultVideoFormat, "mjpeg") == 0)
    m_HttpReceiver.UnRegisterSubStreamDataCallBack();
  else m_SubStreamReceiver.Disconnect();
  SetDualStreamingConnectStatus(t, qvCamDisconnect);
  return TRUE;
}

BOOL CSanyoIPCam::GetVideoPacketType(PacketType* packetType, DWORD startCode) {
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Sanyo model index %d", m_ModelIndex);
    *packetType = kPACKET_TYPE_NONE;
    return FALSE;
  }
  switch (m_CompressType) {
    // H.264 is typed by the overload that takes the data; *packetType is left untouched here.
    case COMPRESS_H264: return FALSE;
    case COMPRESS_MJPEG: *packetType = kPACKET_TYPE_I; break;
    // The codes are stream bytes read as a little-endian number: 00 00 01 B0 becomes 0xB0010000.
    // Any code other than these three is typed as P.
    case COMPRESS_MPEG4:
      *packetType = startCode == 0xB0010000u || startCode == 0xB3010000u || startCode == 0x00010000u ? kPACKET_TYPE_I
                                                                                                     : kPACKET_TYPE_P;
      break;
    default: *packetType = kPACKET_TYPE_NONE; break;
  }
  return *packetType != kPACKET_TYPE_NONE;
}

// Only H.264 is typed here, from the start of the data: 600 bytes are cut to the first 504, while
// 511 are passed whole. Other codecs give NONE and FALSE.
BOOL CSanyoIPCam::GetVideoPacketType(PacketType* packetType, const BYTE* pData, int dataLen) {
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Sanyo model index %d", m_ModelIndex);
    *packetType = kPACKET_TYPE_NONE;
    return FALSE;
  }
  *packetType = m_CompressType == COMPRESS_H264
                    ? static_cast<PacketType>(H264FrameType(pData, dataLen >= 512 ? 504 : dataLen))
                    : kPACKET_TYPE_NONE;
  return *packetType != kPACKET_TYPE_NONE;
}

BOOL CSanyoIPCam::GetAudioPacketType(PacketType* packetType) {
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Sanyo model index %d", m_ModelIndex);
    return *packetType != kPACKET_TYPE_NONE;
  }
  *packetType = static_cast<PacketType>(m_dwAudioPacketType.load());
  return *packetType != kPACKET_TYPE_NONE;
}

bool CSanyoIPCam::SetDOLevel(int pin, bool on) {
  if (GetChStatus() == qvCamDisconnect || GetDONum() <= 0) return false;
  // Pin 1 switched on sends "ope=53&num=1&port=1"; the DWORD argument is not used.
  const auto send = [&](DWORD) {
    return Send(QvString().Format("/cgi-bin/opecmd.cgi?ope=53&num=%d&port=%d", on ? 1 : 0, pin)) != FALSE;
  };
  // With two outputs, pins 0 and 1 go through SwitchOutput; any other number, such as 2, is sent
  // straight to the camera.
  if (pin >= 0 && pin < GetDONum()) return SwitchOutput(pin, on, send);
  return send(0);
}
