/*
 * Looks up a button name in one table, which yields recorder words, a step, or both, and routes it
 * by the selected pane: digital lock first, then de-warped view, then PTZ camera. In the first two
 * cases a press starts a timer, keeps the name in m_strHeld and steps at once; OnTimer repeats the
 * step until the release clears the name. A PTZ camera instead gets one word on press and, where
 * there is one, another on release. The joystick shares the fisheye step, and otherwise remembers
 * its last axes and the moving camera so that StopPTZMove can end the move.
 */
#include "Vistel/viewer/ViewerPtz.h"

#include <cmath>
#include <cstring>

#include "Vistel/live/LiveView.h"
#include "Vistel/live/ViewMgr.h"
#include "Vistel/model/RemoteServerMgr.h"

namespace vistel {

namespace {

// delta counts only when step is true; GetPtzStep refuses the other rows.
struct ButtonRow {
  const char* name;
  PtzButtonWords words;
  bool step;
  PtzStep delta;
};

PtzStep Step(int dx, int dy, int wheel, int pan, int tilt, int zoom) {
  PtzStep s;
  s.dx = dx, s.dy = dy, s.wheel = wheel, s.pan = pan, s.tilt = tilt, s.zoom = zoom;
  return s;
}

// Picture y grows downwards and tilt upwards, so Up pairs dy -20 with tilt 1. Diagonals move both
// axes and need TiltPanStop. Focus and home have no word to send on release.
const ButtonRow kButtons[] = {
    {"BUTTON_PTZ_ZOOM_TELE", {"ZoomTele", "ZoomStop"}, true, Step(0, 0, 1, 0, 0, -1)},
    {"BUTTON_PTZ_ZOOM_WIDE", {"ZoomWide", "ZoomStop"}, true, Step(0, 0, -1, 0, 0, 1)},
    {"BUTTON_PTZ_UP", {"TiltUp", "TiltStop"}, true, Step(0, -20, 0, 0, 1, 0)},
    {"BUTTON_PTZ_UPRIGHT", {"UpRight", "TiltPanStop"}, true, Step(20, -20, 0, 1, 1, 0)},
    {"BUTTON_PTZ_RIGHT", {"PanRight", "PanStop"}, true, Step(20, 0, 0, 1, 0, 0)},
    {"BUTTON_PTZ_DOWNRIGHT", {"DownRight", "TiltPanStop"}, true, Step(20, 20, 0, 1, -1, 0)},
    {"BUTTON_PTZ_DOWN", {"TiltDown", "TiltStop"}, true, Step(0, 20, 0, 0, -1, 0)},
    {"BUTTON_PTZ_DOWNLEFT", {"DownLeft", "TiltPanStop"}, true, Step(-20, 20, 0, -1, -1, 0)},
    {"BUTTON_PTZ_LEFT", {"PanLeft", "PanStop"}, true, Step(-20, 0, 0, -1, 0, 0)},
    {"BUTTON_PTZ_UPLEFT", {"UpLeft", "TiltPanStop"}, true, Step(-20, -20, 0, -1, 1, 0)},
    {"BUTTON_PTZ_FOCUS_NEAR", {"FocusNear", nullptr}, false, {}},
    {"BUTTON_PTZ_FOCUS_FAR", {"FocusFar", nullptr}, false, {}},
    {"BUTTON_PTZ_AUTO_FOCUS", {"AutoFocus", nullptr}, false, {}},
    {"BUTTON_PTZ_HOME", {"Home", nullptr}, false, {}},
};

// The result points into the static table and stays valid; null means no row has exactly this
// name.
const ButtonRow* FindButton(const std::string& name) {
  for (const ButtonRow& r : kButtons)
    if (name == r.name) return &r;
  return nullptr;
}

// Tests the prefix only: an unknown name that starts this way passes here and is turned down later
// by the table lookup.
bool IsPtzName(const std::string& name) { return name.compare(0, 10, "BUTTON_PTZ") == 0; }

// The joystick's deflection as the button it stands for.
const char* JoystickButton(int x, int y) {
  // Up is positive y here. The last return takes what is left, x > 0 with y < 0, but also a
  // centred stick, so the caller must handle 0, 0 first.
  if (x > 0 && y == 0) return "BUTTON_PTZ_RIGHT";
  if (x == 0 && y > 0) return "BUTTON_PTZ_UP";
  if (x < 0 && y == 0) return "BUTTON_PTZ_LEFT";
  if (x == 0 && y < 0) return "BUTTON_PTZ_DOWN";
  if (x > 0 && y > 0) return "BUTTON_PTZ_UPRIGHT";
  if (x < 0 && y < 0) return "BUTTON_PTZ_DOWNLEFT";
  if (x < 0 && y > 0) return "BUTTON_PTZ_UPLEFT";
  return "BUTTON_PTZ_DOWNRIGHT";
}

}  // namespace

bool GetPtzButtonWords(const std::string& name, PtzButtonWords& out) {
  const ButtonRow* r = FindButton(name);
  if (r == nullptr) return false;
  out = r->words;
  return true;
}

// On false, out keeps its old values.
bool GetPtzStep(const std::string& name, PtzStep& out) {
  const ButtonRow* r = FindButton(name);
  if (r == nullptr || !r->step) return false;
  out = r->delta;
  return true;
}

CViewMgr* CViewerPtz::ViewMgr() { return m_pEngine != nullptr ? m_pEngine->GetViewMgr(0) : nullptr; }

// Gives -1 without a view manager, which is why callers test for p >= 0.
int CViewerPtz::SelectedPane() {
  CViewMgr* vm = ViewMgr();
  return vm != nullptr ? vm->GetSelectedPane() : -1;
}

// The ids may have been filled in even when the result is false.
bool CViewerPtz::PtzCamera(int& serverId, int& cameraId) {
  return m_pServers != nullptr && m_host.SelectedCamera(false, serverId, cameraId) &&
         m_pServers->GetCameraChannel(serverId, cameraId) >= 0 && m_pServers->IsCameraPTZ(serverId, cameraId);
}

void CViewerPtz::OnPTZButtonDown(const std::string& name) {
  int s = -1, c = -1;
  if (!IsPtzName(name) || !m_host.SelectedCamera(false, s, c)) return;
  CViewMgr* vm = ViewMgr();
  const int p = SelectedPane();
  // Tested before the camera's own PTZ, so on a locked pane the buttons move the picture and send
  // the recorder nothing.
  if (vm != nullptr && p >= 0 && vm->GetDigitalPTZLock(p)) {
    m_host.StartTimer(kDigitalPtzTimer, kPtzRepeatMs);
    m_nDigitalTimer = kDigitalPtzTimer;
    m_strHeld = name;
    // Counting from zero at each press puts the first repeated zoom step a full eight ticks, 400
    // ms, after the press.
    m_nHeldRepeats = 0;
    // Steps at once, so that a click shorter than one timer period still moves the picture.
    StepDigitalPTZ(name);
  } else if (vm != nullptr && p >= 0 && vm->GetShowDPTZOSD(p)) {
    m_host.StartTimer(kFisheyePtzTimer, kPtzRepeatMs);
    m_nFisheyeTimer = kFisheyePtzTimer;
    m_strHeld = name;
    StepImmerVisionPTZ(name, 1);
  } else if (PtzCamera(s, c)) {
    PtzButtonWords w;
    if (!GetPtzButtonWords(name, w)) return;
    // Home is the one button that also depends on the camera supporting it.
    if (name == "BUTTON_PTZ_HOME" && !m_pServers->IsHomeSupported(s, c)) return;
    m_host.SendPTZCommand(s, c, w.press);
  }
}

void CViewerPtz::OnPTZButtonUp(const std::string& name) {
  int s = -1, c = -1;
  if (!IsPtzName(name) || !m_host.SelectedCamera(false, s, c)) return;
  CViewMgr* vm = ViewMgr();
  const int p = SelectedPane();
  if (vm != nullptr && p >= 0 && vm->GetDigitalPTZLock(p)) {
    // A nonzero m_nDigitalTimer means that a press started the timer; a release without one stops
    // nothing.
    if (m_nDigitalTimer != 0) m_host.StopTimer(kDigitalPtzTimer);
    m_nDigitalTimer = 0;
    m_strHeld.clear();
  } else if (vm != nullptr && p >= 0 && vm->GetShowDPTZOSD(p)) {
    if (m_nFisheyeTimer != 0) m_host.StopTimer(kFisheyePtzTimer);
    m_nFisheyeTimer = 0;
    m_strHeld.clear();
  } else if (PtzCamera(s, c)) {
    PtzButtonWords w;
    if (GetPtzButtonWords(name, w) && w.release != nullptr) m_host.SendPTZCommand(s, c, w.release);
  }
}

void CViewerPtz::StepDigitalPTZ(const std::string& name) {
  CViewMgr* vm = ViewMgr();
  const int p = SelectedPane();
  PtzStep step;
  if (vm == nullptr || p < 0 || !GetPtzStep(name, step)) return;
  if (step.wheel != 0) {
    m_host.Wheel(step.wheel);
    return;
  }
  // The view manager scrolls by pane pixels: the picture step is scaled
  // up to them, so a magnified picture moves by exactly the step.
  const int layout = vm->GetLayoutIndex();
  // The pane's record supplies the picture size and zoom ratio, its rectangle the size on screen.
  const GridInfo* g = vm->GetPaneObject(layout, p);
  RECT r{0, 0, 0, 0};
  float scaleX = 1.0f, scaleY = 1.0f;
  // Zero picture sizes would divide by zero, and a ratio that is not finite could not be rounded
  // to an int. In those cases the scale stays 1 and the step is used as pane pixels.
  if (g != nullptr && vm->GetLayoutPaneRect(layout, p, &r) && g->Width != 0 && g->Height != 0 &&
      std::isfinite(g->ZoomRatio) && g->ZoomRatio > 0.0f) {
    // With ratio 4, a pane 960 wide and a picture 1920 wide, the scale is 4 * 960 / 1920 = 2, so a
    // step of 20 scrolls 40 pane pixels.
    scaleX = g->ZoomRatio * static_cast<float>(r.right - r.left) / static_cast<float>(g->Width);
    scaleY = g->ZoomRatio * static_cast<float>(r.bottom - r.top) / static_cast<float>(g->Height);
  }
  // lround takes halves away from zero, so 12.5 gives 13 and -12.5 gives -13, and opposite buttons
  // cancel out.
  vm->ScrollZoomWindow(p, static_cast<int>(std::lround(static_cast<float>(step.dx) * scaleX)),
                       static_cast<int>(std::lround(static_cast<float>(step.dy) * scaleY)));
}

void CViewerPtz::StepImmerVisionPTZ(const std::string& name, int speed) {
  int s = -1, c = -1;
  PtzStep step;
  if (m_pServers == nullptr || !GetPtzStep(name, step) || !m_host.SelectedCamera(false, s, c)) return;
  const int channel = m_pServers->GetCameraChannel(s, c);
  if (channel < 0) return;
  // View 1 is the default; only view type 1 asks for the selected sub-view, and a failed query
  // keeps the default.
  int view = 1, type = 0;
  if (m_pEngine != nullptr && m_pEngine->GetImmerVisionViewType(channel, &type) && type == 1) {
    int sub = 1;
    if (m_pEngine->GetImmerVisionSubView(static_cast<unsigned>(channel), &sub)) view = sub;
  }
  // The table holds only signs, so speed sets the size: Left at speed 3 moves pan by -3 and leaves
  // tilt and zoom at 0.
  m_host.MoveFisheyeView(channel, static_cast<float>(step.pan * speed), step.tilt * speed, step.zoom * speed, view);
}

void CViewerPtz::OnTimer(int id) {
  // A tick that arrives after the release finds no held name and does nothing.
  if (m_strHeld.empty()) return;
  PtzStep step;
  if (id == kDigitalPtzTimer) {
    const bool zoom = GetPtzStep(m_strHeld, step) && step.wheel != 0;
    // Directions step on every tick. The counter advances only for a zoom button: ticks 1 to 7
    // pass, tick 8 steps.
    if (!zoom || ++m_nHeldRepeats % kHeldZoomRepeats == 0) StepDigitalPTZ(m_strHeld);
  } else if (id == kFisheyePtzTimer) {
    StepImmerVisionPTZ(m_strHeld, 1);
  }
}

void CViewerPtz::JoystickMove(int x, int y, int z) {
  if (!m_host.IsForeground()) return StopPTZMove();
  int s = -1, c = -1;
  if (m_pServers == nullptr || !m_host.SelectedCamera(true, s, c)) return StopPTZMove();
  CViewMgr* vm = ViewMgr();
  const int p = SelectedPane();
  const bool fisheye = vm != nullptr && p >= 0 && vm->GetShowDPTZOSD(p) != 0;
  if (!fisheye && !m_pServers->IsCameraPTZ(s, c)) return StopPTZMove();
  if (fisheye) {
    // Pan and tilt win over zoom on a fisheye pane: z is looked at only while x and y are both
    // centred.
    if (x == 0 && y == 0) {
      if (z == 0) return;
      StepImmerVisionPTZ(z > 0 ? "BUTTON_PTZ_ZOOM_WIDE" : "BUTTON_PTZ_ZOOM_TELE", std::abs(z));
      return;
    }
    // The name carries the direction and the larger axis the speed: x = 30, y = -50 is DOWNRIGHT
    // at speed 50, with both axes moving by 50.
    StepImmerVisionPTZ(JoystickButton(x, y), std::abs(x) > std::abs(y) ? std::abs(x) : std::abs(y));
    return;
  }
  // The camera that was moving has to be stopped before another takes over. The stop also zeroes
  // the stored axes, so an unchanged deflection is not dropped below as a repeat for the new
  // camera.
  if (m_nMoveServer != -1 && (m_nMoveServer != s || m_nMoveCamera != c)) StopPTZMove();
  if (x == m_nJoystickX && y == m_nJoystickY && z == m_nJoystickZ) return;
  m_nJoystickX = x, m_nJoystickY = y, m_nJoystickZ = z;
  m_host.JoystickPTZ(s, c, x, y, z);
  // A centred stick has already sent the zero move, so forgetting the camera keeps StopPTZMove
  // from sending another.
  if (x == 0 && y == 0 && z == 0) SetPTZMoveCamera(-1, -1);
  else SetPTZMoveCamera(s, c);
}

// May be called repeatedly: once the camera is -1, nothing more is sent. The stop goes to the
// remembered camera, not the selected one, so it must come before the reset.
void CViewerPtz::StopPTZMove() {
  if (m_nMoveServer != -1 || m_nMoveCamera != -1) {
    m_host.JoystickPTZ(m_nMoveServer, m_nMoveCamera, 0, 0, 0);
    if (m_bZoomMoving) {
      m_host.SendPTZCommand(m_nMoveServer, m_nMoveCamera, "ZoomStop");
      m_bZoomMoving = false;
    }
  }
  SetPTZMoveCamera(-1, -1);
  m_nJoystickX = m_nJoystickY = m_nJoystickZ = 0;
}

void CViewerPtz::OnZoomButtonUp(int function, int flag) {
  if (function != 11 && function != 12) return;
  // Clears the move first, so that a later StopPTZMove does not stop it again.
  SetPTZMoveCamera(-1, -1);
  m_bZoomMoving = false;
  if (!flag) OnPTZButtonUp(function == 11 ? "BUTTON_PTZ_ZOOM_WIDE" : "BUTTON_PTZ_ZOOM_TELE");
}

void CViewerPtz::UpdatePTZControlState(bool hasPtz, bool home, int capability) {
  const int has = hasPtz ? 1 : 0;
  const int h = hasPtz && home ? 1 : 0;
  const int cap = hasPtz ? capability : 0;
  m_bAreaZoom = (cap & 0x200) != 0;
  // The stored values start at 0, so a first report without PTZ raises nothing.
  if (has == m_lastHas && h == m_lastHome && cap == m_lastCapability) return;
  CViewMgr* vm = ViewMgr();
  const int p = SelectedPane();
  const int digital = vm != nullptr && p >= 0 && vm->GetDigitalPTZLock(p) ? 1 : 0;
  // Bits 2 to 6 are pan, tilt, zoom, focus and preset: 0x5C enables all of them but focus (bit 5).
  m_host.EnablePTZControl((cap >> 2) & 1, (cap >> 3) & 1, (cap >> 4) & 1, (cap >> 5) & 1, (cap >> 6) & 1, h, digital);
  m_lastHas = has, m_lastHome = h, m_lastCapability = cap;
}

bool CViewerPtz::CanFocus() {
  int s = -1, c = -1;
  return PtzCamera(s, c);
}

// Focus words have no stop word, so a single send is the whole command; any other id is ignored.
void CViewerPtz::OnFocusCommand(int id) {
  const char* word = id == kFocusAutoCommand   ? "AutoFocus"
                     : id == kFocusNearCommand ? "FocusNear"
                     : id == kFocusFarCommand  ? "FocusFar"
                                               : nullptr;
  int s = -1, c = -1;
  if (word != nullptr && m_host.SelectedCamera(false, s, c)) m_host.SendPTZCommand(s, c, word);
}

}  // namespace vistel
