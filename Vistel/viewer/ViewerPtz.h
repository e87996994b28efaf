// CViewerPtz: how the viewer moves the selected camera. A PTZ skin button,
// a joystick deflection or a focus command acts in one of three ways by
// the selected pane: a digitally zoomed pane pans its zoom window, a
// de-warped fisheye pane moves its view, and a PTZ camera gets the
// recorder's PTZ words. It also reports the page's PTZ controls for the
// selected camera (EnablePTZControl), only when they change.
//
// The operations keep the viewer's names; the joystick calls
// JoystickMove, StopPTZMove and OnZoomButtonUp, and goes to presets
// through the viewer's preset menus.
//
// UI thread only.
#pragma once

#include <functional>
#include <string>

namespace vistel {

class CLiveView;
class CRemoteServerMgr;
class CViewMgr;

// The repeat timers of a held button and their period.
constexpr int kDigitalPtzTimer = 6;
constexpr int kFisheyePtzTimer = 10;
constexpr unsigned kPtzRepeatMs = 50;
// A held zoom button of a digitally zoomed pane steps once every so many
// repeats (400 ms): each step is a wheel turn, and its label, the square
// of the ratio, grows by 1.21 a step; with the press's own step a held
// second is three steps, 1.77x (every 300 ms it was four, 2.14x); at
// every repeat it would race from 1x to the limit within a second.
constexpr int kHeldZoomRepeats = 8;
// The focus menu's commands.
constexpr int kFocusAutoCommand = 33942;
constexpr int kFocusNearCommand = 33943;
constexpr int kFocusFarCommand = 33944;

// The recorder's words of a PTZ skin button; null for none.
struct PtzButtonWords {
  const char* press = nullptr;
  const char* release = nullptr;
};
// False for a name that is no PTZ skin button.
bool GetPtzButtonWords(const std::string& name, PtzButtonWords& out);

// One step of a direction or zoom button: the zoom window's move in
// picture pixels and the wheel turn of a digitally zoomed pane, and the
// signs of the fisheye view's pan, tilt and zoom change.
struct PtzStep {
  int dx = 0, dy = 0, wheel = 0;
  int pan = 0, tilt = 0, zoom = 0;
};
// False for the focus and home buttons and other names.
bool GetPtzStep(const std::string& name, PtzStep& out);

// What the viewer window does for its PTZ.
class IPtzHost {
 public:
  virtual ~IPtzHost() = default;
  // The selected pane's camera of the main pane window, or with inUse of
  // the pane window in use (the full-screen one while full screen is on).
  virtual bool SelectedCamera(bool inUse, int& serverId, int& cameraId) = 0;
  virtual void StartTimer(int id, unsigned ms) = 0;
  virtual void StopTimer(int id) = 0;
  // A mouse-wheel turn on the main pane window (+1 forward).
  virtual void Wheel(int delta) = 0;
  // The viewer's windows are the active ones.
  virtual bool IsForeground() = 0;
  virtual void EnablePTZControl(int pan, int tilt, int zoom, int focus, int preset, int home, int digitalPtz) = 0;
  virtual void SendPTZCommand(int serverId, int cameraId, const std::string& word) = 0;
  virtual void JoystickPTZ(int serverId, int cameraId, int x, int y, int z) = 0;
  // Moves de-warped view `view` of a channel relative to where it is.
  virtual void MoveFisheyeView(int channel, float pan, int tilt, int zoom, int view) = 0;
};

class CViewerPtz {
 public:
  explicit CViewerPtz(IPtzHost& host) : m_host(host) {}
  CViewerPtz(const CViewerPtz&) = delete;
  CViewerPtz& operator=(const CViewerPtz&) = delete;

  // The instance's engine (its view manager 0 is the current one) and
  // recorders; null: none.
  void Bind(CLiveView* engine, CRemoteServerMgr* servers) {
    m_pEngine = engine;
    m_pServers = servers;
  }

  // A PTZ skin button pressed and released (names starting "BUTTON_PTZ").
  void OnPTZButtonDown(const std::string& name);
  void OnPTZButtonUp(const std::string& name);
  // One step of a held button on a digitally zoomed or a fisheye pane.
  void StepDigitalPTZ(const std::string& name);
  void StepImmerVisionPTZ(const std::string& name, int speed);
  // Timers 6 and 10: one step of the held button.
  void OnTimer(int id);
  // Joystick axes: x pan (right +), y tilt (up +), z zoom; one continuous
  // move per change, none while another application is in front.
  void JoystickMove(int x, int y, int z);
  // Ends a continuous move with one zero move (and "ZoomStop" when a
  // zoom was running).
  void StopPTZMove();
  // A joystick button released whose function is `function` (11 Zoom
  // Wide, 12 Zoom Tele; others do nothing); flag set: only the move state
  // is cleared.
  void OnZoomButtonUp(int function, int flag);
  // The page's PTZ controls: raised only when (has PTZ, home, capability)
  // differ from the last ones raised.
  void UpdatePTZControlState(bool hasPtz, bool home, int capability);
  // The focus menu applies: the selected camera is a PTZ camera with a
  // live channel.
  bool CanFocus();
  // 33942 Auto Focus, 33943 Focus Near, 33944 Focus Far.
  void OnFocusCommand(int id);

  // --- State the viewer's accessors read and set ---
  bool IsAreaZoomSupported() const { return m_bAreaZoom; }
  const std::string& HeldButton() const { return m_strHeld; }
  void GetPTZMoveCamera(int& serverId, int& cameraId) const {
    serverId = m_nMoveServer;
    cameraId = m_nMoveCamera;
  }
  void SetPTZMoveCamera(int serverId, int cameraId) {
    m_nMoveServer = serverId;
    m_nMoveCamera = cameraId;
  }
  int m_nJoystickX = 0, m_nJoystickY = 0, m_nJoystickZ = 0;
  bool m_bZoomMoving = false;

 private:
  CViewMgr* ViewMgr();
  int SelectedPane();
  // The selected camera with a live channel that is a PTZ camera.
  bool PtzCamera(int& serverId, int& cameraId);

  IPtzHost& m_host;
  CLiveView* m_pEngine = nullptr;
  CRemoteServerMgr* m_pServers = nullptr;
  std::string m_strHeld;
  int m_nDigitalTimer = 0, m_nFisheyeTimer = 0;
  int m_nHeldRepeats = 0;  // timer 6's repeats since the press
  int m_nMoveServer = -1, m_nMoveCamera = -1;
  int m_lastHas = 0, m_lastHome = 0, m_lastCapability = 0;
  bool m_bAreaZoom = false;
};

}  // namespace vistel
