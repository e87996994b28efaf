// The driver's PTZ, presets and outputs: capability answers and one camera
// request per command (two for the diagonal steps of cameras without
// diagonal moves and for the continuous moves of joystick cameras, which
// ask for the speeds first). Nothing is sent unless the channel is
// connected.
#include <cctype>
#include <cstdio>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Vivotek/VivoHttpHelper.h"
#include "IPCamNAS/Vivotek/VivoIPCam.h"
#include "base/HttpHelper.h"
#include "base/QvAssert.h"
#include "core/PTZSettings.h"

namespace {

const int kPresetCount = 16;

bool NewerSeries(VIVO_SERIES s) { return s == Series_7000_V2 || s == Series_8000 || s == Series_8000_VS; }

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char out[512];
  va_list args;
  va_start(args, format);
  vsnprintf(out, sizeof(out), format, args);
  va_end(args);
  return out;
}

// A preset name for the query. Viewers send the names of the UTF-8 models
// as "%XX" bytes, which the camera decodes once: such escapes go as they
// are, and every other byte but a letter or digit is encoded. Cut at 287
// characters (a viewer's longest name), never inside an escape.
std::string PresetQueryName(const std::string& name) {
  const size_t kMax = 287;
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    std::string unit;
    if (name[i] == '%' && i + 2 < name.size() && isxdigit(static_cast<unsigned char>(name[i + 1])) &&
        isxdigit(static_cast<unsigned char>(name[i + 2]))) {
      unit = name.substr(i, 3);
      i += 2;
    } else {
      const char one[2] = {name[i], '\0'};
      char encoded[4];
      ConvertHTTPString(one, encoded, sizeof(encoded), TRUE);
      unit = encoded;
    }
    if (out.size() + unit.size() > kMax) break;
    out += unit;
  }
  return out;
}

}  // namespace

BOOL CVivoIPCam::Connected() const { return GetChStatus() == qvCamConnected; }

int CVivoIPCam::CamNum() const {
  return m_ModelIndex >= 0 && m_ModelIndex < kVivoModelCount ? sm_VivoModelParam[m_ModelIndex].CamNum : 0;
}

BOOL CVivoIPCam::JoystickCamera() const {
  return NewerSeries(m_ModelSeries) && m_b7000V2SupportJoystick == 1 && (m_currParam.m_dwPTZCaps & 0x02) != 0;
}

BOOL CVivoIPCam::SendGet(const std::string& url) {
  CHttpHelper http;
  http.SetAddressPort(m_HostIP, static_cast<DWORD>(m_Port));
  http.SetUserPassword(m_UserName, m_Password);
  const BOOL ok = http.HttpOperation(url.c_str(), static_cast<int>(CamTiming().connectMs));
  http.Close();
  return ok;
}

BOOL CVivoIPCam::SendOrder(const std::string& url, BOOL post) {
  CVivoHttpHelper http;
  http.SetAddressPort(m_HostIP, static_cast<DWORD>(m_Port));
  http.SetUserPassword(m_UserName, m_Password);
  const BOOL ok = http.HttpOperation(url.c_str(), nullptr, 0, post, static_cast<int>(CamTiming().connectMs));
  http.Close();
  return ok;
}

DWORD CVivoIPCam::PTZCaps() const {
  const DWORD w = m_currParam.m_dwPTZCaps;
  DWORD caps = 0;
  if (w & 0x01) caps |= qvPTZEnable;
  if (w & 0x02) caps |= qvPTZEnable | qvPTZBuiltin;
  return caps | (w & (0x04 | 0x08 | 0x10 | 0x20 | 0x40));
}

void CVivoIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = kPresetCount;
  hasIndex = m_ModelSeries == Series_3000 ? 1 : 0;
}

const TCHAR* CVivoIPCam::GetPresetName(int number) {
  return number >= 0 && number < kPresetCount ? m_PresetName[number] : "";
}

BOOL CVivoIPCam::SupportHome() { return Connected(); }
BOOL CVivoIPCam::SupportMove() { return TRUE; }

BOOL CVivoIPCam::AllowContinuePatrol() {
  return !(m_ModelIndex >= 0 && m_ModelIndex < kVivoModelCount &&
           sm_VivoModelParam[m_ModelIndex].Brand == LITE_BRAND_LEVELONE);
}

BOOL CVivoIPCam::AllowPresetClearAll() {
  if (m_ModelIndex < 0 || m_ModelIndex >= kVivoModelCount) return TRUE;
  const char* compact = sm_VivoModelParam[m_ModelIndex].CompactName;
  return strcmp(compact, "SD7151-LVLO") != 0 && strcmp(compact, "SD7151-VVTK") != 0 &&
         strcmp(compact, "SD73X3-VVTK") != 0;
}

BOOL CVivoIPCam::UsingUTF8PresetName() { return NewerSeries(m_ModelSeries) ? 1 : 0; }

DWORD CVivoIPCam::AdditionalPresetNameRule() { return CPTZSettingsExt::qvPresetNameRuleNotAllowSameName; }

int CVivoIPCam::NormalizeWebSpeedToJoyStickSpeed(int s) const {
  const int m = m_i7000V2SupportJoystickMaxSpeed;
  if (s > 0) return 2 * s + 1;
  if (s < 0) return 2 * s + m;
  return m / 2 + 1;
}

BOOL CVivoIPCam::GetWebPTZSpeed() {
  if (!NewerSeries(m_ModelSeries)) return FALSE;
  const int c = static_cast<int>(m_Channel) - 1;
  if (c < 0 || c >= CamNum()) QV_ASSERT_FAILF("channel %ld", m_Channel);
  char reply[2048];
  if (!Ask(Printf("/cgi-bin/admin/getparam.cgi?camctrl_c%d_panspeed&camctrl_c%d_tiltspeed&camctrl_c%d_zoomspeed&"
                  "camctrl_c%d_autospeed",
                  c, c, c, c)
               .c_str(),
           reply, sizeof(reply))) {
    return FALSE;
  }
  // A speed the camera leaves out counts as its middle setting.
  int pan = 0, tilt = 0, zoom = 0, autoSpeed = 0;
  vivoGetOptionAsInt(reply, Printf("camctrl_c%d_panspeed", c).c_str(), pan);
  vivoGetOptionAsInt(reply, Printf("camctrl_c%d_tiltspeed", c).c_str(), tilt);
  vivoGetOptionAsInt(reply, Printf("camctrl_c%d_zoomspeed", c).c_str(), zoom);
  vivoGetOptionAsInt(reply, Printf("camctrl_c%d_autospeed", c).c_str(), autoSpeed);
  m_i7000V2SupportJoystickPanSpeed = NormalizeWebSpeedToJoyStickSpeed(pan);
  m_i7000V2SupportJoystickTiltSpeed = NormalizeWebSpeedToJoyStickSpeed(tilt);
  m_i7000V2SupportJoystickZoomSpeed = NormalizeWebSpeedToJoyStickSpeed(zoom);
  return TRUE;
}

BOOL CVivoIPCam::SendContinuous(const char* command) {
  static const char* const kContinuous[] = {"move=right",   "move=left",      "move=up",     "move=down",
                                            "move=upright", "move=downright", "move=upleft", "move=downleft",
                                            "zoom=wide",    "zoom=tele",      "zoom=stop",   "move=stop"};
  bool continuous = false;
  for (const char* c : kContinuous) continuous = continuous || strcmp(c, command) == 0;
  if (!continuous || !JoystickCamera()) return FALSE;
  if (!GetWebPTZSpeed()) {
    m_i7000V2SupportJoystickPanSpeed = m_i7000V2SupportJoystickTiltSpeed = m_i7000V2SupportJoystickZoomSpeed = 3;
  }
  const int pan = m_i7000V2SupportJoystickPanSpeed, tilt = m_i7000V2SupportJoystickTiltSpeed;
  int zs = m_i7000V2SupportJoystickZoomSpeed;
  if (zs == 7 && vivoModelContains(m_ModelIndex, "SD7151")) zs = 6;
  const int vs = pan > tilt ? pan : tilt;
  const int v = static_cast<int>(m_Channel) - 1;
  const char* cam = "/cgi-bin/viewer/camctrl.cgi?";
  std::string url;
  if (strcmp(command, "move=right") == 0) url = Printf("%svideo=%d&vx=%d&vy=0&vs=%d", cam, v, pan, pan);
  if (strcmp(command, "move=left") == 0) url = Printf("%svideo=%d&vx=-%d&vy=0&vs=%d", cam, v, pan, pan);
  if (strcmp(command, "move=up") == 0) url = Printf("%svideo=%d&vx=0&vy=%d&vs=%d", cam, v, tilt, tilt);
  if (strcmp(command, "move=down") == 0) url = Printf("%svideo=%d&vx=0&vy=-%d&vs=%d", cam, v, tilt, tilt);
  if (strcmp(command, "move=upright") == 0) url = Printf("%svideo=%d&vx=%d&vy=%d&vs=%d", cam, v, pan, tilt, vs);
  if (strcmp(command, "move=downright") == 0) url = Printf("%svideo=%d&vx=%d&vy=-%d&vs=%d", cam, v, pan, tilt, vs);
  if (strcmp(command, "move=upleft") == 0) url = Printf("%svideo=%d&vx=-%d&vy=%d&vs=%d", cam, v, pan, tilt, vs);
  if (strcmp(command, "move=downleft") == 0) url = Printf("%svideo=%d&vx=-%d&vy=-%d&vs=%d", cam, v, pan, tilt, vs);
  if (strcmp(command, "zoom=wide") == 0) url = Printf("%schannel=%d&zooming=wide&zs=%d", cam, v, zs);
  if (strcmp(command, "zoom=tele") == 0) url = Printf("%schannel=%d&zooming=tele&zs=%d", cam, v, zs);
  if (strcmp(command, "zoom=stop") == 0) url = Printf("%schannel=%d&zoom=stop&zs=0", cam, v);
  if (strcmp(command, "move=stop") == 0) url = Printf("%svideo=%d&vx=0&vy=0&vs=0", cam, v);
  SendGet(url);
  return TRUE;
}

void CVivoIPCam::OnPtzFocus(const char* command) {
  if (!Connected()) return;
  std::string url;
  switch (m_ModelSeries) {
    case Series_2000:
    case Series_2403:
      url = CamNum() < 2 ? Printf("/cgi-bin/control.cgi?%s", command)
                         : Printf("/cgi-bin/control.cgi?cam=%ld&%s", m_Channel, command);
      break;
    case Series_3000:
    case Series_6000:
    case Series_7000: url = Printf("/cgi-bin/camctrl.cgi?%s", command); break;
    case Series_7000_V2:
    case Series_8000:
    case Series_8000_VS:
      if (SendContinuous(command)) return;
      url = m_currParam.m_camid >= 0 ? Printf("/cgi-bin/viewer/camctrl.cgi?channel=%ld&camid=%d&%s", m_Channel - 1,
                                              m_currParam.m_camid, command)
                                     : Printf("/cgi-bin/viewer/camctrl.cgi?channel=%ld&%s", m_Channel - 1, command);
      break;
    default: QV_ASSERT_FAILF("series %d", static_cast<int>(m_ModelSeries)); return;
  }
  SendGet(url);
}

void CVivoIPCam::PanRight() { OnPtzFocus("move=right"); }
void CVivoIPCam::PanLeft() { OnPtzFocus("move=left"); }
void CVivoIPCam::TiltUp() { OnPtzFocus("move=up"); }
void CVivoIPCam::TiltDown() { OnPtzFocus("move=down"); }
void CVivoIPCam::Home() { OnPtzFocus("move=home"); }
void CVivoIPCam::ZoomTele() { OnPtzFocus("zoom=tele"); }
void CVivoIPCam::ZoomWide() { OnPtzFocus("zoom=wide"); }
void CVivoIPCam::FocusNear() { OnPtzFocus("focus=near"); }
void CVivoIPCam::FocusFar() { OnPtzFocus("focus=far"); }
void CVivoIPCam::AutoFocus() { OnPtzFocus("focus=auto"); }

void CVivoIPCam::ZoomStop() {
  if (JoystickCamera()) OnPtzFocus("zoom=stop");
}

void CVivoIPCam::TiltPanStop() {
  if (JoystickCamera()) OnPtzFocus("move=stop");
}
void CVivoIPCam::PanStop() { TiltPanStop(); }
void CVivoIPCam::TiltStop() { TiltPanStop(); }

void CVivoIPCam::Diagonal(const char* both, const char* first, const char* second) {
  if (JoystickCamera()) {
    OnPtzFocus(both);
    return;
  }
  if (!Connected()) return;
  OnPtzFocus(first);
  CamSleepMs(CamTiming().diagonalStepMs);
  OnPtzFocus(second);
}

void CVivoIPCam::UpRight() { Diagonal("move=upright", "move=up", "move=right"); }
void CVivoIPCam::UpLeft() { Diagonal("move=upleft", "move=up", "move=left"); }
void CVivoIPCam::DownRight() { Diagonal("move=downright", "move=down", "move=right"); }
void CVivoIPCam::DownLeft() { Diagonal("move=downleft", "move=down", "move=left"); }

void CVivoIPCam::PTZbyJoystick(int x, int y, int z) {
  if (!Connected()) return;
  if (x < -9 || x > 9 || y < -9 || y > 9 || z < -9 || z > 9) {
    QV_ASSERT_FAILF("joystick %d %d %d", x, y, z);
    return;
  }
  if (!JoystickCamera()) {
    CIPCamBaseLite::PTZbyJoystick(x, y, z);
    return;
  }
  const int m = m_i7000V2SupportJoystickMaxSpeed;
  const int zoomMax = m == 7 && vivoModelContains(m_ModelIndex, "SD7151") ? 6 : m;
  const int c = static_cast<int>(m_Channel) - 1;
  std::string url;
  if (x == m_iLastPTZOperationX && y == m_iLastPTZOperationY && z != m_iLastPTZOperationZ) {
    const int zs = abs(zoomMax * z / 9);
    url = z > 0   ? Printf("/cgi-bin/viewer/camctrl.cgi?channel=%d&zooming=tele&zs=%d", c, zs)
          : z < 0 ? Printf("/cgi-bin/viewer/camctrl.cgi?channel=%d&zooming=wide&zs=%d", c, zs)
                  : Printf("/cgi-bin/viewer/camctrl.cgi?channel=%d&zoom=stop&zs=0", c);
  } else {
    const int vx = m * x / 9, vy = m * y / 9;
    const int vs = abs(vx) > abs(vy) ? abs(vx) : abs(vy);
    url = Printf("/cgi-bin/viewer/camctrl.cgi?video=%d&vx=%d&vy=%d&vs=%d", c, vx, vy, vs);
  }
  m_iLastPTZOperationX = x;
  m_iLastPTZOperationY = y;
  m_iLastPTZOperationZ = z;
  if (!SendGet(url)) QV_ASSERT_FAILF("joystick request failed");
}

void CVivoIPCam::Move(int x, int y) {
  if (!Connected()) return;
  std::string url;
  switch (m_ModelSeries) {
    case Series_3000:
    case Series_6000:
    case Series_7000: url = Printf("/cgi-bin/camctrl.cgi?x=%d&y=%d", x, y); break;
    case Series_7000_V2:
    case Series_8000:
    case Series_8000_VS: {
      int w = 0, h = 0;
      Get7000V2Resolution(w, h);
      const long v = m_Channel - 1;
      url = m_currParam.m_camid < 0
                ? Printf("/cgi-bin/viewer/camctrl.cgi?video=%ld&x=%d&y=%d&resolution=%dx%d&videosize=320x240&stretch=1",
                         v, x, y, w, h)
                : Printf(
                      "/cgi-bin/viewer/camctrl.cgi?video=%ld&camid=%d&x=%d&y=%d&resolution=%dx%d&"
                      "videosize=320x240&stretch=1",
                      v, m_currParam.m_camid, x, y, w, h);
      break;
    }
    default: return;
  }
  SendGet(url);
}

std::string CVivoIPCam::PresetUrl(const char* oldForm, const char* oldFormCam, const char* newerForm,
                                  const std::string& value) const {
  if (NewerSeries(m_ModelSeries)) return Printf(newerForm, m_Channel - 1, value.c_str());
  if (CamNum() < 2) return Printf(oldForm, value.c_str());
  return Printf(oldFormCam, m_Channel, value.c_str());
}

std::string CVivoIPCam::DefaultPresetName(BYTE number) const {
  return m_PresetName[number][0] != '\0' ? std::string(m_PresetName[number]) : Printf("Preset %02d", number + 1);
}

void CVivoIPCam::SetPreset(BYTE number, const char* name) {
  if (!Connected()) return;
  if (number >= kPresetCount) {
    QV_ASSERT_FAILF("preset %u", number);
    return;
  }
  const std::string text = name != nullptr && name[0] != '\0' ? std::string(name) : Printf("Preset %02d", number + 1);
  // Encoded once: a blank or '&' would otherwise end the query. The slot
  // holds the name as the camera keeps it, which recalling and clearing
  // encode again.
  const std::string query = PresetQueryName(text);
  snprintf(m_PresetName[number], sizeof(m_PresetName[number]), "%s", CamPercentDecode(query.c_str()).c_str());
  const char* encoded = query.c_str();
  const std::string url =
      m_ModelSeries == Series_3000
          ? Printf("/setup/ptcamera.cgi?addpos=%s", encoded)
          : PresetUrl("/cgi-bin/admin/preset.cgi?addpos=%s", "/cgi-bin/admin/preset.cgi?cam=%ld&addpos=%s",
                      "/cgi-bin/operator/preset.cgi?channel=%ld&addpos=%s", encoded);
  SendOrder(url, m_ModelSeries == Series_8000 || m_ModelSeries == Series_8000_VS ? FALSE : TRUE);
}

void CVivoIPCam::ClearPreset(BYTE number) {
  if (!Connected()) return;
  if (number >= kPresetCount) {
    QV_ASSERT_FAILF("preset %u", number);
    return;
  }
  char encoded[96];
  ConvertHTTPString(DefaultPresetName(number).c_str(), encoded, sizeof(encoded), TRUE);
  const std::string url =
      m_ModelSeries == Series_3000
          ? Printf("/setup/ptcamera.cgi?delpos=%d", number)
          : PresetUrl("/cgi-bin/admin/preset.cgi?delpos=%s", "/cgi-bin/admin/preset.cgi?cam=%ld&delpos=%s",
                      "/cgi-bin/operator/preset.cgi?channel=%ld&delpos=%s", encoded);
  SendOrder(url, m_ModelSeries == Series_8000 || m_ModelSeries == Series_8000_VS ? FALSE : TRUE);
}

void CVivoIPCam::GoToPreset(BYTE number) {
  if (!Connected()) return;
  if (number >= kPresetCount) {
    QV_ASSERT_FAILF("preset %u", number);
    return;
  }
  const std::string name =
      m_PresetName[number][0] != '\0' ? std::string(m_PresetName[number]) : Printf("Preset %d", number);
  char encoded[96];
  ConvertHTTPString(name.c_str(), encoded, sizeof(encoded), TRUE);
  SendGet(PresetUrl("/cgi-bin/recall.cgi?recall=%s", "/cgi-bin/recall.cgi?cam=%ld&recall=%s",
                    "/cgi-bin/viewer/recall.cgi?channel=%ld&recall=%s", encoded));
}

BOOL CVivoIPCam::SyncPresetPoint() {
  if (!Connected()) return FALSE;
  const int c = static_cast<int>(m_Channel) - 1;
  const bool newer = NewerSeries(m_ModelSeries);
  std::string cmd = "/cgi-bin/sysinfo.cgi";
  if (newer) {
    cmd = "/cgi-bin/admin/getparam.cgi?";
    for (int i = 0; i < kPresetCount; ++i) cmd += Printf("%scamctrl_c%d_preset_i%d_name", i ? "&" : "", c, i);
  }
  static const int kReply = 32768;
  std::unique_ptr<char[]> reply(new char[kReply]());
  if (!Ask(cmd.c_str(), reply.get(), kReply)) {
    QV_ASSERT_FAILF("preset names not read");
    return FALSE;
  }
  int next = 0;
  for (int i = 0; i < kPresetCount; ++i) m_PresetName[i][0] = '\0';
  for (int i = 0; i < kPresetCount; ++i) {
    const std::string key = newer                          ? Printf("camctrl_c%d_preset_i%d_name=", c, i)
                            : m_ModelSeries == Series_2403 ? Printf("Preset%d-%d=", c, i + 1)
                                                           : Printf("Preset%d=", i + 1);
    char value[32] = "";
    vivoGetOptionAsString(reply.get(), key.c_str(), value, sizeof(value), FALSE);
    if (m_ModelSeries == Series_3000) {
      snprintf(m_PresetName[i], sizeof(m_PresetName[i]), "%s", value);
    } else if (value[0] != '\0') {
      snprintf(m_PresetName[next++], sizeof(m_PresetName[0]), "%s", value);
    }
  }
  return TRUE;
}

bool CVivoIPCam::SetDOLevel(int pin, bool on) {
  if (!Connected() || pin < 0 || pin >= GetDONum()) return false;
  std::string url;
  switch (m_ModelSeries) {
    case Series_2000:
    case Series_2403: url = Printf("/cgi-bin/setdo.cgi?do%d=%c", pin + 1, on ? 'C' : 'O'); break;
    case Series_3000: url = Printf("/cgi-bin/setdo.cgi?do=%c", on ? 'H' : 'L'); break;
    case Series_6000: url = Printf("/cgi-bin/setdo.cgi?do%d=%c", pin + 1, on ? 'H' : 'L'); break;
    case Series_7000: url = Printf("/cgi-bin/setdo.cgi?do%d=%c", pin, on ? 'H' : 'L'); break;
    case Series_7000_V2:
    case Series_8000:
    case Series_8000_VS: url = Printf("/cgi-bin/dido/setdo.cgi?do%d=%d", pin, on ? 1 : 0); break;
    default: QV_ASSERT_FAILF("series %d", static_cast<int>(m_ModelSeries)); return false;
  }
  return SwitchOutput(pin, on, [&](DWORD) {
    return SendOrder(url, m_ModelSeries == Series_8000 || m_ModelSeries == Series_8000_VS ? TRUE : FALSE) != FALSE;
  });
}
