// The PTZ, preset and output commands of the Axis driver: one GET each,
// fire and forget. Pan and tilt are continuous moves that run until a zero
// speed is sent.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "IPCamNAS/Axis/AxisIPCam.h"
#include "IPCamNAS/Axis/AxisIPCamInfo.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"

namespace {

constexpr int kPresetSlots = 16;
constexpr int kPanTiltSpeed = 35;
constexpr int kZoomSpeed = 55;
// Joystick deflection 0-9 to speed; pan, tilt and zoom alike.
const int kJoystickSpeed[10] = {0, 5, 15, 26, 36, 47, 58, 68, 79, 90};
constexpr size_t kPresetNameLimit = 250;

const char* const kPresetGroupModels[] = {
    "212",   "209MFD",  "209MFD-R", "215",     "233D",  "Q1755",   "Q1910",   "Q1910-E", "Q6032-E",
    "Q6034", "Q6034-E", "Q6035",    "Q6035-E", "M3014", "P1343",   "P1344",   "P1346",   "P3343",
    "P3344", "P3346",   "P5512",    "P5512-E", "P5522", "P5522-E", "P5534",   "P5532",   "M7001",
    "M1103", "M1104",   "M1113",    "M1114",   "M1054", "M3113-R", "M3114-R", "M5013",   "M5014"};

bool InList(const char* name, const char* const* list, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (strcmp(name, list[i]) == 0) return true;
  }
  return false;
}

AXIS_PTZ_PARAM PanTilt(int x, int y) { return AXIS_PTZ_PARAM{AXIS_PTZ_PANTILT, 0, 0, x, y, 0}; }
AXIS_PTZ_PARAM Zoom(int speed) { return AXIS_PTZ_PARAM{AXIS_PTZ_Z, speed, 0, 0, 0, 0}; }

int JoystickSpeed(int deflection) { return deflection < 0 ? -kJoystickSpeed[-deflection] : kJoystickSpeed[deflection]; }

}  // namespace

QvString CAxisIPCam::CameraSuffix() const {
  const LITE_MODEL_PARAM* row = Row();
  if (row == nullptr || row->CamNum <= 1 || m_Channel < 1 || m_Channel > row->CamNum) return QvString();
  return QvString().Format("&camera=%ld", m_Channel);
}

bool CAxisIPCam::OldPresetNumbering() const {
  const LITE_MODEL_PARAM* row = Row();
  return row != nullptr &&
         (strcmp(row->Name, "212") == 0 || strcmp(row->Name, "209MFD") == 0 || strcmp(row->Name, "209MFD-R") == 0);
}

void CAxisIPCam::OnContinuousPTZ(const AXIS_PTZ_PARAM* param) {
  if (param == nullptr || GetChStatus() == qvCamDisconnect) return;
  if (param->op == AXIS_PTZ_Z) {
    Send(QvString().Format("/axis-cgi/com/ptz.cgi?continuouszoommove=%d%s", param->direction, CameraSuffix().c_str()));
  } else {
    Send(QvString().Format("/axis-cgi/com/ptz.cgi?continuouspantiltmove=%d,%d%s", param->x, param->y,
                           CameraSuffix().c_str()));
  }
}

void CAxisIPCam::OnPtz(const char* parameters) {
  if (GetChStatus() != qvCamConnected) return;
  Send(QvString().Format("/axis-cgi/com/ptz.cgi?%s%s", parameters, CameraSuffix().c_str()));
}

void CAxisIPCam::PanRight() {
  const AXIS_PTZ_PARAM p = PanTilt(kPanTiltSpeed, 0);
  OnContinuousPTZ(&p);
}
void CAxisIPCam::PanLeft() {
  const AXIS_PTZ_PARAM p = PanTilt(-kPanTiltSpeed, 0);
  OnContinuousPTZ(&p);
}
void CAxisIPCam::TiltDown() {
  const AXIS_PTZ_PARAM p = PanTilt(0, -kPanTiltSpeed);
  OnContinuousPTZ(&p);
}
void CAxisIPCam::TiltUp() {
  const AXIS_PTZ_PARAM p = PanTilt(0, kPanTiltSpeed);
  OnContinuousPTZ(&p);
}
void CAxisIPCam::UpRight() {
  const AXIS_PTZ_PARAM p = PanTilt(kPanTiltSpeed, kPanTiltSpeed);
  OnContinuousPTZ(&p);
}
void CAxisIPCam::UpLeft() {
  const AXIS_PTZ_PARAM p = PanTilt(-kPanTiltSpeed, kPanTiltSpeed);
  OnContinuousPTZ(&p);
}
void CAxisIPCam::DownRight() {
  const AXIS_PTZ_PARAM p = PanTilt(kPanTiltSpeed, -kPanTiltSpeed);
  OnContinuousPTZ(&p);
}
void CAxisIPCam::DownLeft() {
  const AXIS_PTZ_PARAM p = PanTilt(-kPanTiltSpeed, -kPanTiltSpeed);
  OnContinuousPTZ(&p);
}
// A stop of either axis stops both: the camera's move is one command.
void CAxisIPCam::PanStop() {
  const AXIS_PTZ_PARAM p = PanTilt(0, 0);
  OnContinuousPTZ(&p);
}
void CAxisIPCam::TiltStop() { PanStop(); }
void CAxisIPCam::TiltPanStop() { PanStop(); }
void CAxisIPCam::ZoomWide() {
  const AXIS_PTZ_PARAM p = Zoom(-kZoomSpeed);
  OnContinuousPTZ(&p);
}
void CAxisIPCam::ZoomTele() {
  const AXIS_PTZ_PARAM p = Zoom(kZoomSpeed);
  OnContinuousPTZ(&p);
}
void CAxisIPCam::ZoomStop() {
  const AXIS_PTZ_PARAM p = Zoom(0);
  OnContinuousPTZ(&p);
}

void CAxisIPCam::Home() { OnPtz("move=home"); }

void CAxisIPCam::Move(int x, int y) {
  OnPtz(QvString().Format("center=%d,%d&imagewidth=320&imageheight=240", x, y).c_str());
}

void CAxisIPCam::AreaZoom(int x, int y, float zoomRatio) {
  // A ratio outside (0, 320] would give no zoom step (or divide by zero).
  if (!(zoomRatio > 0.0f && zoomRatio <= 320.0f)) return;
  const int z = static_cast<int>(320.0 / static_cast<double>(zoomRatio));
  if (z <= 0) return;
  Send(QvString().Format("/axis-cgi/com/ptz.cgi?areazoom=%d,%d,%d&imagewidth=320&imageheight=240%s", x, y, 32000 / z,
                         CameraSuffix().c_str()));
}

void CAxisIPCam::PTZbyJoystick(int x, int y, int z) {
  if (x < -9 || x > 9 || y < -9 || y > 9 || z < -9 || z > 9) {
    QV_ASSERT_FAILF("Axis joystick %d,%d,%d", x, y, z);
    return;
  }
  const int pan = JoystickSpeed(x);
  const int tilt = JoystickSpeed(y);
  const int zoom = JoystickSpeed(z);
  if (pan != m_ori_x || tilt != m_ori_y) {
    Send(QvString().Format("/axis-cgi/com/ptz.cgi?continuouspantiltmove=%d,%d%s", pan, tilt, CameraSuffix().c_str()));
  }
  if (zoom != m_ori_z) {
    Send(QvString().Format("/axis-cgi/com/ptz.cgi?continuouszoommove=%d%s", zoom, CameraSuffix().c_str()));
  }
  m_ori_x = pan;
  m_ori_y = tilt;
  m_ori_z = zoom;
}

void CAxisIPCam::FocusNear() {
  if (GetChStatus() != qvCamDisconnect) Send("/axis-cgi/com/ptz.cgi?rfocus=-2500");
}
void CAxisIPCam::FocusFar() {
  if (GetChStatus() != qvCamDisconnect) Send("/axis-cgi/com/ptz.cgi?rfocus=2500");
}
void CAxisIPCam::AutoFocus() {
  if (GetChStatus() != qvCamDisconnect) Send("/axis-cgi/com/ptz.cgi?autofocus=on");
}

bool CAxisIPCam::SetDOLevel(int pin, bool on) {
  if (GetChStatus() == qvCamDisconnect) return false;
  const int output = pin + 1;
  if (output < 1 || output > GetDONum()) return false;
  return SwitchOutput(pin, on, [&](DWORD) {
    return Send(QvString().Format("/axis-cgi/io/output.cgi?action=%d:%c", output, on ? '/' : '\\')) != FALSE;
  });
}

void CAxisIPCam::GoToPreset(BYTE number) {
  if (GetChStatus() == qvCamDisconnect) return;
  if (OldPresetNumbering()) {
    Send(QvString().Format("/axis-cgi/com/ptz.cgi?gotoserverpresetno=%d", number));
  } else {
    Send(QvString().Format("/axis-cgi/com/ptz.cgi?gotoserverpresetno=%d%s", number + 1, CameraSuffix().c_str()));
  }
}

void CAxisIPCam::ClearPreset(BYTE number) {
  // Numbers past the name slots are refused: nothing tells their names.
  if (GetChStatus() == qvCamDisconnect || number >= kPresetSlots || m_PresetName[number][0] == '\0') return;
  if (OldPresetNumbering()) {
    Send(QvString().Format("/axis-cgi/com/ptzconfig.cgi?removeserverpresetno=%d", number));
  } else {
    Send(
        QvString().Format("/axis-cgi/com/ptzconfig.cgi?removeserverpresetno=%d%s", number + 1, CameraSuffix().c_str()));
  }
}

void CAxisIPCam::SetPreset(BYTE, const char* name) {
  if (GetChStatus() == qvCamDisconnect) return;
  QvString encoded;
  for (const char* p = name != nullptr ? name : ""; *p != '\0' && encoded.size() < kPresetNameLimit; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == ' ') {
      encoded += "%20";
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      encoded += static_cast<char>(c);
    } else {
      encoded += QvString().Format("%%%02x", c);
    }
  }
  Send(QvString().Format("/axis-cgi/com/ptzconfig.cgi?setserverpresetname=%s%s", encoded.c_str(),
                         CameraSuffix().c_str()));
}

void CAxisIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = kPresetSlots;
  hasIndex = FALSE;
}

const TCHAR* CAxisIPCam::GetPresetName(int number) {
  if (number < 0 || number >= kPresetSlots) return "";
  return m_PresetName[number];
}

BOOL CAxisIPCam::SyncPresetPoint() {
  if (GetChStatus() == qvCamDisconnect) return FALSE;
  const LITE_MODEL_PARAM* row = Row();
  const bool presetGroup = row != nullptr && InList(row->Name, kPresetGroupModels,
                                                    sizeof(kPresetGroupModels) / sizeof(kPresetGroupModels[0]));
  char listing[4096] = "";
  const char* group = presetGroup ? "PTZ.Preset.P0" : "PTZ.PresetPos";
  if (!CamHttpRead(Camera(), QvString().Format("/axis-cgi/admin/param.cgi?action=list&group=%s", group).c_str(),
                   listing, sizeof(listing), CamTiming().recvMs)) {
    return TRUE;
  }
  for (int i = 0; i < kPresetSlots; ++i) m_PresetName[i][0] = '\0';
  for (int i = 0; i < kPresetSlots; ++i) {
    char value[128] = "";
    if (presetGroup) {
      const int n = OldPresetNumbering() ? i : i + 1;
      if (AxisGetOptionsAsString(listing, QvString().Format("PTZ.Preset.P0.Position.P%d.Name", n).c_str(), value,
                                 sizeof(value))) {
        snprintf(m_PresetName[i], 64, "%.32s", value);
      }
    } else if (AxisGetOptionsAsString(listing, QvString().Format("PTZ.PresetPos.P%d.Pos", i).c_str(), value,
                                      sizeof(value))) {
      char name[32] = "";
      char type[32] = "";
      int number = 0;
      AxisParsePresetPos(value, name, sizeof(name), type, sizeof(type), number);
      if (number >= 1 && number <= kPresetSlots) snprintf(m_PresetName[number - 1], 64, "%s", name);
    }
  }
  return TRUE;
}
