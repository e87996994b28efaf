// PTZ, presets and outputs of the Qmik driver: one-shot CGI requests whose
// answers are not judged, except the preset list. The camera keeps its
// presets by name; the recorder's numbers 0..31 map to them.
#include <cmath>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/Qmik/QmikIPCam.h"
#include "base/utils_text.h"

namespace {

constexpr DWORD kPtzMs = 5000;
constexpr int kPresets = 32;
constexpr double kMoveStopMs = 800.0;

// A preset name for a request: blanks as "%20", at most about 250 characters.
QvString EscapeName(const char* name) {
  QvString out;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == ' ') out += "%20";
    else out += *p;
    if (out.size() > 249) break;
  }
  return out;
}

}  // namespace

BOOL QmikParsePresetPos(const char* presetPos, char* name, int nameSize, char* type, int typeSize, int& no) {
  if (presetPos == nullptr || strcmp(presetPos, "None") == 0) return FALSE;
  return CamParsePresetPos(presetPos, name, nameSize, type, typeSize, no);
}

BOOL CQmikIPCam::Send(const QvString& path) {
  return CamHttpSend(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, path.c_str(), kPtzMs);
}

QvString CQmikIPCam::CameraSuffix() const {
  const LITE_MODEL_PARAM* row = Row();
  if (row == nullptr || row->CamNum <= 1 || m_Channel < 1 || m_Channel > row->CamNum) return QvString();
  return QvString().Format("&camera=%ld", m_Channel);
}

void CQmikIPCam::OnPtz(const char* param) {
  if (GetChStatus() != qvCamConnected) return;
  Send(QvString().Format("/cgi-bin/operator/ptzset?%s%s", param, CameraSuffix().c_str()));
}

void CQmikIPCam::OnContinuousPTZ(const char* param) {
  if (GetChStatus() == qvCamDisconnect) return;
  Send(QvString().Format("/cgi-bin/operator/ptzset?%s&move=repeat%s", param, CameraSuffix().c_str()));
}

void CQmikIPCam::PanRight() { OnContinuousPTZ("move=right"); }
void CQmikIPCam::PanLeft() { OnContinuousPTZ("move=left"); }
void CQmikIPCam::TiltUp() { OnContinuousPTZ("move=up"); }
void CQmikIPCam::TiltDown() { OnContinuousPTZ("move=down"); }
void CQmikIPCam::UpRight() { OnContinuousPTZ("move=upright"); }
void CQmikIPCam::UpLeft() { OnContinuousPTZ("move=upleft"); }
void CQmikIPCam::DownRight() { OnContinuousPTZ("move=downright"); }
void CQmikIPCam::DownLeft() { OnContinuousPTZ("move=downleft"); }
void CQmikIPCam::PanStop() { OnContinuousPTZ("move=stop"); }
void CQmikIPCam::TiltStop() { OnContinuousPTZ("move=stop"); }
void CQmikIPCam::TiltPanStop() { OnContinuousPTZ("move=stop"); }
void CQmikIPCam::ZoomTele() { OnPtz("zoom=1"); }
void CQmikIPCam::ZoomWide() { OnPtz("zoom=0"); }
void CQmikIPCam::Home() { OnPtz("move=home"); }

void CQmikIPCam::FocusNear() {
  if (GetChStatus() != qvCamDisconnect) Send("/cgi-bin/operator/ptzset?focus=1");
}

void CQmikIPCam::FocusFar() {
  if (GetChStatus() != qvCamDisconnect) Send("/cgi-bin/operator/ptzset?focus=0");
}

void CQmikIPCam::Move(int x, int y) {
  OnContinuousPTZ(QvString().Format("center=%d,%d&imagewidth=320&imageheight=240", x, y).c_str());
  // The head needs longer for a point far from the centre.
  const double wait = (std::fabs(x - 160.0) / 320.0 + std::fabs(y - 120.0) / 240.0) * kMoveStopMs;
  SleepMs(static_cast<DWORD>(wait));
  OnContinuousPTZ("move=stop");
}

void CQmikIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = kPresets;
  hasIndex = FALSE;
}

const TCHAR* CQmikIPCam::GetPresetName(int number) {
  if (number < 0 || number >= kPresets) return "";
  return m_PresetName[number];
}

void CQmikIPCam::SetPreset(BYTE number, const char* name) {
  if (GetChStatus() == qvCamDisconnect || number >= kPresets || name == nullptr) return;
  Send("/cgi-bin/operator/ptzconfig?setserverpresetname=" + EscapeName(name));
}

void CQmikIPCam::ClearPreset(BYTE number) {
  if (GetChStatus() == qvCamDisconnect || number >= kPresets || m_PresetName[number][0] == '\0') return;
  Send("/cgi-bin/operator/ptzconfig?removeserverpresetname=" + EscapeName(m_PresetName[number]));
}

void CQmikIPCam::GoToPreset(BYTE number) {
  if (GetChStatus() == qvCamDisconnect || number >= kPresets || m_PresetName[number][0] == '\0') return;
  Send("/cgi-bin/operator/ptzset?gotoserverpresetname=" + EscapeName(m_PresetName[number]));
}

BOOL CQmikIPCam::SyncPresetPoint() {
  if (GetChStatus() == qvCamDisconnect) return FALSE;
  std::string reply(8192, '\0');
  if (!CamHttpRead(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth},
                   "/cgi-bin/operator/param?action=list&group=PTZ.PresetPos", &reply[0], 8192, kPtzMs)) {
    return FALSE;
  }
  for (int i = 0; i < kPresets; ++i) {
    m_PresetName[i][0] = '\0';
    char key[64], value[256] = "";
    snprintf(key, sizeof(key), "PTZ.PresetPos.P%d.Label", i);
    if (QmikGetOptionsAsString(reply.c_str(), key, value, sizeof(value)) && strcmp(value, "None") != 0) {
      // Names are kept to 63 characters.
      value[sizeof(m_PresetName[i]) - 1] = '\0';
      memcpy(m_PresetName[i], value, sizeof(m_PresetName[i]));
    }
  }
  return TRUE;
}

bool CQmikIPCam::SetDOLevel(int pin, bool on) {
  if (GetChStatus() == qvCamDisconnect) return false;
  const int pinId = pin + 1;
  if (pinId < 1 || pinId > GetDONum()) return false;
  return SwitchOutput(pin, on, [&](DWORD) {
    return Send(QvString().Format("/cgi-bin/admin/output?action=%d:%c", pinId, on ? '/' : '\\')) != FALSE;
  });
}
