#include "IPCamNAS/Toshiba/ToshibaIPCam.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"

namespace {
constexpr int kPresetPageSize = 32768;
constexpr int kBodyLimit = 10240;
constexpr int kGrid = 16;
}  // namespace

BOOL CToshibaHttpHelper::HttpOperationRead(const char* url, char* buffer, int length, int timeoutMs) {
  CSocketHelper sock;
  CamExchangeSpec spec;
  spec.host = m_host;
  spec.port = static_cast<DWORD>(m_port);
  spec.connectMs = timeoutMs;
  spec.recvMs = CamTiming().recvMs;
  std::vector<char> body(kBodyLimit, '\0');
  spec.body = body.data();
  spec.bodySize = kBodyLimit;
  QvString request = QvString().Format("GET %s HTTP/1.0\r\n", url);
  if (m_auth[0] != '\0') request += QvString().Format("Authorization: Basic %s\r\n", m_auth);
  request += "\r\n";
  const CamExchangeResult result = CamHttpExchange(sock, spec, request);
  if (result.error != CAM_EX_OK || result.status != 200 || result.bodyLength < 0) return FALSE;
  if (length < 1) {
    QV_ASSERT_FAILF("Toshiba read: buffer of %d bytes", length);
    return TRUE;
  }
  if (result.bodyLength > length - 1) QV_ASSERT_FAILF("Toshiba read: body of %d bytes cut", result.bodyLength);
  snprintf(buffer, static_cast<size_t>(length), "%s", body.data());
  return TRUE;
}

CToshibaIPCam::CToshibaIPCam() : m_AudioReceiver(IK_WB21A) { m_bAudioPacketReady = TRUE; }

CToshibaIPCam::~CToshibaIPCam() { StopStreams(); }

void CToshibaIPCam::SendCGI(const QvString& url) {
  if (url.empty()) return;
  CamHttpSend(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, url.c_str(), CamTiming().recvMs);
}

void CToshibaIPCam::Command(const QvString& url) {
  if (GetChStatus() == qvCamConnected) SendCGI(url);
}

void CToshibaIPCam::Move(int x, int y) {
  if (GetChStatus() != qvCamConnected) return;
  const int column = x * kGrid / 320;
  const int row = y * kGrid / 240;
  if (column < 0 || column >= kGrid || row < 0 || row >= kGrid) QV_ASSERT_FAILF("Toshiba move to %d,%d", x, y);
  SendCGI(QvString().Format("/api/directmoveapi.cgi?cont_3=%04d&ok=dummy.htm", column * 256 + row));
}

QvString CToshibaIPCam::EncodePresetName(const char* name) {
  // A character the query would read otherwise goes as its escape, within
  // the camera's eleven characters.
  QvString out;
  for (const char* p = name; *p != '\0'; ++p) {
    const QvString piece = *p == ' ' ? QvString("%20") : CamPercentEncode(std::string(1, *p).c_str(), "-._~");
    if (out.size() + piece.size() > kPresetNameLimit) break;
    out += piece;
  }
  return out;
}

void CToshibaIPCam::SetPreset(BYTE number, const char* name) {
  if (GetChStatus() != qvCamConnected) return;
  if (number >= kPresets) {
    QV_ASSERT_FAILF("Toshiba preset %d", number);
    return;
  }
  if (name == nullptr || name[0] == '\0') {
    snprintf(m_PresetName[number], sizeof(m_PresetName[number]), "Preset%02d", number + 1);
  } else {
    snprintf(m_PresetName[number], sizeof(m_PresetName[number]), "%.11s", name);
  }
  const QvString encoded = EncodePresetName(m_PresetName[number]);
  SendCGI(QvString().Format("/api/wbpresetapi.cgi?cont_4=%d&presetname_%d=%s&savesysvar", 513 + number, number + 1,
                            encoded.c_str()));
}

void CToshibaIPCam::ClearPreset(BYTE number) {
  if (GetChStatus() != qvCamConnected) return;
  if (number >= kPresets) {
    QV_ASSERT_FAILF("Toshiba preset %d", number);
    return;
  }
  m_PresetName[number][0] = '\0';
  SendCGI(QvString().Format("/api/wbpresetapi.cgi?cont_4=%d&presetname_%d=&savesysvar", 769 + number, number + 1));
}

void CToshibaIPCam::GoToPreset(BYTE number) {
  if (GetChStatus() != qvCamConnected) return;
  if (number >= kPresets) {
    QV_ASSERT_FAILF("Toshiba preset %d", number);
    return;
  }
  SendCGI(QvString().Format("/api/wbpresetapi.cgi?cont_4=%d", 257 + number));
}

void CToshibaIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = (m_dwPTZCaps & (qvPTZEnable | qvPTZPreset)) != 0 ? kPresets : 0;
  hasIndex = FALSE;
}

const TCHAR* CToshibaIPCam::GetPresetName(int number) {
  static const TCHAR kNone[] = "";
  return number >= 0 && number < kPresets ? m_PresetName[number] : kNone;
}

BOOL CToshibaIPCam::SyncPresetPoint() {
  if (GetChStatus() != qvCamConnected) return FALSE;
  CToshibaHttpHelper http;
  http.SetAddressPort(m_HostIP, m_Port);
  http.SetBase64Auth(m_Base64Auth);
  std::vector<char> page(kPresetPageSize, '\0');
  if (!http.HttpOperationRead("/api/wbgetptpreset.cgi", page.data(), kPresetPageSize,
                              static_cast<int>(CamTiming().connectMs))) {
    return TRUE;
  }
  const char* p = strstr(page.data(), "[PanTilt-Preset]");
  if (p == nullptr) {
    for (int i = 0; i < kPresets; ++i) m_PresetName[i][0] = '\0';
    return TRUE;
  }
  for (int n = 1; n <= kPresets; ++n) {
    const std::string marker = "<PresetNumber-" + std::to_string(n) + ">";
    const char* at = strstr(p, marker.c_str());
    char value[32];
    const char* next =
        at != nullptr ? ToshibaGetValue("PresetName ", at + marker.size() + 2, value, sizeof(value)) : nullptr;
    if (next == nullptr) {
      // What follows a missing entry is not read: the names after it stay.
      QV_ASSERT_FAILF("Toshiba presets: entry %d missing", n);
      break;
    }
    if (strlen(value) > kPresetNameLimit) QV_ASSERT_FAILF("Toshiba preset %d: name \"%s\"", n, value);
    snprintf(m_PresetName[n - 1], sizeof(m_PresetName[n - 1]), "%s", value);
    p = next;
  }
  return TRUE;
}

bool CToshibaIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  char auth[128];
  return kToshibaModels.At(m_ModelIndex) != nullptr && Build64Auth(param.UserName, param.Password, auth, sizeof(auth));
}

CCamDriver::ConnectStep CToshibaIPCam::ReadCamera(const LITE_CONNECT_PARAM&) {
  m_dwPTZCaps = kToshibaModels.At(m_ModelIndex)->PTZCaps;
  // Only the IK-WB21A streams; the others are answered connecting.
  return m_ModelIndex == IK_WB21A ? ConnectStep::kNext : ConnectStep::kDone;
}

CCamDriver::ConnectStep CToshibaIPCam::StartReceivers(const LITE_CONNECT_PARAM&) {
  const LITE_MODEL_PARAM* row = kToshibaModels.At(m_ModelIndex);
  if (row->VideoCodec != qvVideoCodecMJPEG)
    QV_ASSERT_FAILF("Toshiba model %d: codec %d", m_ModelIndex, row->VideoCodec);
  {
    CQvAutoLock data(&m_csData);
    if (m_PrevCompressType == COMPRESS_NONE) m_PrevCompressType = COMPRESS_MJPEG;
    m_CompressType = COMPRESS_MJPEG;
    m_bCompressTypeChanged = TRUE;
  }
  if (!m_MjpegReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel,
                               static_cast<long>(EstimateVideoBufferSize()), DataCallback, this)) {
    return ConnectStep::kFailed;
  }
  m_AudioReceiver.SetAddress(m_HostIP);
  m_AudioReceiver.SetPort(static_cast<DWORD>(m_Port));
  m_AudioReceiver.SetBase64Auth(m_Base64Auth);
  m_AudioReceiver.RegisterAVDataCallBack(DataCallback, this);
  return m_AudioReceiver.Connect(m_ModelIndex) ? ConnectStep::kNext : ConnectStep::kFailed;
}

void CToshibaIPCam::StopStreams() {
  m_MjpegReceiver.Disconnect();
  m_AudioReceiver.Disconnect();
}

BOOL CToshibaIPCam::GetVideoPacketType(PacketType* type, DWORD) {
  if (type == nullptr) return FALSE;
  if (m_ModelIndex != IK_WB21A) {
    QV_ASSERT_FAILF("Toshiba model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  if (m_CompressType != COMPRESS_MJPEG) QV_ASSERT_FAILF("Toshiba stream type %d", m_CompressType);
  *type = kPACKET_TYPE_I;
  return TRUE;
}

BOOL CToshibaIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (m_ModelIndex != IK_WB21A) {
    QV_ASSERT_FAILF("Toshiba model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  *type = kPACKET_TYPE_A8KPCM;
  return TRUE;
}
