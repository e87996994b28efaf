/*
 * Connecting runs in steps: FindModel fixes the model row, ReadCamera learns the session names,
 * codec and audio type, and StartReceivers builds the main stream's URL from them and starts the
 * workers. The tiles have a life of their own: the first OnDualStreamingConnect picks one source
 * and records it in m_tileSource, and StopTiles clears it again. Frames come in through static
 * callbacks that carry the driver as their context; m_bUseOriStreamAsDual tells them whether the
 * main stream also feeds the tiles. Camera controls are single GET requests built from small
 * tables or format strings.
 */
#include "IPCamNAS/UDP/UDPIPCam.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamPacketTyping.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"

namespace {

constexpr int kDefaultRtspPort = 554;
constexpr int kCamReplySize = 4096;
constexpr int kSmallReplySize = 2048;
constexpr DWORD kAutoFocusMs = 500;
constexpr DWORD kLargeNullSink = 1200000;
const char kCodecGroup[] = "/nvc-cgi/admin/param.fcgi?action=list&group=VideoCodec";
const char kPtz[] = "/nvc-cgi/ptz/ptz2.fcgi?ptzid=1&";

// Indexed by the move codes of the header: 0 stops, then 1 is up and the rest go clockwise to 8,
// up-left. The first number is pan, positive to the right, the second tilt, positive upwards, so
// code 4, down-right, gives "30,-30".
const char* const kPanTilt[] = {"0,0", "0,50", "30,30", "50,0", "30,-30", "0,-50", "-30,-30", "-50,0", "-30,30"};
// Order of the codes: stop, wide, tele. The focus table below goes stop, near, far.
const char* const kZoom[] = {"0", "-50", "50"};
const char* const kFocus[] = {"0", "100", "-100"};

// The table's length comes from its type, so a row added to a table is accepted at once. A code
// outside the table gives an empty string instead of a read past its end.
template <size_t N>
const char* Speed(const char* const (&table)[N], int code) {
  return code >= 0 && static_cast<size_t>(code) < N ? table[code] : "";
}

struct AudioRow {
  const char* codec;
  int frequency;
  DWORD type;
};
// ReadAudio looks a row up by codec and frequency together, since "pcm8" stands here twice;
// GetAudioPacketType looks it up by type.
const AudioRow kAudio[] = {
    {"alaw", 8000, kPACKET_TYPE_AG711_ALAW},        {"ulaw", 8000, kPACKET_TYPE_AG711_MULAW},
    {"pcm16", 16000, kPACKET_TYPE_16KPCM_16_1CH_B}, {"pcm8", 8000, kPACKET_TYPE_8KPCM_08_1CH},
    {"pcm8", 16000, kPACKET_TYPE_8KPCM_16_1CH_B},
};

}  // namespace

const CamPresetFile CUDPIPCam::kPresetFile = {"UDPPresetName.ini", CUDPIPCam::kStoredPresets,
                                              CUDPIPCam::kStoredPresets};

CUDPIPCam::CUDPIPCam()
    : m_dwAudioCodec(0), m_bAudioEnable(FALSE), m_RTSPPort(kDefaultRtspPort), m_bUseOriStreamAsDual(false) {
  m_bAudioPacketReady = TRUE;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
}

// The stream callbacks hold a plain pointer to this object, and m_tiles, declared last, is
// destroyed before the receivers that deliver into it. Stopping them all here keeps a late picture
// from reaching a destroyed member.
CUDPIPCam::~CUDPIPCam() {
  m_SubStreamReceiver.Disconnect();
  m_IOHandler.Release();
  m_rtspDual.Stop();
  m_rtspClient.Stop();
  m_MDReceiver.Disconnect();
}

int CUDPIPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CUDPIPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

int CUDPIPCam::SupportAutoFocus(const char* modelName) {
  if (!CamIsValidModelName(modelName)) return -1;
  return strcmp(modelName, "IPE4100") == 0 ? 1 : 0;
}

// Only the disconnected state holds an order back; one given while the camera is still connecting
// goes out.
BOOL CUDPIPCam::Order(const QvString& path) {
  if (GetChStatus() == qvCamDisconnect) return FALSE;
  return CamHttpSend(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, path.c_str(), CamTiming().recvMs);
}

void CUDPIPCam::OnPanTilt(int code) { Order(QvString(kPtz) + "cpantiltmove=" + Speed(kPanTilt, code)); }
void CUDPIPCam::OnZoom(int code) { Order(QvString(kPtz) + "czoommove=" + Speed(kZoom, code)); }
void CUDPIPCam::OnFocus(int code) { Order(QvString(kPtz) + "cfocusmove=" + Speed(kFocus, code)); }

// Blocks the caller for both requests and the 500 ms between them.
void CUDPIPCam::AutoFocus() {
  if (GetChStatus() == qvCamDisconnect || Row() == nullptr || SupportAutoFocus(Row()->Name) == 0) return;
  Order(QvString(kPtz) + "autofocus=1");
  CamSleepMs(kAutoFocusMs);
  Order(QvString(kPtz) + "autofocus=0");
}

void CUDPIPCam::SetPreset(BYTE number, const char* name) {
  if (GetChStatus() == qvCamDisconnect) return;
  // Preset 0 here is preset 1 at the camera. The order goes out for any number, but only numbers
  // below 32 have a slot for a name.
  Order(QvString().Format("%sstoredevicepreset=%d", kPtz, number + 1));
  if (number >= kPresets) return;
  snprintf(m_PresetName[number], sizeof(m_PresetName[number]), "%s", CamPresetNameValue(name).c_str());
  if (!CamSavePresetName(kPresetFile, GetID(), number, name)) QV_ASSERT_FAILF("UDP preset names not written");
}

void CUDPIPCam::ClearPreset(BYTE number) {
  if (GetChStatus() == qvCamDisconnect) return;
  Order(QvString().Format("%sremovedevicepreset=%d", kPtz, number + 1));
  if (number >= kPresets) return;
  m_PresetName[number][0] = '\0';
  CamSavePresetName(kPresetFile, GetID(), number, "");
}

void CUDPIPCam::GoToPreset(BYTE number) { Order(QvString().Format("%sgotodevicepreset=%d", kPtz, number + 1)); }

void CUDPIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = kPresets;
  hasIndex = FALSE;
}

// Never null: a number outside 0 to 31 gives a static empty string. Other results point into the
// driver's own table, so they last only as long as the driver and change with SetPreset,
// ClearPreset and a reload.
const TCHAR* CUDPIPCam::GetPresetName(int number) {
  static const TCHAR kNone[] = "";
  return number >= 0 && number < kPresets ? m_PresetName[number] : kNone;
}

BOOL CUDPIPCam::SyncPresetPoint() {
  CamLoadPresetNames(kPresetFile, GetID(), m_PresetName);
  return TRUE;
}

bool CUDPIPCam::SetDOLevel(int pin, bool level) {
  // Without a model row the output count is 0, so every pin is refused here.
  if (pin < 0 || pin >= GetDONum()) return false;
  return Order(QvString().Format("/nvc-cgi/admin/param.cgi?action=update&group=dido.do.ch%d&trig=%s", pin,
                                 level ? "on" : "off")) != FALSE;
}

// Three outcomes: no answer counts as success and leaves the port and names alone (the port is 554
// until a first answer), a complete answer replaces them, and an answer lacking one of the three
// lines fails the connect.
bool CUDPIPCam::ReadServer() {
  char reply[kCamReplySize] = "";
  // An unreadable group keeps what an earlier connect learnt.
  if (!CamHttpRead(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, "/nvc-cgi/admin/param.fcgi?action=list&group=Server",
                   reply, sizeof(reply), CamTiming().detectMs)) {
    return true;
  }
  int port = 0;
  QvString first, second;
  if (!GetOptionAsInt(reply, "Server.RTSP.S0.port=", port) ||
      !GetOptionAsString(reply, "Server.RTSP.S0.RTP0.name=", first) ||
      !GetOptionAsString(reply, "Server.RTSP.S0.RTP1.name=", second)) {
    QV_ASSERT_FAILF("UDP server group without its RTSP port or session names");
    return false;
  }
  // Stored only once all three values are found, so a partial answer cannot mix a new port with
  // old session names.
  m_RTSPPort = port;
  m_FirstSessionName = first;
  m_SecondSessionName = second;
  return true;
}

// As with the server group, no answer keeps the known codec and succeeds. An answer with a missing
// or unknown codec fails, because frames are typed by m_CompressType.
bool CUDPIPCam::ReadCodec() {
  char reply[kCamReplySize] = "";
  if (!CamHttpRead(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, kCodecGroup, reply, sizeof(reply),
                   CamTiming().detectMs)) {
    return true;
  }
  QvString codec;
  if (!GetOptionAsString(reply, "VideoCodec.Ch0.St0.standard=", codec)) return false;
  eCompressType type;
  if (codec == "h264") {
    type = COMPRESS_H264;
  } else if (codec == "mpeg4") {
    type = COMPRESS_MPEG4;
  } else if (codec == "mjpeg") {
    type = COMPRESS_MJPEG;
  } else {
    return false;
  }
  // The old type, the new type and the flag change under one lock, so a reader holding it sees
  // them as one step. The flag is raised after every successful read, even when the codec is the
  // same as before.
  CQvAutoLock data(&m_csData);
  m_PrevCompressType = m_CompressType;
  m_CompressType = type;
  m_bCompressTypeChanged = TRUE;
  return true;
}

bool CUDPIPCam::ReadAudio() {
  char reply[kCamReplySize] = "";
  if (!CamHttpRead(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, "/nvc-cgi/admin/param.fcgi?action=list&group=AudioIn",
                   reply, sizeof(reply), CamTiming().detectMs)) {
    return true;
  }
  QvString enable, codec;
  // This line is optional: without it the client keeps its video-only setting. The frequency and
  // codec lines below are required even when the audio is disabled.
  if (GetOptionAsString(reply, "AudioIn.Ch0.enable=", enable)) m_rtspClient.setVideoOnly(enable != "yes");
  int frequency = 0;
  if (!GetOptionAsInt(reply, "AudioIn.Ch0.adc.frequency=", frequency) ||
      !GetOptionAsString(reply, "AudioIn.Ch0.adc.codec=", codec)) {
    return false;
  }
  // A pair that matches no row is no failure; m_dwAudioCodec then keeps the model's value that
  // ReadCamera put there.
  for (const AudioRow& row : kAudio) {
    if (codec == row.codec && frequency == row.frequency) {
      m_dwAudioCodec = row.type;
      break;
    }
  }
  return true;
}

bool CUDPIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  // The name is looked up only while no index is set; later connects keep the model found first.
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return Row() != nullptr;
}

CCamDriver::ConnectStep CUDPIPCam::FailMain() {
  StopMainStreams();
  SetChStatus(qvCamDisconnect);
  return ConnectStep::kRefused;
}

// Uses the row without a null test, so FindModel must have succeeded before.
CCamDriver::ConnectStep CUDPIPCam::ReadCamera(const LITE_CONNECT_PARAM&) {
  const LITE_MODEL_PARAM* row = Row();
  if (!ReadServer()) return FailMain();
  // The model's audio type goes in before ReadAudio runs, which may replace it with what the
  // camera reports. In the other order the default would overwrite the camera's answer.
  m_dwAudioCodec = row->AudioCodec;
  m_bAudioEnable = row->AudioCodec != 0 ? TRUE : FALSE;
  m_dwPTZCaps = row->PTZCaps;
  if (m_dwPTZCaps != 0) CamLoadPresetNames(kPresetFile, GetID(), m_PresetName);
  // The camera's automatic focus stays off while it is recorded.
  if (SupportAutoFocus(row->Name) != 0 && m_dwPTZCaps != 0) {
    // Sent directly and not through Order, which would refuse it in the disconnected state and use
    // the longer-running orders' recvMs instead of detectMs.
    CamHttpSend(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, (QvString(kPtz) + "autofocus=0").c_str(),
                CamTiming().detectMs);
  }
  if (!ReadCodec() || !ReadAudio()) return FailMain();
  return ConnectStep::kNext;
}

CCamDriver::ConnectStep CUDPIPCam::StartReceivers(const LITE_CONNECT_PARAM& param) {
  const LITE_MODEL_PARAM* row = Row();
  const QvString url =
      QvString().Format("rtsp://%s:%d/ch0_unicast_%s", m_HostIP, m_RTSPPort, m_FirstSessionName.c_str());
  m_rtspClient.setUrl(url.c_str());
  m_rtspClient.setUserName(m_UserName);
  m_rtspClient.setPassword(m_Password);
  // A protocol other than these two leaves the client's transport as it was.
  if (param.Protocol == LITE_PROTOCOL_TCP) m_rtspClient.setStreamUseTCP(TRUE);
  if (param.Protocol == LITE_PROTOCOL_UDP) m_rtspClient.setStreamUseTCP(FALSE);
  // Applies from a width of 1600 upwards.
  if (row->MaxWidth > 1599) m_rtspClient.SetNullSinkVideoBufferSize(kLargeNullSink);
  // Set before Start, so that the first frame already finds its receiver.
  m_rtspClient.SetCallbackFunction(OriRTSPCallback, this);
  if (!m_rtspClient.Start()) return FailMain();

  // From here on nothing fails the connect: the main stream runs even if the motion receiver or
  // the I/O poller does not.
  m_MDReceiver.Connect(m_HostIP, m_Port, m_Channel, MotionCallback, GetID(), row->MaxWidth, row->MaxHeight);
  StartIOPoller(m_IOHandler, IOStatusCallback);
  return ConnectStep::kNext;
}

void CUDPIPCam::StopMainStreams() {
  m_IOHandler.Release();
  m_MDReceiver.Disconnect();
  m_rtspClient.Stop();
}

void CUDPIPCam::StopStreams() {
  StopMainStreams();
  // Snapshots would outlive the camera, and the main stream's pictures are
  // gone with it; the second session is left to its tiles.
  if (m_tileSource == kTilesFromSnapshots || m_tileSource == kTilesFromMainStream) StopTiles();
}

BOOL CUDPIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  return UDPGetSubStreamParam(param, sub);
}

// False sends the caller to another tile source. That happens when the codec group cannot be read
// or lacks one of its three values, when the camera is at its largest input, or when the update
// order fails.
bool CUDPIPCam::SecondStreamReady() {
  const CamHttpTarget cam{m_HostIP, m_Port, m_Base64Auth};
  const char update[] =
      "/nvc-cgi/admin/param.cgi?action=update&group=videocodec.ch0.st1.mjpeg&resolution=qvga&maxfps=6";
  char reply[kSmallReplySize] = "";
  QvString standard, resolution, rate;
  if (!CamHttpRead(cam, kCodecGroup, reply, sizeof(reply), CamTiming().recvMs) ||
      !GetOptionAsString(reply, "VideoCodec.Ch0.St1.standard=", standard) ||
      !GetOptionAsString(reply, "VideoCodec.Ch0.St1.mjpeg.resolution=", resolution) ||
      !GetOptionAsString(reply, "VideoCodec.Ch0.St1.mjpeg.maxfps=", rate)) {
    return false;
  }
  // A stream already set this way is used without writing to the camera.
  if (standard == "mjpeg" && resolution == "qvga" && rate == "6") return true;
  const char* name = Row() != nullptr ? Row()->Name : "";
  // Only these two models are asked for their input size first; for them an unreadable size counts
  // as a refusal, just like "uxga".
  if (strcmp(name, "IPE3500M") != 0 && strcmp(name, "IPE3500") != 0) {
    return CamHttpSend(cam, update, CamTiming().recvMs) != FALSE;
  }
  // A megapixel camera at its largest input cannot add the second stream.
  char input[kSmallReplySize] = "";
  QvString size;
  if (!CamHttpRead(cam, "/nvc-cgi/admin/param.cgi?action=list&group=VideoIn.Ch0.resolution", input, sizeof(input),
                   CamTiming().recvMs) ||
      !GetOptionAsString(input, "VideoIn.Ch0.resolution=", size) || size == "uxga") {
    return false;
  }
  return CamHttpSend(cam, update, CamTiming().recvMs) != FALSE;
}

// Tries the sources in a fixed order: the second session, then snapshots if the main stream is not
// MJPEG, else the main stream's own pictures.
BOOL CUDPIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("UDP sub-stream kind %d", static_cast<int>(kind));
    return FALSE;
  }
  // The host is still empty, so there is no camera to ask.
  if (m_HostIP[0] == '\0') return FALSE;
  if (GetDualStreamingConnectStatus(kind) != qvCamDisconnect) return TRUE;
  // Only the asked tile is marked: a tile nobody asked for would keep the
  // shared source running after the last viewer left.
  SetDualStreamingConnectStatus(kind, qvCamConnecting);
  // One source feeds both tiles; the other tile may have started it.
  if (m_tileSource != kNoTiles) return TRUE;
  if (SecondStreamReady()) {
    m_bUseOriStreamAsDual = false;
    // The counter belongs to the session's thread, so it is reset before that thread starts. After
    // it pictures 1, 4, 7 and so on go to QCIF.
    m_qcifEvery.Reset();
    const QvString url =
        QvString().Format("rtsp://%s:%d/ch0_unicast_%s", m_HostIP, m_RTSPPort, m_SecondSessionName.c_str());
    m_rtspDual.setUrl(url.c_str());
    m_rtspDual.setUserName(m_UserName);
    m_rtspDual.setPassword(m_Password);
    m_rtspDual.setVideoOnly(TRUE);
    m_rtspDual.SetCallbackFunction(DualStreamDataCallback, this);
    // A failed start does not fall back to another source. The tile is marked off and m_tileSource
    // stays kNoTiles, so the next request tries again from the beginning.
    if (!m_rtspDual.Start()) {
      m_rtspDual.Stop();
      EndTile(kind);
      return FALSE;
    }
    m_tileSource = kTilesFromSecondSession;
    return TRUE;
  }
  if (m_CompressType != COMPRESS_MJPEG) {
    m_SubStreamReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel,
                                static_cast<long>(EstimateVideoBufferSize()), SnapshotCif, SnapshotQcif, this);
    m_tileSource = kTilesFromSnapshots;
    return TRUE;
  }
  {
    std::lock_guard<std::mutex> lock(m_csFeeder);
    const DWORD now = GetMsCount();
    m_low.Start(now);
    m_min.Start(now);
  }
  // Raised only after the pacers are started: the main stream may be running already, and its
  // thread enters Feed as soon as it sees the flag.
  m_bUseOriStreamAsDual = true;
  m_tileSource = kTilesFromMainStream;
  return TRUE;
}

BOOL CUDPIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("UDP sub-stream kind %d", static_cast<int>(kind));
    return FALSE;
  }
  if (GetDualStreamingConnectStatus(kind) == qvCamDisconnect) return TRUE;
  // Ending QCIF while CIF is connected leaves the source running for CIF. Ending CIF while QCIF is
  // connected keeps only a second session; with the other sources StopTiles ends QCIF as well.
  EndTile(kind);
  const DUAL_STREAM_TYPE other = kind == kDUAL_STREAM_CIF ? kDUAL_STREAM_QCIF : kDUAL_STREAM_CIF;
  // The second session stops with the last tile that uses it; snapshots and
  // the main stream's pictures stop with the CIF tile already.
  if (GetDualStreamingConnectStatus(other) == qvCamDisconnect ||
      (kind == kDUAL_STREAM_CIF && m_tileSource != kTilesFromSecondSession)) {
    StopTiles();
  }
  return TRUE;
}

// Stops every possible source without asking which one runs. For the main stream only the flag is
// cleared, so its client goes on serving the main view.
void CUDPIPCam::StopTiles() {
  m_rtspDual.Stop();
  m_SubStreamReceiver.Disconnect();
  m_bUseOriStreamAsDual = false;
  // Lets the next tile request choose and start a source anew.
  m_tileSource = kNoTiles;
  // A tile left marked would get no pictures, and its next connect would
  // start nothing; marked off, the monitor connects it again.
  EndTile(kDUAL_STREAM_CIF);
  EndTile(kDUAL_STREAM_QCIF);
}

// The snapshot receiver is given one function per tile, and the function called is what tells the
// tiles apart.
void CUDPIPCam::SnapshotCif(BYTE* data, int length, BOOL isAudio, DWORD time, LPVOID context) {
  if (context != nullptr) static_cast<CUDPIPCam*>(context)->ToTile(kDUAL_STREAM_CIF, data, length, isAudio, time);
}

void CUDPIPCam::SnapshotQcif(BYTE* data, int length, BOOL isAudio, DWORD time, LPVOID context) {
  if (context != nullptr) static_cast<CUDPIPCam*>(context)->ToTile(kDUAL_STREAM_QCIF, data, length, isAudio, time);
}

// Both decisions are made under the lock and the pictures are delivered after it is released, so a
// slow tile does not hold up a thread that starts the pacers. Pacing uses the current time, while
// the tiles get the frame's own time. With pictures of 25,000 bytes, CIF's 37,500 bytes a second
// come to roughly three pictures in two seconds and QCIF's 12,500 to one.
void CUDPIPCam::Feed(BYTE* data, int length, BOOL isAudio, DWORD time) {
  const DWORD now = GetMsCount();
  bool low = false, min = false;
  {
    std::lock_guard<std::mutex> lock(m_csFeeder);
    low = m_low.Due(now);
    min = m_min.Due(now);
    if (low) m_low.Delivered(now, length);
    if (min) m_min.Delivered(now, length);
  }
  if (low) ToTile(kDUAL_STREAM_CIF, data, length, isAudio, time);
  if (min) ToTile(kDUAL_STREAM_QCIF, data, length, isAudio, time);
}

// Serves the second session directly and the main stream by way of OriRTSPCallback; the flag
// decides between pacing by size and counting. Null or empty data is dropped before it can affect
// either.
void CUDPIPCam::DualStreamDataCallback(BYTE* data, int length, BOOL isAudio, DWORD time, LPVOID context) {
  CUDPIPCam* self = static_cast<CUDPIPCam*>(context);
  if (self == nullptr || data == nullptr || length <= 0) return;
  if (self->m_bUseOriStreamAsDual) {
    self->Feed(data, length, isAudio, time);
    return;
  }
  self->ToTile(kDUAL_STREAM_CIF, data, length, isAudio, time);
  if (self->m_qcifEvery.Next()) self->ToTile(kDUAL_STREAM_QCIF, data, length, isAudio, time);
}

void CUDPIPCam::OriRTSPCallback(BYTE* data, int length, BOOL isAudio, DWORD time, LPVOID context) {
  CUDPIPCam* self = static_cast<CUDPIPCam*>(context);
  if (self != nullptr && self->m_bUseOriStreamAsDual) DualStreamDataCallback(data, length, isAudio, time, context);
  // The main stream gets the frame whether or not the tiles took it.
  DataCallback(data, length, isAudio, time, context);
}

// A null frame or a length below 1 gives kPACKET_TYPE_NONE and FALSE, as does a missing model row.
BOOL CUDPIPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("UDP model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  // The flag chooses only the MPEG-4 rule; the codec itself comes from m_CompressType, which
  // ReadCodec sets.
  const CamMpeg4Rule rule = m_bIFrameNoHeaderB6 ? CAM_MPEG4_HEADERS_OR_INTRA_B6 : CAM_MPEG4_HEADERS;
  *type = frame != nullptr && length > 0 ? CamVideoFrameType(m_CompressType, frame, length, rule) : kPACKET_TYPE_NONE;
  return *type != kPACKET_TYPE_NONE;
}

// The result depends on what the caller put in *type when no row matches: kPACKET_TYPE_NONE comes
// back as FALSE, any other value as TRUE. Pass kPACKET_TYPE_NONE to learn whether the codec was
// recognised.
BOOL CUDPIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("UDP model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  for (const AudioRow& row : kAudio) {
    if (m_dwAudioCodec == row.type) {
      *type = static_cast<PacketType>(row.type);
      break;
    }
  }
  return *type != kPACKET_TYPE_NONE;
}
