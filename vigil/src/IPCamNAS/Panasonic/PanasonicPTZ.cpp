// The PTZ, preset and output commands of the Panasonic driver: one GET each,
// fire and forget. Camera control goes to "/nphControlCamera"; zoom, focus,
// preset names and the output to the camera's "/Set?Func=" commands.
#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/Panasonic/PanasonicIPCam.h"

namespace {

constexpr int kPresetSlots = 32;
constexpr size_t kPresetNameLimit = 15;

}  // namespace

void CPanasonicIPCam::PanLeft() {
  if (Connected()) Send("/nphControlCamera?Direction=PanLeft");
}
void CPanasonicIPCam::PanRight() {
  if (Connected()) Send("/nphControlCamera?Direction=PanRight");
}
void CPanasonicIPCam::TiltUp() {
  if (Connected()) Send("/nphControlCamera?Direction=TiltUp");
}
void CPanasonicIPCam::TiltDown() {
  if (Connected()) Send("/nphControlCamera?Direction=TiltDown");
}

void CPanasonicIPCam::ZoomTele() {
  if (Connected() && ModelIn({pmt_BB_HCM381, pmt_BB_HCE481, pmt_BB_HCM527, pmt_BB_HCM547, pmt_BB_HCM580, pmt_BB_HCM581,
                              pmt_KX_HCM280A})) {
    Send("/Set?Func=Zoom&Kind=1&ZoomMode=4");
  }
}
void CPanasonicIPCam::ZoomWide() {
  if (Connected() && ModelIn({pmt_BB_HCM381, pmt_BB_HCE481, pmt_BB_HCM527, pmt_BB_HCM547, pmt_BB_HCM580, pmt_BB_HCM581,
                              pmt_KX_HCM280A})) {
    Send("/Set?Func=Zoom&Kind=1&ZoomMode=6");
  }
}

void CPanasonicIPCam::FocusNear() {
  if (Connected() && ModelIn({pmt_BB_HCM381, pmt_BB_HCE481, pmt_BB_HCM581})) Send("/Set?Func=Focus&Kind=1&FocusMode=4");
}
void CPanasonicIPCam::FocusFar() {
  if (Connected() && ModelIn({pmt_BB_HCM381, pmt_BB_HCE481, pmt_BB_HCM581})) Send("/Set?Func=Focus&Kind=1&FocusMode=6");
}
void CPanasonicIPCam::AutoFocus() {
  if (Connected() && ModelIn({pmt_BB_HCM381, pmt_BB_HCE481, pmt_BB_HCM581})) Send("/Set?Func=Focus&Kind=1&FocusMode=5");
}

void CPanasonicIPCam::Home() {
  if (Connected()) Send("/nphControlCamera?Direction=HomePosition&RPeriod=0&PresetOperation=Move");
}

void CPanasonicIPCam::Move(int x, int y) {
  if (!Connected()) return;
  Send(QvString().Format("/nphControlCamera?Width=320&Height=240&Direction=Direct&NewPosition.x=%d&NewPosition.y=%d", x,
                         y));
}

// A quarter of the picture in from each corner.
void CPanasonicIPCam::UpRight() { Move(240, 60); }
void CPanasonicIPCam::UpLeft() { Move(80, 60); }
void CPanasonicIPCam::DownRight() { Move(240, 180); }
void CPanasonicIPCam::DownLeft() { Move(80, 180); }

void CPanasonicIPCam::SetPreset(BYTE number, const char* name) {
  if (!Connected() || number >= kPresetSlots) return;
  char clean[kPresetNameLimit + 1] = "";
  size_t length = 0;
  for (const char* p = name != nullptr ? name : ""; *p != '\0' && length < kPresetNameLimit; ++p) {
    // The camera's command line takes none of these.
    if (strchr(" \"'<>&", *p) != nullptr) continue;
    clean[length++] = *p;
  }
  clean[length] = '\0';
  if (clean[0] == '\0') snprintf(clean, sizeof(clean), "Preset%02d", number + 1);
  snprintf(m_PresetName[number], sizeof(m_PresetName[number]), "%s", clean);
  if (ModelIn({pmt_BB_HCS301})) return;
  // Presets 9 and 10 carry no name on the camera.
  if (number + 1 > 8) {
    Send(QvString().Format("/Set?Func=PresetName&Kind=%d&Data=", number + 1));
  } else {
    Send(QvString().Format("/Set?Func=PresetName&Kind=%d&Data=%s", number + 1,
                           CamPercentEncode(m_PresetName[number]).c_str()));
  }
}

void CPanasonicIPCam::ClearPreset(BYTE number) {
  if (!Connected() || number >= kPresetSlots || m_PresetName[number][0] == '\0') return;
  m_PresetName[number][0] = '\0';
  if (!ModelIn({pmt_BB_HCS301})) Send(QvString().Format("/Set?Func=PresetName&Kind=%d&Data=", number + 1));
}

void CPanasonicIPCam::GoToPreset(BYTE number) {
  if (!Connected()) return;
  const int preset = number + 1;
  const bool alarm = ModelIn({pmt_BB_HCM100, pmt_BB_HCM110, pmt_BB_HCM311, pmt_BB_HCM331, pmt_BB_HCM511, pmt_BB_HCM515,
                              pmt_BB_HCM527, pmt_BB_HCM547, pmt_BB_HCM531, pmt_BB_HCM580, pmt_BB_HCM581, pmt_BB_HCM715,
                              pmt_BB_HCM735, pmt_BL_C210, pmt_BL_C230});
  QvString command;
  if (preset <= 8) {
    command.Format("/nphControlCamera?Direction=Preset&PresetOperation=Move&Data=%d", preset);
  } else if (alarm && preset <= 10) {
    // The camera keeps presets 9 and 10 as alarm positions 1 and 2.
    command.Format("/nphControlCamera?Direction=Preset&PresetOperation=Move&Data=%d&Type=Alarm", preset - 8);
  } else {
    command.Format("/nphControlCamera?Direction=Preset&PresetOperation=Move&Data=%d&Type=Sensor", preset);
  }
  Send(command);
}

void CPanasonicIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  hasIndex = TRUE;
  if (ModelIn({pmt_BB_HCM100, pmt_BB_HCM110, pmt_BB_HCM311, pmt_BB_HCM331, pmt_BB_HCM381, pmt_BB_HCE481, pmt_BB_HCM511,
               pmt_BB_HCM515, pmt_BB_HCM527, pmt_BB_HCM547, pmt_BB_HCM531, pmt_BB_HCM580, pmt_BB_HCM581, pmt_BB_HCM715,
               pmt_BB_HCM735, pmt_BL_C210, pmt_BL_C230})) {
    maxPresetNum = 10;
  } else if (ModelIn({pmt_BL_C10, pmt_BL_C30, pmt_BL_C111, pmt_BL_C131})) {
    maxPresetNum = 9;
  } else {
    maxPresetNum = 0;
  }
}

const TCHAR* CPanasonicIPCam::GetPresetName(int number) {
  const int slots = ModelIn({pmt_BL_C10, pmt_BL_C30}) ? 10 : 16;
  if (number < 0 || number >= slots) return "";
  return m_PresetName[number];
}

BOOL CPanasonicIPCam::AllowPresetClearAll() { return ModelIn({pmt_BB_HCM715, pmt_BB_HCM735}) ? FALSE : TRUE; }

bool CPanasonicIPCam::SetDOLevel(int pin, bool on) {
  if (!Connected()) return false;
  if (pin < 0 || pin + 1 > GetDONum()) return false;
  // The camera takes 0 for an active output.
  return SwitchOutput(
      pin, on, [&](DWORD) { return Send(QvString().Format("/Set?Func=Doutput&Kind=1&Data=%d", on ? 0 : 1)) != FALSE; });
}
