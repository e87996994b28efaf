// PTZ, presets and outputs of the Apro driver: "/vb.htm" commands whose
// answers are not passed on, except a preset's set (its name is kept only
// when the camera took it). Preset names live in "AproPresetName.ini".
#include <cstring>

#include "IPCamNAS/Apro/AproIPCam.h"
#include "IPCamNAS/CamKit/CamPresetStore.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

// The number of presets offered to callers and the limit for reading names back.
constexpr int kPresets = 10;
// Numbers past the name slots are refused before they reach them.
constexpr int kPresetSlots = 32;
// Length of one step: Move and the focus calls block the caller this long before sending the stop.
constexpr DWORD kStopAfterMs = 200;
const CamPresetFile kPresetFile{"AproPresetName.ini", 16, 16};

}  // namespace

// Common path of the movement commands. Nothing is sent while the channel is disconnected, and the
// camera's answer is dropped.
void CAproIPCam::Ptz(const char* word) {
  if (GetChStatus() == qvCamDisconnect) return;
  SendCGI(QvString("ipncptz=") + word);
}

void CAproIPCam::PanLeft() { Ptz("left00"); }
void CAproIPCam::PanRight() { Ptz("right0"); }
void CAproIPCam::TiltUp() { Ptz("up0000"); }
void CAproIPCam::TiltDown() { Ptz("down00"); }
void CAproIPCam::UpLeft() { Ptz("leftup"); }
void CAproIPCam::UpRight() { Ptz("rightup"); }
void CAproIPCam::DownLeft() { Ptz("leftdown"); }
void CAproIPCam::DownRight() { Ptz("rightdown"); }
void CAproIPCam::ZoomTele() { Ptz("zoomin"); }
void CAproIPCam::ZoomWide() { Ptz("zoomout"); }
void CAproIPCam::TiltPanStop() { Ptz("ptzstop"); }
void CAproIPCam::FocusStop() { Ptz("focstop"); }

void CAproIPCam::FocusFar() {
  // Tested here as well as in Ptz, so that a disconnected channel returns at once instead of
  // sleeping for nothing.
  if (GetChStatus() == qvCamDisconnect) return;
  Ptz("focfar");
  SleepMs(kStopAfterMs);
  Ptz("ptzstop");
}

void CAproIPCam::FocusNear() {
  if (GetChStatus() == qvCamDisconnect) return;
  Ptz("focnear");
  SleepMs(kStopAfterMs);
  Ptz("ptzstop");
}

void CAproIPCam::Move(int x, int y) {
  // Stricter than the other moves: the channel must be fully connected and the model must have pan
  // or tilt.
  if (GetChStatus() != qvCamConnected || (m_dwPTZCaps & (qvPTZPane | qvPTZTilt)) == 0) return;
  // Splits the picture into a 3 by 3 grid with a middle of x 131 to 189 and y 101 to 139.
  // Move(160, 50) gives column 1, row 0 and sends "up0000"; Move(160, 120) hits the empty middle
  // cell.
  const int column = x <= 130 ? 0 : x <= 189 ? 1 : 2;
  const int row = y <= 100 ? 0 : y <= 139 ? 1 : 2;
  static const char* const kWords[3][3] = {
      {"leftup", "up0000", "rightup"}, {"left00", nullptr, "right0"}, {"leftdown", "down00", "rightdown"}};
  const char* word = kWords[row][column];
  if (word == nullptr) return;
  Ptz(word);
  SleepMs(kStopAfterMs);
  Ptz("ptzstop");
}

BOOL CAproIPCam::PresetOrder(BYTE number, const char* prefix) {
  QvString cgi;
  // The camera counts presets from 1 in three digits: number 0 becomes "001", 8 becomes "009" and
  // 9 becomes "010". The padding holds for the numbers callers let through, at most 31.
  cgi.Format("ipncptz=%s%s%d", prefix, number <= 8 ? "00" : "0", number + 1);
  return SendCGI(cgi);
}

void CAproIPCam::GoToPreset(BYTE presetNumber) {
  if (GetChStatus() == qvCamDisconnect || (m_dwPTZCaps & qvPTZPreset) == 0 || presetNumber >= kPresetSlots) return;
  PresetOrder(presetNumber, "presgo");
}

void CAproIPCam::SetPreset(BYTE presetNumber, const char* pPresetName) {
  if (GetChStatus() == qvCamDisconnect || pPresetName == nullptr || pPresetName[0] == '\0' ||
      (m_dwPTZCaps & qvPTZPreset) == 0 || presetNumber >= kPresetSlots)
    return;
  // The camera is asked first, so a refused order leaves both the name in memory and the one in
  // the file unchanged.
  if (!PresetOrder(presetNumber, "presse")) return;
  const std::string name = CamPresetNameValue(pPresetName);
  snprintf(m_PresetName[presetNumber], sizeof(m_PresetName[presetNumber]), "%s", name.c_str());
  if (!CamSavePresetName(kPresetFile, GetID(), presetNumber, name.c_str()))
    QV_ASSERT_FAILF("Apro preset name not saved");
}

// Forgets only the name, in memory and in the file. No order goes to the camera, so GoToPreset
// still sends its command for this number.
void CAproIPCam::ClearPreset(BYTE presetNumber) {
  if (GetChStatus() == qvCamDisconnect || (m_dwPTZCaps & qvPTZPreset) == 0 || presetNumber >= kPresetSlots) return;
  m_PresetName[presetNumber][0] = '\0';
  if (!CamSavePresetName(kPresetFile, GetID(), presetNumber, "")) QV_ASSERT_FAILF("Apro preset name not saved");
}

void CAproIPCam::GetPresetParam(int& nMaxPresetNum, BOOL& bHasIndex) {
  nMaxPresetNum = (m_dwPTZCaps & qvPTZPreset) != 0 ? kPresets : 0;
  bHasIndex = TRUE;
}

const TCHAR* CAproIPCam::GetPresetName(int preset_no) {
  if (preset_no < 0 || preset_no >= kPresets) return "";
  return m_PresetName[preset_no];
}

// Reloads the names from the preset file; the camera itself is not asked.
BOOL CAproIPCam::SyncPresetPoint() {
  if (GetChStatus() == qvCamDisconnect || (m_dwPTZCaps & qvPTZPreset) == 0) return FALSE;
  CamLoadPresetNames(kPresetFile, GetID(), m_PresetName);
  return TRUE;
}

bool CAproIPCam::SetDOLevel(int pin, bool on) {
  // Models without outputs are refused before any order is built.
  if (GetChStatus() == qvCamDisconnect || GetDONum() <= 0) return false;
  const int pinId = pin + 1;
  const auto send = [&](DWORD) {
    QvString type, relay;
    // The first output's settings carry no number, the others do: switching pin 1 on sends
    // "setgioouttype2=1&setgiooutenable2=1", then "setrelayonoff2=1".
    if (pinId == 1) {
      type.Format("setgioouttype=1&setgiooutenable=%d", on ? 1 : 0);
      relay.Format("setrelayonoff=%d", on ? 1 : 0);
    } else {
      type.Format("setgioouttype%d=1&setgiooutenable%d=%d", pinId, pinId, on ? 1 : 0);
      relay.Format("setrelayonoff%d=%d", pinId, on ? 1 : 0);
    }
    // Both orders go out; the output is taken only when the relay's is.
    const BOOL typed = SendCGI(type);
    // The relay order stands before the && so that it is sent even when the type order failed; the
    // result is true only if both were accepted.
    return SendCGI(relay) && typed;
  };
  // SwitchOutput gets the zero-based pin, while the range test uses the camera's numbering from 1.
  if (pinId >= 1 && pinId <= GetDONum()) return SwitchOutput(pin, on, send);
  return send(0);
}
