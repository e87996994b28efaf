// The PTZ, preset and output commands of the Sercomm driver. Camera control
// goes to "/pt/ptctrl.cgi", preset names to "/adm/set_group.cgi" (group
// PTZ), outputs to "/io/ioctrl.cgi". Requests are sent once; their results
// are not looked at.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Sercomm/SercommIPCam.h"
#include "base/QvAssert.h"

namespace {

constexpr int kPresets = 9;
constexpr int kSpeed = 5;
constexpr size_t kNameLimit = 128;
constexpr int kRawReplySize = 2048;

// A preset name for a request line: blanks as "%20" and every other
// character that could end the value or the line escaped too, the
// camera's own escapes kept, cut whole characters at limit.
QvString EncodedName(const char* name, size_t limit) {
  QvString out;
  for (const char* p = name; *p != '\0'; ++p) {
    const char one[2] = {*p, '\0'};
    const bool escape =
        p[0] == '%' && isxdigit(static_cast<unsigned char>(p[1])) && isxdigit(static_cast<unsigned char>(p[2]));
    const QvString piece = escape ? QvString(QvString(p).substr(0, 3).c_str()) : CamPercentEncode(one, "-._~");
    if (out.size() + piece.size() > limit) break;
    out += piece;
    if (escape) p += 2;
  }
  return out;
}

}  // namespace

bool CSercommIPCam::CmdModel() const {
  return m_ModelIndex == PVC2300 || m_ModelIndex == WVC2300 || m_ModelIndex == CIVS2500 || m_ModelIndex == CIVS2500W;
}

bool CSercommIPCam::PresetsSupported() const {
  const SERCOMM_MODEL_PARAM* row = Row();
  return row != nullptr && (row->PTZCaps & (qvPTZEnable | qvPTZPreset)) != 0;
}

BOOL CSercommIPCam::Send(const QvString& path) { return CamHttpSend(Camera(), path.c_str(), CamTiming().recvMs); }

QvString CSercommIPCam::RawRequest(const QvString& target) const {
  return QvString().Format("GET %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: Mozilla/5.0\r\nAuthorization: Basic %s\r\n\r\n",
                           target.c_str(), m_HostIP, m_Base64Auth);
}

BOOL CSercommIPCam::SendRaw(const QvString& request) {
  CSocketHelper sock;
  CamExchangeSpec spec;
  spec.host = m_HostIP;
  spec.port = static_cast<DWORD>(m_Port);
  spec.connectMs = static_cast<int>(CamTiming().connectMs);
  spec.recvMs = CamTiming().recvMs;
  char reply[kRawReplySize];
  spec.body = reply;
  spec.bodySize = sizeof(reply);
  const CamExchangeResult result = CamHttpExchange(sock, spec, request);
  return result.error != CAM_EX_NO_CONNECT && result.error != CAM_EX_UNSAFE_TEXT;
}

void CSercommIPCam::OnPanTilt(const char* code) {
  Send(QvString().Format("/pt/ptctrl.cgi?%s=%s,%d,%d", CmdModel() ? "cmd" : "mv", code, kSpeed, kSpeed));
}

void CSercommIPCam::OnZoom(const char* code) {
  if (!Connected()) return;
  if (strcmp(code, "ZT") == 0) Send("/pt/ptctrl.cgi?cmd=zoom_tele&ts=6");
  if (strcmp(code, "ZW") == 0) Send("/pt/ptctrl.cgi?cmd=zoom_wide&ts=31");
}

void CSercommIPCam::PanRight() { OnPanTilt("R"); }
void CSercommIPCam::PanLeft() { OnPanTilt("L"); }
void CSercommIPCam::TiltDown() { OnPanTilt("D"); }
void CSercommIPCam::TiltUp() { OnPanTilt("U"); }

void CSercommIPCam::ZoomWide() {
  if (m_ModelIndex == CIVS2500 || m_ModelIndex == CIVS2500W) OnZoom("ZW");
}
void CSercommIPCam::ZoomTele() {
  if (m_ModelIndex == CIVS2500 || m_ModelIndex == CIVS2500W) OnZoom("ZT");
}

void CSercommIPCam::Home() { Send(CmdModel() ? "/pt/ptctrl.cgi?cmd=goto_home" : "/pt/ptctrl.cgi?mv=H"); }

void CSercommIPCam::Move(int x, int y) { Send(QvString().Format("/pt/ptctrl.cgi?position=%d,%d,10", x, y)); }

// The cmd cameras have no diagonal: the vertical step goes first.
void CSercommIPCam::UpRight() {
  if (!CmdModel()) return OnPanTilt("UR");
  OnPanTilt("U");
  OnPanTilt("R");
}
void CSercommIPCam::UpLeft() {
  if (!CmdModel()) return OnPanTilt("UL");
  OnPanTilt("U");
  OnPanTilt("L");
}
void CSercommIPCam::DownRight() {
  if (!CmdModel()) return OnPanTilt("DR");
  OnPanTilt("D");
  OnPanTilt("R");
}
void CSercommIPCam::DownLeft() {
  if (!CmdModel()) return OnPanTilt("DL");
  OnPanTilt("D");
  OnPanTilt("L");
}

BOOL CSercommIPCam::SupportHome() {
  const SERCOMM_MODEL_PARAM* row = Row();
  return Connected() && row != nullptr && (row->PTZCaps & qvPTZEnable) != 0;
}

void CSercommIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = PresetsSupported() ? kPresets : 0;
  hasIndex = TRUE;
}

const TCHAR* CSercommIPCam::GetPresetName(int number) {
  if (!PresetsSupported() || number < 0 || number >= kPresets) return "";
  return m_currParam.PTZ.PresetName[number];
}

void CSercommIPCam::GoToPreset(BYTE number) {
  if (number >= kPresets) QV_ASSERT_FAILF("Sercomm preset %d", number);
  if (!PresetsSupported()) {
    QV_ASSERT_FAILF("Sercomm model %d has no presets", m_ModelIndex);
    return;
  }
  if (!Connected()) return;
  if (CmdModel()) {
    if (number >= kPresets) return;
    Send(QvString().Format(
        "/pt/ptctrl.cgi?cmd=goto_preset,%s",
        EncodedName(m_currParam.PTZ.PresetName[number], sizeof(m_currParam.PTZ.PresetName[0]) * 3).c_str()));
  } else {
    Send(QvString().Format("/pt/ptctrl.cgi?preset=move,%d", number + 1));
  }
}

void CSercommIPCam::SetPreset(BYTE number, const char* name) {
  const char* given = name != nullptr ? name : "";
  if (number >= kPresets || given[0] == '\0' || strlen(given) > kNameLimit || !PresetsSupported()) {
    QV_ASSERT_FAILF("Sercomm preset %d", number);
  }
  if (!Connected()) return;
  const QvString encoded = EncodedName(given, kNameLimit);
  const char* converted = encoded.c_str();
  if (CmdModel()) {
    Send(QvString().Format("/pt/ptctrl.cgi?cmd=set_preset,%s", converted));
  } else {
    SendRaw(RawRequest(QvString().Format("/pt/ptctrl.cgi?preset=set,%d", number + 1)));
  }
  SendRaw(RawRequest(QvString().Format("/adm/set_group.cgi?group=PTZ&Preset%dName=%s", number + 1, converted)));
}

void CSercommIPCam::ClearPreset(BYTE number) {
  if (number >= kPresets || !PresetsSupported()) QV_ASSERT_FAILF("Sercomm preset %d", number);
  if (!Connected()) return;
  SendRaw(RawRequest(QvString().Format("/pt/ptctrl.cgi?preset=del,%d", number + 1)));
  if (SendRaw(RawRequest(QvString().Format("/adm/set_group.cgi?group=PTZ&Preset%dName=", number + 1))) &&
      number < kPresets) {
    m_currParam.PTZ.PresetName[number][0] = '\0';
  }
}

BOOL CSercommIPCam::SyncPresetPoint() {
  if (GetChStatus() == qvCamDisconnect || !PresetsSupported()) return FALSE;
  for (auto& name : m_currParam.PTZ.PresetName) name[0] = '\0';
  CSocketHelper sock;
  CamExchangeSpec spec;
  spec.host = m_HostIP;
  spec.port = static_cast<DWORD>(m_Port);
  spec.connectMs = static_cast<int>(CamTiming().connectMs);
  spec.recvMs = CamTiming().recvMs;
  char reply[kRawReplySize] = "";
  spec.body = reply;
  spec.bodySize = sizeof(reply);
  const CamExchangeResult result = CamHttpExchange(
      sock, spec, RawRequest(CmdModel() ? "/pt/ptctrl.cgi?cmd=get_preset_list" : "/pt/ptctrl.cgi?preset=all"));
  // A camera that cannot be reached reads as one without presets.
  if (result.error == CAM_EX_NO_CONNECT) return TRUE;
  if (result.error != CAM_EX_OK) return FALSE;
  const char* end = reply + strlen(reply);
  for (int i = 1; i <= kPresets; ++i) {
    const QvString key = QvString().Format("PT%d=", i);
    ParseParamAsString(key.c_str(), reply, end, m_currParam.PTZ.PresetName[i - 1],
                       sizeof(m_currParam.PTZ.PresetName[i - 1]));
  }
  return TRUE;
}

bool CSercommIPCam::SetDOLevel(int pin, bool on) {
  const int outputs = GetDONum();
  if (outputs <= 0) return false;
  if (outputs != 2) QV_ASSERT_FAILF("Sercomm outputs %d", outputs);
  return Send(QvString().Format("/io/ioctrl.cgi?output_%d=%d", pin + 1, on ? 1 : 0)) != FALSE;
}
